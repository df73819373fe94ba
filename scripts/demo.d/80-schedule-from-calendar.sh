#!/usr/bin/env bash
# demo: the mail add-in: a meeting scheduled from a calendar slot, confirmed, moved and deleted
# On a desktop of its own inside the demo's: calbridge-install sets it up as an installation
# does, the mail client runs the road tests/e2e/roads/schedule-from-calendar.mc with the
# installed add-in, and meetingclient-report tells what the meeting client saw. The windows
# shown are kept as pictures.
set -euo pipefail

install="$BUILD/tests/e2e/calbridge-install"
client="$BUILD/out/mailclient"
report="$BUILD/out/meetingclient/meetingclient-report"
road=tests/e2e/roads/schedule-from-calendar.mc
for tool in "$install" "$client" "$report"; do
  if [ ! -x "$tool" ]; then
    echo "   (not built: $tool)"
    exit 0
  fi
done
export JVX_PREFIX="$JVX_PREFIX/schedule"
mkdir -p "$JVX_PREFIX"
out="$JVX_PREFIX/road.out"
log="$JVX_PREFIX/road.log"

fail() {
  echo "   FAILED: $1"
  if [ -s "$out" ]; then
    echo "   the last lines of the road:"
    tail -n 15 "$out" | sed 's/^/     /'
  fi
  exit 1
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

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
"$install" --modules="$BUILD/out/x64" --scenario=tests/e2e/roads/schedule.scenario.json |
  sed 's/^/   /' || fail "calbridge-install did not set up the desktop"

echo "-- running the road in the mail client ($road)"
# The meeting client the product starts shares the mail client's output: its lines go to the log.
"$client" --script "$road" >"$out" 2>"$log" || fail "the mail client's road stopped"
grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" ||
  fail "the add-in did not connect"

echo "-- the explorer's ribbon: each command of the add-in and whether it shows"
step "explorer ribbon" | grep -v '^picture ' | sed 's/^/   /'

echo "-- the slot tomorrow 10:00 - 11:00 selected; the user clicks \"Schedule Meeting\""
schedule=$(step schedule)
grep -q '^event window DUIMainFrame$' <<<"$schedule" || fail "no settings window was shown"
grep -q '^event step click btn_continue ok$' <<<"$schedule" ||
  fail "the settings window was not confirmed"
echo "   the appointment window opened; the settings window appeared and the user clicked Continue:"
grep -E '^(event (window|step|NewInspector|Open)|shortcut|new meeting)' <<<"$schedule" |
  sed 's/^/     /'

echo "-- the appointment, scheduled"
scheduled=$(step scheduled)
key=$(named mapi_toviMeetingKey <<<"$scheduled")
[ -n "$key" ] || fail "no meeting key was stored"
link=$(named mapi_toviMeeingLink <<<"$scheduled")
location=$(field location <<<"$scheduled")
case "$location" in
  *"$link") ;;
  *) fail "the location does not end in the join link" ;;
esac
case "$link" in
  *"&from=plugin"*) ;;
  *) fail "the join link lacks &from=plugin" ;;
esac
info=$(named mapi_toviInfo <<<"$scheduled")
start=$(grep -o '"meetingStartTime":"[0-9]*"' <<<"$info" | grep -o '[0-9][0-9]*')
bookmark=$(grep -o '"bookmark":"[^"]*"' <<<"$info" | sed 's/"bookmark":"\(.*\)"/\1/')
echo "   subject:  \"$(field subject <<<"$scheduled")\""
echo "   start:    $(field start <<<"$scheduled")   end: $(field end <<<"$scheduled")   ($(field zone <<<"$scheduled"))"
echo "   location: $location"
echo "   stored:   meeting key $key, unify id $(named mapi_qvMeetingUnifyID <<<"$scheduled")"
echo "             link $link"
echo "             toviInfo: segment $bookmark, start $(when "$start")"
echo "             UCCapabilities: $(sed -n 's/^user property: UCCapabilities = //p' <<<"$scheduled" |
  grep -o '<ExternalSIPUrl>[^<]*</ExternalSIPUrl>')"
# The invitation between its bookmarks: the body counts each paragraph mark as one character.
range=$(sed -n "s/^bookmark: $bookmark //p" <<<"$scheduled" | head -n 1)
body=$(field body <<<"$scheduled")
body=${body//\\r/$'\r'}
from=${range%-*}
to=${range#*-}
[ -n "$range" ] && [ "$to" -le "${#body}" ] || fail "the invitation's bookmark is not in the body"
echo "   the invitation, between its bookmarks ($bookmark $range):"
printf '%s\n' "${body:from:to-from}" | tr '\r' '\n' | sed '/^$/d; s/^/     | /'

echo "-- the meeting moved to tomorrow 14:00 and saved"
moved=$(step moved)
if step move | grep -q '^event window DUIMainFrame$'; then
  fail "the settings window came again for the move"
fi
moved_start=$(named mapi_toviInfo <<<"$moved" | grep -o '"meetingStartTime":"[0-9]*"' |
  grep -o '[0-9][0-9]*')
echo "   start:    $(field start <<<"$moved")   end: $(field end <<<"$moved")"
echo "   toviInfo: start $(when "$moved_start"); no settings window this time"

echo "-- the meeting deleted: the user confirms the warning"
step delete | grep -E '^event (window|step)' | sed 's/^/     /'
deleted=$(step deleted)
[ "$(field folder <<<"$deleted")" = "Deleted Items" ] || fail "the item is not in Deleted Items"
[ -z "$(named mapi_toviMeetingKey <<<"$deleted")" ] || fail "the deleted item still has its key"
echo "   the item is in \"$(field folder <<<"$deleted")\", its meeting key empty"

echo "-- what the meeting client saw, in order, and its store"
"$report" | sed 's/^/   /' || fail "meetingclient-report failed"
