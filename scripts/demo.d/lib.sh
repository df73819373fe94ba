# What every road of the demo shares; sourced by each stage. A stage runs with BUILD (the build
# folder) and JVX_PREFIX (a desktop of its own) set, tells in a few lines what the user does and
# what the system did, writes the road's story for the page, and stops with the road's last lines
# and a non-zero exit when a step fails.
set -euo pipefail

if [ -z "${BUILD:-}" ] || [ -z "${JVX_PREFIX:-}" ]; then
  echo "$(basename "$0"): a road of the demo, run by it on a desktop of its own:" \
    "scripts/demo $(basename "$0" .sh) (scripts/demo --help lists the roads)" >&2
  exit 2
fi

out="$JVX_PREFIX/road.out"
log="$JVX_PREFIX/road.log"
steps="$JVX_PREFIX/run/pictures/steps.txt"
page="$JVX_PREFIX/page.txt"
mkdir -p "$JVX_PREFIX/run/pictures"

facts="$JVX_PREFIX/facts.txt"

# A fact the road checked, NAME and VALUE, for its story: a sentence that states something about
# the product names it as {NAME}, and story() writes the value the road found. A story never
# states a fact itself, so it cannot say what the road's last run did not see.
fact() {
  printf '%s\t%s\n' "$1" "$2" >>"$facts"
}
# The value of the fact NAME; the road's end (through fail) when it has not checked it.
fact_of() {
  awk -F '\t' -v n="$1" '$1 == n { v = substr($0, length(n) + 2); found = 1 }
    END { if (found) print v; else exit 1 }' "$facts" 2>/dev/null
}
# A paragraph of the road's story on the page, where the road has come to; each {NAME} in it is
# the fact the road checked under that name.
story() {
  local text=$* out="" name value
  while [[ "$text" =~ ^([^{]*)\{([a-z0-9_]+)\}(.*)$ ]]; do
    name=${BASH_REMATCH[2]}
    value=$(fact_of "$name") || fail "the story states {$name}, which the road did not check"
    out+="${BASH_REMATCH[1]}$value"
    text=${BASH_REMATCH[3]}
  done
  printf 'say\t%s\n' "$(on_the_desktop <<<"$out$text")" >>"$page"
}
# A path on the road's desktop as the desktop's user knows it: from the desktop's root (the
# user's AppData from its Roaming or Local folder), with the desktop's separators, up to the quote
# that ends it.
on_the_desktop() {
  sed -E "s#$JVX_PREFIX/users/[^/]+/AppData/#@@desktop@@#g; s#$JVX_PREFIX/#@@desktop@@#g
          :a
          s#(@@desktop@@[^\"/]*)/#\1\\\\#
          ta
          s#@@desktop@@#the desktop's #g"
}
# The pictures the mail client saved in the step HEADING, on the page where the road has come to.
show_pictures() {
  [ -f "$steps" ] || return 0
  awk -F '\t' -v h="$1" '$2 == h || index($2, h ": ") == 1 { print "picture\t" $1 }' "$steps" >>"$page"
}

# A window's class as a person names it, its part in the product, with the class in parentheses.
window_name() {
  case "$1" in
    DUIMainFrame) echo "the meeting's settings window (DUIMainFrame)" ;;
    "#32770/300") echo "the wait dialog, shown while a request is with the meeting client (#32770/300)" ;;
    CDuiWarningWithNotShowAgain) echo "the add-in's notice (CDuiWarningWithNotShowAgain)" ;;
    DuiUpdateConfirm) echo "the launcher's update window (DuiUpdateConfirm)" ;;
    *) echo "a window ($1)" ;;
  esac
}
# The mail client's lines about windows, with each window named: "event window CLASS",
# "event step ACTION CONTROL ok" and "event message ...".
name_windows() {
  local line class id label
  while IFS= read -r line; do
    case "$line" in
      "event window "*)
        class=${line#event window }
        echo "window: $(window_name "$class")"
        ;;
      "event step picture "*) echo "the window is pictured ($(cut -d' ' -f4 <<<"$line").svg)" ;;
      "event step "*) user_step "${line#event step }" ;;
      "ribbon click "*)
        id=${line#ribbon click }
        label=$(sed -n "s/^$id \(visible\|hidden\)\( image\)\? \"\(.*\)\"$/\3/p" "$out" | head -n 1)
        echo "the user clicks ${label:+\"$label\" }($id) on the ribbon"
        ;;
      "event message "*) echo "message box ${line#event message }" ;;
      "shortcut "*) echo "the user presses ${line#shortcut } (the mail client's new-meeting shortcut)" ;;
      "event NewInspector") echo "the mail client opens a window for the item (NewInspector)" ;;
      "event Open") echo "the item opens in it (Open)" ;;
      "new meeting request "*) echo "the mail client makes meeting request ${line#new meeting request } (new meeting request)" ;;
      *) echo "$line" ;;
    esac
  done
}
# A control of the add-in's windows as its user sees it, its name in parentheses.
control_name() {
  case "$1" in
    btn_continue) echo "\"Continue\" ($1)" ;;
    btn_ok) echo "\"OK\" ($1)" ;;
    btn_cancel) echo "\"Cancel\" ($1)" ;;
    chk_password) echo "the \"Passcode\" check box ($1)" ;;
    radiobtn_hostvideoon) echo "the host's video \"On\" ($1)" ;;
    radiobtn_hostvideooff) echo "the host's video \"Off\" ($1)" ;;
    radiobtn_attendeevideoon) echo "the participants' video \"On\" ($1)" ;;
    radiobtn_attendeevideooff) echo "the participants' video \"Off\" ($1)" ;;
    *) echo "($1)" ;;
  esac
}
# One step of the file driver, "ACTION CONTROL ok|failed": what the user did, in words.
user_step() {
  local action control result
  read -r action control result <<<"$1"
  case "$action" in
    click | check | select) echo "the user ${action}s $(control_name "$control")${result:+$([ "$result" = ok ] || echo ": $result")}" ;;
    *) echo "the user: $action $(control_name "$control")${result:+$([ "$result" = ok ] || echo ": $result")}" ;;
  esac
}
# The mail client's ribbon lines "ID visible|hidden [image] ["LABEL"]", the label first; the
# controls without a label of their own by what they are.
label_commands() {
  sed -E 's/^tvExpSplSchedulePAC1 (visible|hidden)( image)?$/the split button of the first account \1 (tvExpSplSchedulePAC1)/
          s/^tvExpCmdSchedulePACList (visible|hidden)( image)?$/the drop-down of the accounts \1 (tvExpCmdSchedulePACList)/
          s/^tvExpCmdInstantMeetingGallery (visible|hidden)( image)?$/the gallery of instant meetings \1 (tvExpCmdInstantMeetingGallery)/
          s/^tvExpMnuStartGroupSharing (visible|hidden)( image)?$/the menu of screen sharing \1 (tvExpMnuStartGroupSharing)/
          s/^([A-Za-z0-9_]+) (visible|hidden)( image)? "(.*)"$/"\4" \2 (\1)/
          s/^([A-Za-z0-9_]+) (visible|hidden)( image)?$/(no label) \2 (\1)/'
}

fail() {
  echo "   FAILED: $1"
  for file in "$out" "$log"; do
    if [ -s "$file" ]; then
      echo "   the last lines of $(basename "$file"):"
      tail -n 15 "$file" | sed 's/^/     /'
    fi
  done
  exit 1
}

need() {
  local tool
  for tool in "$@"; do
    [ -x "$tool" ] || fail "not built: $tool"
  done
}

# The output of one step of the road: the lines after "== STEP" up to the next heading.
step() {
  awk -v head="== $1" '$0 == head { on = 1; next } /^== / { on = 0 } on' "$out"
}
field() {
  sed -n "s/^$1: //p" | head -n 1
}
named() {
  sed -n "s/^named property: $1 = //p" | head -n 1
}
# A Unix time as a UTC time.
when() {
  date -u -d "@$1" '+%Y-%m-%d %H:%M UTC'
}

# Names, for the demo's page, the step of the road at which each picture was saved: the heading
# ("== STEP") above the "picture FILE" line the mail client printed for it.
name_pictures() {
  awk '/^== / { head = substr($0, 4); next }
       /^picture .*\.svg$/ { n = split(substr($0, 9), part, "/"); printf "%s\t%s\n", part[n], head }' \
    "$1" >>"$steps"
}

# The desktop as an installation leaves it: the add-in registered, the meeting client installed,
# the meeting client's answers from SCENARIO.
install_addin() {
  local scenario=$1
  need "$BUILD/tests/e2e/calbridge-install"
  "$BUILD/tests/e2e/calbridge-install" --modules="$BUILD/out/x64" --scenario="$scenario" |
    sed 's/^/   /' || fail "calbridge-install did not set up the desktop"
}

# Runs a road of the mail client; the meeting client the product starts shares the mail client's
# output, so its lines go to the log.
run_road() {
  need "$BUILD/out/mailclient"
  "$BUILD/out/mailclient" --script "$1" >"$out" 2>"$log" || fail "the mail client's road stopped"
  name_pictures "$out"
  grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" ||
    fail "the add-in did not connect"
}

# The appointment as `show` printed it in STEP: subject, times, attendees, what was stored.
tell_item() {
  local shown=$1
  echo "   subject:   \"$(field subject <<<"$shown")\""
  echo "   start:     $(field start <<<"$shown")   end: $(field end <<<"$shown")  ($(field zone <<<"$shown"))"
  sed -n 's/^recipient: /   attendee:  /p' <<<"$shown"
  echo "   location:  $(field location <<<"$shown")"
  echo "   stored:    meeting key $(named mapi_toviMeetingKey <<<"$shown")"
}

# The invitation between its bookmarks, as the body holds it; fails when there is none.
tell_invitation() {
  local shown=$1 info bookmark range body from to
  info=$(named mapi_toviInfo <<<"$shown")
  bookmark=$(grep -o '"bookmark":"[^"]*"' <<<"$info" | sed 's/"bookmark":"\(.*\)"/\1/')
  [ -n "$bookmark" ] || fail "the appointment stores no invitation segment"
  range=$(sed -n "s/^bookmark: $bookmark //p" <<<"$shown" | head -n 1)
  body=$(field body <<<"$shown")
  body=${body//\\r/$'\r'}
  body=${body//\\n/$'\n'}
  from=${range%-*}
  to=${range#*-}
  [ -n "$range" ] && [ "$to" -le "${#body}" ] || fail "the invitation's bookmark is not in the body"
  echo "   the invitation, between its bookmarks ($bookmark $range):"
  printf '%s\n' "${body:from:to-from}" | tr '\r' '\n' | sed '/^$/d; s/^/     | /'
}

# What the meeting client was asked, in order, what it answered, and its store, in words; each
# stored meeting's record is summed up by what the updates changed in its settings (the page
# links the whole transcript, records and all).
tell_meeting_client() {
  local report words
  need "$BUILD/out/meetingclient/meetingclient-report"
  echo "-- what the meeting client was asked and answered, in order, and its store"
  words=$("$BUILD/out/meetingclient/meetingclient-report" --words) || fail "meetingclient-report failed"
  report=$("$BUILD/out/meetingclient/meetingclient-report") || fail "meetingclient-report failed"
  # A record is the indented block under its meeting's line, from "{" to its "}".
  awk -v changes="$(settings_changes <<<"$report")" '
    /^ +\{$/ && !skip { skip = 1; indent = index($0, "{"); next }
    skip {
      if (index($0, "}") == indent && substr($0, 1, indent - 1) ~ /^ *$/) {
        skip = 0
        if (changes != "") print "   " changes
        else print "   its settings as the request set them; the whole record is in the transcript"
      }
      next
    }
    { print }' <<<"$words" | sed 's/^/   /'
}
# The settings an update changed from the meeting's request before it, from the report's requests
# ("request commit:" and "request update:", each with its JSON): one line, or nothing.
settings_changes() {
  awk '
    function flush() {
      if (kind == "update" && had) {
        for (k in now) if (!(k in base) || base[k] != now[k]) {
          out = out (out == "" ? "" : "; ") k " " ((k in base) ? base[k] : "(none)") " -> " now[k]
        }
      }
      if (kind != "") { delete base; for (k in now) base[k] = now[k]; had = 1 }
      delete now; kind = ""
    }
    /^ +\+[0-9.]+ s  (request|answer) / {
      flush()
      if ($0 ~ /request (commit|update):/) kind = ($0 ~ /request update:/) ? "update" : "commit"
      set = 0; next
    }
    kind != "" && /^ +"setting" : *$/ { set = 1; depth = index($0, "\""); next }
    kind != "" && set {
      at = index($0, "\"")
      if (at == depth + 2 && match($0, /"[A-Za-z0-9_]+" : [^{\[]*$/)) {
        line = substr($0, at); sub(/,$/, "", line)
        name = line; sub(/" : .*/, "", name); sub(/^"/, "", name)
        value = line; sub(/^"[^"]*" : /, "", value)
        now[name] = value
      } else if (at > 0 && at <= depth && $0 !~ /^ *[}\]]/) {
        set = 0
      }
    }
    END { flush(); if (out != "") print "the update changed its settings: " out }'
}

# The mail client driven line by line, for roads that wait on another process: mc_start starts
# it reading commands from a pipe; mc_do sends commands and returns once the client has run them
# (it echoes a mark after them); mc_stop quits it.
mc_start() {
  need "$BUILD/out/mailclient"
  : >"$out"
  coproc MAILCLIENT { "$BUILD/out/mailclient" >>"$out" 2>>"$log"; }
  mc_marks=0
}
mc_do() {
  local line i
  mc_marks=$((mc_marks + 1))
  for line in "$@" "echo == mark $mc_marks"; do
    printf '%s\n' "$line" >&"${MAILCLIENT[1]}" || fail "the mail client has stopped"
  done
  for ((i = 0; i < 600; i++)); do
    grep -qxF "== mark $mc_marks" "$out" && return 0
    kill -0 "$MAILCLIENT_PID" 2>/dev/null || fail "the mail client has stopped"
    sleep 0.1
  done
  fail "the mail client did not run: $*"
}
mc_stop() {
  local pid=$MAILCLIENT_PID
  printf 'quit\n' >&"${MAILCLIENT[1]}"
  wait "$pid" || fail "the mail client's road stopped"
}

# The number of an instant meeting of the launch type in the meeting client's store, once the
# client has it; the mail client runs its message loop meanwhile (bounded: 60 s).
instant_meeting() {
  local store="$JVX_PREFIX/meetingclient/meetings.json" i number
  for ((i = 0; i < 120; i++)); do
    if [ -f "$store" ]; then
      number=$(tr -d ' \n' <"$store" | grep -o '"[0-9]*":{"instant":true,"launchType":"'"$1"'"' |
        head -n 1 | grep -o '^"[0-9]*"' | tr -d '"') || true
      if [ -n "$number" ]; then
        echo "$number"
        return 0
      fi
    fi
    mc_do "wait 500" >/dev/null
  done
  return 1
}

# The program a process (its /proc folder) runs: its exe link, or for a process started from a
# sealed copy the program path its starter gave it.
program_of() {
  local target
  target=$(readlink "$1/exe" 2>/dev/null) || return 1
  case $target in
    /memfd:SealedCopyOf.*)
      tr '\0' '\n' <"$1/environ" 2>/dev/null | sed -n 's/^JVX_SEALED_IMAGE=//p' | head -n 1 ;;
    *) echo "$target" ;;
  esac
}

# Whether a process of the program PATH runs (started from the file, or from a sealed copy of it).
running() {
  local proc
  for proc in /proc/[0-9]*; do
    [ "$(program_of "$proc")" = "$1" ] && return 0
  done
  return 1
}

# Runs the mail client's message loop until the launcher started from PROGRAM has ended and has
# left its transcript of windows (bounded: 60 s).
launcher_ended() {
  local i
  for ((i = 0; i < 120; i++)); do
    if [ -s "$JVX_PREFIX/run/duidriver.log" ] && ! running "$1"; then
      return 0
    fi
    mc_do "wait 500"
  done
  return 1
}

# The update check from the explorer's ribbon: the launcher's confirmation window takes the
# steps STEPS (a JSON array of the file driver's steps; by default it is pictured and the user
# clicks its OK, "Update"); message boxes take the answers ANSWERS (a JSON array, default none).
check_for_update() {
  local launcher="$JVX_PREFIX/Program Files/Tovi/addin_Starter.exe"
  local steps_json=${1:-'[{"action": "picture", "name": "update-confirm"}, {"action": "click", "name": "btn_ok"}]'}
  local answers_json=${2:-'[]'}
  printf '{"windows": {"DuiUpdateConfirm": %s}, "messageBoxes": %s}\n' "$steps_json" "$answers_json" \
    >"$JVX_PREFIX/update-window.json"
  export JVX_DUI_SCRIPT="$JVX_PREFIX/update-window.json"
  mc_start
  mc_do "echo == explorer ribbon" "ribbon explorer"
  grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" || fail "the add-in did not connect"
  step "explorer ribbon" | grep -E 'CheckForUpdate' | label_commands | sed 's/^/   /'
  mc_do "echo == update check" "click explorer tvExpCmdCheckForUpdate"
  launcher_ended "$launcher" || fail "the launcher did not end"
  mc_stop
  unset JVX_DUI_SCRIPT
  # Each picture step's file and each message box's picture, in the order the user saw them,
  # named by the step it was taken at.
  local picture
  sed -n 's/.*"action":"picture".*"name":"\([^"]*\)".*"ok":true.*/\1.svg/p;
          s/.*"kind":"messagebox".*"picture":"\([^"]*\)".*/\1/p' "$JVX_PREFIX/run/duidriver.log" |
    while IFS= read -r picture; do
      case "$picture" in
        update-confirm.svg) printf '%s\tthe update check: the update window as it opens\n' "$picture" ;;
        update-refused.svg) printf '%s\tthe update check: the update window after the refusal, before Later\n' "$picture" ;;
        */*) printf '%s\tthe update check: the launcher'"'"'s message box\n' "$(basename "$picture")" ;;
        *) printf '%s\tthe update check\n' "$picture" ;;
      esac
    done >>"$steps"
  tell_update_window
}
# The launcher's update window as the user saw it: each step and each message box, in order.
tell_update_window() {
  grep -E '"kind":"(step|messagebox)"' "$JVX_PREFIX/run/duidriver.log" |
    sed -E 's/.*"action":"picture".*"name":"([^"]*)".*"window":"([^"]*)".*/   the update window is pictured (\1.svg)/;
            s/.*"action":"([^"]*)".*"name":"([^"]*)".*"window":"([^"]*)".*/   the user, in the update window (\3): \1 \2/;
            s/.*"caption":"([^"]*)".*"text":"([^"]*)".*/   message box "\1": \2/' |
    sed -E 's/ \(DuiUpdateConfirm\): click btn_ok$/ (DuiUpdateConfirm) clicks "Install" (btn_ok)/
            s/ \(DuiUpdateConfirm\): click btn_cancel$/ (DuiUpdateConfirm) clicks "Later" (btn_cancel)/'
}

# Waits (bounded: 30 s) until a file exists and is not empty: what a process of its own writes.
written() {
  local i
  for ((i = 0; i < 300; i++)); do
    [ -s "$1" ] && return 0
    sleep 0.1
  done
  return 1
}
