# What every road of the demo shares; sourced by each stage. A stage runs with BUILD (the build
# folder) and JVX_PREFIX (a desktop of its own) set, tells in a few lines what the user does and
# what the system did, and stops with the road's last lines and a non-zero exit when a step fails.
set -euo pipefail

out="$JVX_PREFIX/road.out"
log="$JVX_PREFIX/road.log"
steps="$JVX_PREFIX/run/pictures/steps.txt"
mkdir -p "$JVX_PREFIX/run/pictures"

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
  echo "   start:     $(field start <<<"$shown")   end: $(field end <<<"$shown")"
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

# What the meeting client saw, in order, and its store; the JSON of each request and answer is
# left out (meetingclient-report on the road's prefix shows it whole).
tell_meeting_client() {
  local report
  need "$BUILD/out/meetingclient/meetingclient-report"
  echo "-- what the meeting client saw, in order, and its store"
  report=$("$BUILD/out/meetingclient/meetingclient-report") || fail "meetingclient-report failed"
  grep -Ev '^ +[][{}"]' <<<"$report" | sed 's/^/   /'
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

# Whether a process of the program PATH runs.
running() {
  local exe
  for exe in /proc/[0-9]*/exe; do
    [ "$(readlink "$exe" 2>/dev/null)" = "$1" ] && return 0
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

# The update check from the explorer's ribbon: the launcher's confirmation window is pictured,
# then the user clicks its OK ("Update").
check_for_update() {
  local launcher="$JVX_PREFIX/Program Files/Tovi/addin_Starter.exe"
  cat >"$JVX_PREFIX/update-window.json" <<'SCRIPT'
{"windows": {"DuiUpdateConfirm": [{"action": "picture", "name": "update-confirm"},
                                  {"action": "click", "name": "btn_ok"}]}}
SCRIPT
  export JVX_DUI_SCRIPT="$JVX_PREFIX/update-window.json"
  mc_start
  mc_do "echo == explorer ribbon" "ribbon explorer"
  grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" || fail "the add-in did not connect"
  step "explorer ribbon" | grep -E 'CheckForUpdate' | sed 's/^/   /'
  mc_do "echo == update check" "click explorer tvExpCmdCheckForUpdate"
  launcher_ended "$launcher" || fail "the launcher did not end"
  mc_stop
  unset JVX_DUI_SCRIPT
  printf 'update-confirm.svg\t%s\t%s\n' "the update check: the confirmation window, answered with its OK" \
    "the launcher's update window (class DuiUpdateConfirm)" >>"$steps"
  grep -E '"kind":"(step|messagebox)"' "$JVX_PREFIX/run/duidriver.log" |
    sed -E 's/.*"action":"([^"]*)".*"name":"([^"]*)".*"window":"([^"]*)".*/   the user, in \3: \1 \2/;
            s/.*"caption":"([^"]*)".*"text":"([^"]*)".*/   message box "\1": \2/'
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
