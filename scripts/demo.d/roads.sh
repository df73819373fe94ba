#!/usr/bin/env bash
# roads.sh BUILD PREFIX PAGE [STAGE...]: runs the roads given (stage files), or every road of the
# stage folder, in order, each on a desktop of its own under PREFIX, then writes PAGE (an HTML
# page) with each road's story, every window's picture the roads saved and the meeting client's
# transcripts, copied beside it. A road that fails stops the run with its last lines and exit
# code 1. JVX_DEMO_STAGES names another folder of stages (default scripts/demo.d); the stages find
# lib.sh in the demo's folder (DEMO_DIR). JVX_DEMO_DPI gives every road's desktop that dpi
# (default 96, the desktop's own), JVX_DEMO_HIGH_CONTRAST=1 the high-contrast mode.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
prefix=$2
page=$3
shift 3
export DEMO_DIR="$PWD/scripts/demo.d"
dpi=${JVX_DEMO_DPI:-}
if [ -n "$dpi" ] && ! { [[ "$dpi" =~ ^[1-9][0-9]{1,2}$ ]] && [ "$dpi" -ge 48 ] && [ "$dpi" -le 960 ]; }; then
  echo "roads.sh: JVX_DEMO_DPI=$dpi is no dpi from 48 to 960" >&2
  exit 2
fi

contrast=${JVX_DEMO_HIGH_CONTRAST:-0}
case "$contrast" in
  0 | 1) ;;
  *) echo "roads.sh: JVX_DEMO_HIGH_CONTRAST=$contrast is neither 0 nor 1" >&2; exit 2 ;;
esac

# The dpi every road's desktop ran at and its contrast, said on the terminal and on the page.
shown_dpi=${dpi:-96}
mode="$shown_dpi dpi$([ "$contrast" = 0 ] || echo ", in high contrast")"
echo "== every road's desktop runs at $mode$([ -n "$dpi$contrast" ] && [ "$contrast$dpi" != 0 ] || echo " (JVX_DEMO_DPI and JVX_DEMO_HIGH_CONTRAST=1 set others)")"

stages=("$@")
if [ ${#stages[@]} -eq 0 ]; then
  for stage in "${JVX_DEMO_STAGES:-scripts/demo.d}"/[0-9]*.sh; do
    [ -f "$stage" ] && stages+=("$stage")
  done
fi

# The processes still running on the desktop DIR: those started with JVX_PREFIX=DIR.
desktop_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" != $$ ] || continue
    tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "JVX_PREFIX=$1" && echo "$pid"
  done
  return 0
}

# Ends what a road left running on its desktop (a meeting client waits for its next request
# forever): every process a road starts ends with its road.
end_road_processes() {
  local pids pid i exe
  pids=$(desktop_processes "$1")
  [ -n "$pids" ] || return 0
  for pid in $pids; do
    exe=$(program_of "/proc/$pid") || exe=""
    exe=${exe% (deleted)}
    echo "   the road ends: $(basename "$exe") (pid $pid), still running, is closed"
    kill -TERM "$pid" 2>/dev/null || true
  done
  for ((i = 0; i < 50; i++)); do
    [ -n "$(desktop_processes "$1")" ] || return 0
    sleep 0.1
  done
  for pid in $(desktop_processes "$1"); do
    kill -KILL "$pid" 2>/dev/null || true
  done
}

dir=$(dirname "$page")
rm -rf "$dir/pictures" "$dir/transcripts" "$dir/fonts" "$dir/steps"
mkdir -p "$dir/pictures" "$dir/transcripts" "$dir/fonts" "$dir/steps"
# The face the pictures were measured in (the text engine's UI face, fonts-open-sans) goes with
# the page, which names it: a browser without it installed still draws the page's texts in it.
ui_face=/usr/share/fonts/truetype/open-sans
for style in Regular Bold; do
  if [ -f "$ui_face/OpenSans-$style.ttf" ]; then cp "$ui_face/OpenSans-$style.ttf" "$dir/fonts/"; fi
done

roads=()
for stage in "${stages[@]}"; do
  name=$(basename "$stage" .sh)
  echo
  echo "== road: $(sed -n 's/^# demo: //p' "$stage" | head -n 1)"
  rm -rf "${prefix:?}/$name"
  mkdir -p "$prefix/$name"
  # The desktop's settings, in place before the road's first program starts.
  if [ -n "$dpi" ] || [ "$contrast" = 1 ]; then
    {
      echo '{'
      [ -z "$dpi" ] || printf '  "dpi": %s%s\n' "$dpi" "$([ "$contrast" = 0 ] || echo ,)"
      [ "$contrast" = 0 ] || echo '  "highContrast": true'
      echo '}'
    } >"$prefix/$name/settings.json"
  fi
  rc=0
  started=$SECONDS
  # What the road printed, step by step, goes beside the page; the terminal gets its story and
  # its result.
  details="$dir/steps/$name.txt"
  {
    BUILD="$build" JVX_PREFIX="$prefix/$name" bash "$stage" || rc=$?
    end_road_processes "$prefix/$name"
    # A window the road's user did not answer was left to the driver's fallback: the road is
    # not what it says.
    if [ "$rc" = 0 ] && grep -hs '^dui: .*\(no driver\|the driver has nothing more to do\)' \
      "$prefix/$name"/*.log "$prefix/$name"/*.out | sed 's/^/   FAILED: a window was left to the fallback: /' | grep .; then
      rc=1
    fi
    echo "$rc" >"$prefix/$name/road.status"
  } >"$details" 2>&1
  rc=$(cat "$prefix/$name/road.status")
  if [ "$rc" != 0 ]; then
    tail -n 40 "$details"
    echo "== the road \"$name\" failed: the run stops here (all it printed: $details)"
    exit 1
  fi
  [ ! -f "$prefix/$name/page.txt" ] ||
    awk -F '\t' '$1 == "say" { print substr($0, 5) }' "$prefix/$name/page.txt" | fold -s -w 96 |
    sed 's/ *$//; s/^/   /'
  echo "   result: the road ran as told, in $((SECONDS - started)) s (step by step: $details)"
  # The meeting client's whole transcript, as its report tells it, kept beside the page.
  if [ -s "$prefix/$name/meetingclient/transcript.jsonl" ] && [ -x "$build/out/meetingclient/meetingclient-report" ]; then
    JVX_PREFIX="$prefix/$name" "$build/out/meetingclient/meetingclient-report" >"$dir/transcripts/$name.txt" 2>&1 || true
  fi
  roads+=("$stage")
done

html() {
  sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g'
}

# The window's caption: the picture's own <title>, if it has one.
caption_of() {
  sed -n '1,8{s/^ *<title>\(.*\)<\/title> *$/\1/p}' "$1" | head -n 1
}

# The window of a picture in a few plain words, by the name the mail client or the road gave
# the file, with its own caption in quotes when that is short.
window_of() {
  local svg=$1 file caption
  file=$(basename "$svg" .svg)
  caption=$(caption_of "$svg")
  [ ${#caption} -le 40 ] || caption=""
  case "$file" in
    explorer*) echo "the mail client's main window" ;;
    inspector-*) echo "the meeting request${caption:+ \"$caption\"}" ;;
    window-DUIMainFrame* | settings-changed*) echo "the settings window" ;;
    window--32770-300*) echo "the wait dialog" ;;
    window-CDuiWarningWithNotShowAgain*) echo "the add-in's notice${caption:+ \"$caption\"}" ;;
    update-confirm* | update-refused*) echo "the launcher's update window" ;;
    messagebox*) echo "a message box${caption:+ \"$caption\"}" ;;
    *) echo "a window${caption:+ \"$caption\"}" ;;
  esac
}

# The step a picture was saved at: the step's heading, and when the step saved more than one
# picture, which of them this is.
step_of() {
  local pictures=$1 file=$2 heading at count
  IFS=$'\037' read -r heading at count < <(awk -F '\t' -v f="$file" '
    { n[$2]++; if ($1 == f && s == "") { s = $2; at = n[$2] } }
    END { if (s != "") printf "%s\037%s\037%s\n", s, at, n[s] }' \
    "$pictures/steps.txt" 2>/dev/null)
  [ -n "$heading" ] || return 0
  if [ "$count" -le 1 ]; then
    echo "$heading"
  else
    echo "$heading (picture $at of $count)"
  fi
}

# Every picture shown on the page so far, by its bytes: the anchor of its figure and its words.
declare -A first_figure=()
declare -A first_words=()
figures=0

# One road's section: its story and its pictures in the order the road placed them (page.txt:
# "say TEXT" and "picture FILE" lines), then any picture it did not place. A picture equal to an
# earlier one of the road (a wait dialog shown again as it was) is shown once, with every step.
road_section() {
  local stage=$1 name pictures entries=() kinds=() key keys=() stepsof=() svg step i j
  local -A seen_here=()
  name=$(basename "$stage" .sh)
  pictures="$prefix/$name/run/pictures"
  echo "<section id=\"$name\"><h2>$(sed -n 's/^# demo: //p' "$stage" | head -n 1 | html)</h2>"
  echo "<p class=\"about\">$(sed -n '3,/^[^#]/{/^# /s/^# //p}' "$stage" | tr '\n' ' ' | html)</p>"
  {
    [ -f "$prefix/$name/page.txt" ] && cat "$prefix/$name/page.txt"
    # A road with no window may have left no pictures' folder.
    [ ! -d "$pictures" ] || find "$pictures" -maxdepth 1 -name '*.svg' -printf 'picture\t%f\n' | sort
  } >"$prefix/$name/page.all"
  while IFS=$'\t' read -r kind text; do
    if [ "$kind" = picture ]; then
      svg="$pictures/$text"
      [ -f "$svg" ] || continue
      step=$(step_of "$pictures" "$text")
      key=$(sha256sum <"$svg" | cut -c1-64)
      for ((j = 0; j < ${#entries[@]}; j++)); do
        if [ "${kinds[j]}" != say ] && [ "${entries[j]}" = "$text" ]; then
          continue 2 # placed already
        fi
      done
      # Only the picture just before is the same sighting: one that came again after another
      # window or a paragraph is shown again where it came.
      j=$((${#entries[@]} - 1))
      while [ "$j" -ge 0 ] && [ "${kinds[j]}" = same ]; do j=$((j - 1)); done
      if [ "$j" -ge 0 ] && [ "${kinds[j]}" = picture ] && [ "${keys[j]}" = "$key" ]; then
        stepsof[j]+=$'\n'"${step:-(a step the road did not name)}"
        entries+=("$text")
        kinds+=(same)
        keys+=("")
        stepsof+=("")
        continue
      fi
      # A window pictured before, anywhere on the page, as it was: a line that links its first
      # picture.
      if [ -n "${first_figure[$key]:-}" ] || [ -n "${seen_here[$key]:-}" ]; then
        entries+=("$text")
        kinds+=(again)
        keys+=("$key")
        stepsof+=("${step:-(a step the road did not name)}")
        continue
      fi
      seen_here[$key]=1
      entries+=("$text")
      kinds+=(picture)
      keys+=("$key")
      stepsof+=("${step:-(a step the road did not name)}")
    else
      entries+=("$text")
      kinds+=(say)
      keys+=("")
      stepsof+=("")
    fi
  done <"$prefix/$name/page.all"
  for ((i = 0; i < ${#entries[@]}; i++)); do
    case "${kinds[i]}" in
      say) echo "<p class=\"story\">$(html <<<"${entries[i]}")</p>" ;;
      again)
        mkdir -p "$dir/pictures/$name"
        cp "$pictures/${entries[i]}" "$dir/pictures/$name/"
        echo "<p class=\"again\">$(html <<<"${stepsof[i]}"): <a href=\"#${first_figure[${keys[i]}]}\">$(html <<<"${first_words[${keys[i]}]}")</a>" \
          "again, as pictured before (<a href=\"pictures/$name/${entries[i]}\">this picture</a>)</p>"
        ;;
      picture)
        svg="$pictures/${entries[i]}"
        mkdir -p "$dir/pictures/$name"
        cp "$svg" "$dir/pictures/$name/"
        figures=$((figures + 1))
        first_figure[${keys[i]}]="figure-$figures"
        first_words[${keys[i]}]=$(window_of "$svg")
        echo "<figure id=\"figure-$figures\">"
        echo "<img src=\"pictures/$name/${entries[i]}\" alt=\"$(window_of "$svg" | html)\">"
        echo '<figcaption>'
        echo "<p><b>$(window_of "$svg" | html)</b><br>"
        html <<<"${stepsof[i]}" | sed '$!s/$/<br>/; $s/$/<\/p>/'
        report="$pictures/${entries[i]%.svg}.layout.txt"
        if [ ! -f "$report" ]; then
          echo '<p>layout check: none (the mail client draws it)</p>'
        elif [ -s "$report" ]; then
          cp "$report" "$dir/pictures/$name/"
          echo '<p class="faults">layout check: faults</p><pre>'
          html <"$report"
          echo '</pre>'
        else
          cp "$report" "$dir/pictures/$name/"
          echo '<p class="ok">layout check: no faults</p>'
        fi
        echo '</figcaption></figure>'
        ;;
    esac
  done
  echo "<p><a href=\"steps/$name.txt\">what the road printed, step by step</a></p>"
  if [ -f "$dir/transcripts/$name.txt" ]; then
    echo "<p><a href=\"transcripts/$name.txt\">the meeting client's whole transcript of this road</a></p>"
  fi
  echo '</section>'
}

{
  echo '<!DOCTYPE html>'
  echo '<html lang="en"><head><meta charset="utf-8"><title>The roads of the demo</title>'
  echo "<style>@font-face{font-family:'Open Sans';src:local('Open Sans'),url(fonts/OpenSans-Regular.ttf)}"
  echo "@font-face{font-family:'Open Sans';font-weight:bold;src:local('Open Sans Bold'),url(fonts/OpenSans-Bold.ttf)}"
  # A narrow window shrinks the pictures and puts their captions below them.
  echo "body{font-family:'Open Sans',sans-serif;margin:2em;max-width:100em}figure{display:flex;gap:2em;"
  echo 'flex-wrap:wrap;align-items:flex-start;border-top:1px solid #ccc;padding:1em 0;margin:0}'
  echo 'img{max-width:min(60em,100%);height:auto;border:1px solid #999;box-sizing:border-box}'
  echo 'figcaption{flex:1 1 20em;min-width:0;overflow-wrap:anywhere}'
  echo 'pre{white-space:pre-wrap;max-width:40em}.ok{color:#060}'
  echo '.faults{color:#a00}.about{font-style:italic}.story{max-width:60em}'
  echo '.again{border-top:1px solid #ccc;padding:.5em 0;margin:0}'
  echo 'section{border-top:3px solid #447;margin-top:2em}</style></head><body>'
  echo '<h1>The roads of the demo</h1>'
  echo '<p>A road is one thing a user does with the product, from the first click to what each'
  echo 'program left behind: the mail client with the add-in, the meeting client, the launcher'
  echo 'and the installer, run on a desktop (a prefix folder) of its own. Each road below tells'
  echo 'what the user did and what the system did, from the facts the road checked, with the'
  echo 'windows as they were drawn, in the order they came.</p>'
  echo "<p>Every road's desktop ran at $mode.</p>"
  echo '<ul>'
  for stage in "${roads[@]}"; do
    name=$(basename "$stage" .sh)
    echo "<li><a href=\"#$name\">$name</a>: $(sed -n 's/^# demo: //p' "$stage" | head -n 1 | html)</li>"
  done
  echo '</ul>'
  for stage in "${roads[@]}"; do
    road_section "$stage"
  done
  echo '</body></html>'
} >"$page"
