#!/usr/bin/env bash
# demo: a meeting scheduled from a calendar slot, confirmed in the settings window, moved and deleted
# calbridge-install sets the desktop up as an installation does; the mail client runs the road
# tests/e2e/roads/schedule-from-calendar.mc with the installed add-in; meetingclient-report tells
# what the meeting client saw.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"
road=tests/e2e/roads/schedule-from-calendar.mc

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
install_addin tests/e2e/roads/schedule.scenario.json

echo "-- the user opens the mail client ($road)"
run_road "$road"

echo "-- the explorer's ribbon: each command of the add-in and whether it shows"
ribbon=$(step "explorer ribbon" | grep -v '^picture ' | label_commands)
sed 's/^/   /' <<<"$ribbon"
story "The user opens the mail client. The add-in connects and puts its commands on the" \
  "explorer's ribbon, among them \"Schedule Meeting\", \"Start Meeting\" and \"Share Screen\"." \
  "The picture draws each menu open, so that its entries show; a hidden command is not drawn."
show_pictures "explorer ribbon"

echo "-- the user selects tomorrow 10:00 - 11:00 and clicks \"Schedule Meeting\"," \
  "names the meeting and invites two colleagues"
schedule=$(step schedule)
grep -q '^event window DUIMainFrame$' <<<"$schedule" || fail "no settings window was shown"
grep -q '^event step click btn_continue ok$' <<<"$schedule" ||
  fail "the settings window was not confirmed"
echo "   the meeting request opened; the settings window appeared and the user clicked Continue:"
grep -E '^(event (window|step|NewInspector|Open)|shortcut|new meeting)' <<<"$schedule" |
  name_windows | sed 's/^/     /'
story "The user selects tomorrow 10:00 - 11:00 in the calendar (the desktop's time zone:" \
  "$(field zone <<<"$(step scheduled)")) and clicks \"Schedule Meeting\"." \
  "A meeting request opens, and the meeting's settings window comes up (the wait dialog shows" \
  "whenever the add-in waits for the meeting client). The user clicks Continue, the settings as" \
  "they stand, then names the meeting and invites two colleagues."
show_pictures schedule

echo "-- what the add-in stored on the appointment"
scheduled=$(step scheduled)
key=$(named mapi_toviMeetingKey <<<"$scheduled")
[ -n "$key" ] || fail "no meeting key was stored"
link=$(named mapi_toviMeeingLink <<<"$scheduled")
case "$(field location <<<"$scheduled")" in
  *"$link") ;;
  *) fail "the location does not end in the join link" ;;
esac
subject=$(field subject <<<"$scheduled")
[ "$subject" = "Quarterly planning review" ] || fail "the subject is lost"
zone=$(field zone <<<"$scheduled")
tell_item "$scheduled"
echo "              join link $link"
tell_invitation "$scheduled"
grep -q '^ *| *Topic: Quarterly planning review' <(tell_invitation "$scheduled") ||
  fail "the invitation does not carry the meeting's topic"
story "The meeting client scheduled the meeting: \"$subject\" is meeting $key. The add-in" \
  "stored the meeting's key on the appointment, made its join link the location, and wrote the" \
  "invitation (topic, join link, meeting ID $key) into the body between its bookmarks. Notice" \
  "the invitation in the request's window, and the location line. The body is drawn as the" \
  "mail client holds it, as plain text, each bookmark outlined with its name above."
show_pictures scheduled

echo "-- the user moves the meeting to tomorrow 14:00 and saves it (the desktop's time zone: $zone)"
moved=$(step moved)
if step move | grep -q '^event window DUIMainFrame$'; then
  fail "the settings window came again for the move"
fi
moved_start=$(named mapi_toviInfo <<<"$moved" | grep -o '"meetingStartTime":"[0-9]*"' |
  grep -o '[0-9][0-9]*')
echo "   start:     $(field start <<<"$moved") $zone   end: $(field end <<<"$moved")"
echo "   the stored segment starts $(when "$moved_start"), which is $(field start <<<"$moved") in" \
  "$zone; no settings window this time"
story "The user moves the meeting to 14:00 and saves it. No settings window comes this time: the" \
  "add-in updates the meeting with the meeting client (the wait dialog shows meanwhile). The" \
  "stored meeting starts $(when "$moved_start"), which is $(field start <<<"$moved") in the" \
  "desktop's time zone, $zone."
show_pictures move

echo "-- the user deletes the meeting; the add-in's notice says it was deleted, and the user clicks OK"
delete=$(step delete)
grep -q '^event window CDuiWarningWithNotShowAgain$' <<<"$delete" || fail "no notice was shown"
name_windows <<<"$(grep -E '^event (window|step)' <<<"$delete")" | sed 's/^/     /'
deleted=$(step deleted)
[ "$(field folder <<<"$deleted")" = "Deleted Items" ] || fail "the item is not in Deleted Items"
[ -z "$(named mapi_toviMeetingKey <<<"$deleted")" ] || fail "the deleted item still has its key"
echo "   the item is in \"$(field folder <<<"$deleted")\", its meeting key empty"
story "The user deletes the meeting. The add-in asks the meeting client to delete meeting $key" \
  "(the wait dialog again), then shows its notice that the meeting was deleted; the user clicks" \
  "OK. The item is in \"Deleted Items\", its meeting key emptied."
show_pictures delete

tell_meeting_client
