#!/usr/bin/env python3
"""Writes the settings window's small icons as SVG into KPIMGRES: grey_note.svg (16, the private
mode note of an account that forces it), icon_alert.svg (20, the note that warns), note_close.svg
(16, the close cross of the notes, states "?hot" and "?disable") and help_icon.svg (16, the
question mark beside an option, state "?hot")."""
import os
import sys

ICONS = {
    "grey_note.svg": """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <!-- An information note: a grey ring with an "i". -->
  <circle cx="8" cy="8" r="7" fill="#6E7680"/>
  <rect x="7.1" y="6.8" width="1.8" height="5" rx="0.6" fill="#FFFFFF"/>
  <circle cx="8" cy="4.6" r="1.1" fill="#FFFFFF"/>
</svg>
""",
    "icon_alert.svg": """<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <!-- A warning: an amber triangle with an exclamation mark. -->
  <path d="M10 2 L18.6 17 L1.4 17 Z" fill="#F0A000" stroke="#F0A000" stroke-width="1.2"
        stroke-linejoin="round"/>
  <rect x="9.1" y="7" width="1.8" height="5.6" rx="0.6" fill="#FFFFFF"/>
  <circle cx="10" cy="14.6" r="1.1" fill="#FFFFFF"/>
</svg>
""",
    "note_close.svg": """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <!-- The close cross of a note; "?hot" darkens it, "?disable" pales it. -->
  <style>
    #cross { fill: none; stroke: #6E7680; stroke-width: 1.5; stroke-linecap: round; }
    .hot #cross { stroke: #232333; }
    .disable #cross { stroke: #BBBBBB; }
  </style>
  <path id="cross" d="M4 4 L12 12 M12 4 L4 12"/>
</svg>
""",
    "help_icon.svg": """<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
  <!-- A help mark: a question mark in a ring; "?hot" turns it blue. -->
  <style>
    #ring { fill: none; stroke: #6E7680; stroke-width: 1.2; }
    #mark { fill: none; stroke: #6E7680; stroke-width: 1.4; stroke-linecap: round; }
    #dot { fill: #6E7680; }
    .hot #ring, .hot #mark { stroke: #0E71EB; }
    .hot #dot { fill: #0E71EB; }
  </style>
  <circle id="ring" cx="8" cy="8" r="6.9"/>
  <path id="mark" d="M6 6.3 C6 4.9 7 4.2 8 4.2 C9.1 4.2 10 5 10 6 C10 7.3 8 7.5 8 9.2"/>
  <circle id="dot" cx="8" cy="11.6" r="0.9"/>
</svg>
""",
}


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    for name, text in ICONS.items():
        with open(os.path.join(root, "KPIMGRES", name), "w", encoding="ascii", newline="\n") as f:
            f.write(text)


if __name__ == "__main__":
    main()
