#!/usr/bin/env bash
# demo: a meeting scheduled from a calendar slot, confirmed in the settings window, moved and deleted
# calbridge-install sets the desktop up as an installation does; the mail client runs the road
# tests/e2e/roads/schedule-from-calendar.mc with the installed add-in; meetingclient-report tells
# what the meeting client saw.
source "$(dirname "$0")/lib.sh"
road=tests/e2e/roads/schedule-from-calendar.mc

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
install_addin tests/e2e/roads/schedule.scenario.json

echo "-- the user opens the mail client ($road)"
run_road "$road"

echo "-- the explorer's ribbon: each command of the add-in and whether it shows"
step "explorer ribbon" | grep -v '^picture ' | sed 's/^/   /'

echo "-- the user selects tomorrow 10:00 - 11:00 and clicks \"Schedule Meeting\"," \
  "names the meeting and invites two colleagues"
schedule=$(step schedule)
grep -q '^event window DUIMainFrame$' <<<"$schedule" || fail "no settings window was shown"
grep -q '^event step click btn_continue ok$' <<<"$schedule" ||
  fail "the settings window was not confirmed"
echo "   the meeting request opened; the settings window appeared and the user clicked Continue:"
grep -E '^(event (window|step|NewInspector|Open)|shortcut|new meeting)' <<<"$schedule" |
  sed 's/^/     /'

echo "-- what the add-in stored on the appointment"
scheduled=$(step scheduled)
key=$(named mapi_toviMeetingKey <<<"$scheduled")
[ -n "$key" ] || fail "no meeting key was stored"
link=$(named mapi_toviMeeingLink <<<"$scheduled")
case "$(field location <<<"$scheduled")" in
  *"$link") ;;
  *) fail "the location does not end in the join link" ;;
esac
[ "$(field subject <<<"$scheduled")" = "Quarterly planning review" ] || fail "the subject is lost"
tell_item "$scheduled"
echo "              join link $link"
tell_invitation "$scheduled"
grep -q '^ *| *Topic: Quarterly planning review' <(tell_invitation "$scheduled") ||
  fail "the invitation does not carry the meeting's topic"

echo "-- the user moves the meeting to tomorrow 14:00 and saves it"
moved=$(step moved)
if step move | grep -q '^event window DUIMainFrame$'; then
  fail "the settings window came again for the move"
fi
moved_start=$(named mapi_toviInfo <<<"$moved" | grep -o '"meetingStartTime":"[0-9]*"' |
  grep -o '[0-9][0-9]*')
echo "   start:     $(field start <<<"$moved")   end: $(field end <<<"$moved")"
echo "   the stored segment starts $(when "$moved_start"); no settings window this time"

echo "-- the user deletes the meeting and confirms the warning"
step delete | grep -E '^event (window|step)' | sed 's/^/     /'
deleted=$(step deleted)
[ "$(field folder <<<"$deleted")" = "Deleted Items" ] || fail "the item is not in Deleted Items"
[ -z "$(named mapi_toviMeetingKey <<<"$deleted")" ] || fail "the deleted item still has its key"
echo "   the item is in \"$(field folder <<<"$deleted")\", its meeting key empty"

tell_meeting_client
