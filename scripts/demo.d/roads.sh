#!/usr/bin/env bash
# roads.sh BUILD PREFIX PAGE: runs every road of scripts/demo.d in order, each on a desktop of its
# own under PREFIX, then writes PAGE (an HTML page) with every window's picture the roads saved,
# copied beside it. A road that fails stops the run with its last lines and exit code 1.
# JVX_DEMO_STAGES names another folder of stages (default scripts/demo.d).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$1
prefix=$2
page=$3

roads=()
for stage in "${JVX_DEMO_STAGES:-scripts/demo.d}"/[0-9]*.sh; do
  [ -f "$stage" ] || continue
  name=$(basename "$stage" .sh)
  echo
  echo "== road: $(sed -n 's/^# demo: //p' "$stage" | head -n 1)"
  rm -rf "${prefix:?}/$name"
  mkdir -p "$prefix/$name"
  if ! BUILD="$build" JVX_PREFIX="$prefix/$name" bash "$stage"; then
    echo "== the road \"$name\" failed: the run stops here"
    exit 1
  fi
  roads+=("$stage")
done

html() {
  sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g'
}

# The window's title: the picture's own <title>, else what the mail client's pictures show.
title_of() {
  local title
  title=$(sed -n '1,6{s/^<title>\(.*\)<\/title>$/\1/p}' "$1" | head -n 1)
  if [ -n "$title" ]; then
    echo "$title"
    return
  fi
  case "$(basename "$1")" in
    explorer*) echo "the mail client's main window (explorer)" ;;
    inspector-*) echo "the mail client's appointment window (inspector)" ;;
    window-*) echo "a window of the class the mail client's driver named $(basename "$1" .svg | sed 's/^window-//')" \
      "(its picture carries no title)" ;;
    *) echo "(its picture carries no title)" ;;
  esac
}

dir=$(dirname "$page")
rm -rf "$dir/pictures"
mkdir -p "$dir/pictures"
{
  echo '<!DOCTYPE html>'
  echo '<html lang="en"><head><meta charset="utf-8"><title>The roads of the demo</title>'
  echo '<style>body{font-family:sans-serif;margin:2em}figure{display:flex;gap:2em;'
  echo 'align-items:flex-start;border-top:1px solid #ccc;padding:1em 0}img{max-width:60em;'
  echo 'border:1px solid #999}pre{white-space:pre-wrap;max-width:40em}.ok{color:#060}'
  echo '.faults{color:#a00}</style></head><body>'
  echo '<h1>The roads of the demo: every window shown, in order</h1>'
  for stage in "${roads[@]}"; do
    name=$(basename "$stage" .sh)
    pictures="$prefix/$name/run/pictures"
    echo "<h2 id=\"$name\">$(sed -n 's/^# demo: //p' "$stage" | head -n 1 | html)</h2>"
    # In the order the road saved them, then any it did not name.
    # A picture saved again under its name (a second window of a class) keeps its last step.
    listed=$(if [ -f "$pictures/steps.txt" ]; then tac "$pictures/steps.txt" | awk -F '\t' '!seen[$1]++ { print $1 }' | tac; fi
      find "$pictures" -maxdepth 1 -name '*.svg' -printf '%f\n' 2>/dev/null | sort)
    seen=()
    while IFS= read -r svg; do
      [ -n "$svg" ] && [ -f "$pictures/$svg" ] || continue
      case " ${seen[*]-} " in *" $svg "*) continue ;; esac
      seen+=("$svg")
      step=$(awk -F '\t' -v f="$svg" '$1 == f { s = $2 } END { print s }' "$pictures/steps.txt" 2>/dev/null)
      # A stage may name the window too, as a third column, for a picture that has no title.
      named=$(awk -F '\t' -v f="$svg" '$1 == f { s = $3 } END { print s }' "$pictures/steps.txt" 2>/dev/null)
      mkdir -p "$dir/pictures/$name"
      cp "$pictures/$svg" "$dir/pictures/$name/$svg"
      report="$pictures/${svg%.svg}.layout.txt"
      echo '<figure>'
      echo "<img src=\"pictures/$name/$svg\" alt=\"$(html <<<"$svg")\">"
      echo '<figcaption>'
      echo "<p><b>road</b> $name<br><b>step</b> $(html <<<"${step:-(not named by the road)}")<br>"
      echo "<b>window</b> $(if [ -n "$named" ]; then echo "$named"; else title_of "$pictures/$svg"; fi | html)<br><b>file</b> $svg</p>"
      if [ ! -f "$report" ]; then
        echo '<p>layout check: none for this picture (drawn by the mail client, not a window of the add-in)</p>'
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
    done <<<"$listed"
  done
  echo '</body></html>'
} >"$page"
