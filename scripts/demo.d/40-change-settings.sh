#!/usr/bin/env bash
# demo: an existing meeting's settings changed from its window, and its invitation updated
# The mail client runs tests/e2e/roads/change-settings.mc: a meeting is made from its window's
# ribbon, then the user opens its settings, turns the passcode and the host's video on and
# confirms; the meeting client updates the meeting and the add-in writes the invitation anew.
source "$(dirname "$0")/lib.sh"
road=tests/e2e/roads/change-settings.mc

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
install_addin tests/e2e/roads/schedule.scenario.json

echo "-- the user makes \"Release readiness check\" a meeting from its window's ribbon ($road)"
run_road "$road"
scheduled=$(step scheduled)
key=$(named mapi_toviMeetingKey <<<"$scheduled")
[ -n "$key" ] || fail "no meeting key was stored"
tell_item "$scheduled"
tell_invitation "$scheduled"
if tell_invitation "$scheduled" | grep -q 'Passcode:'; then
  fail "the first invitation already has a passcode"
fi

echo "-- the user clicks \"Settings\", checks the passcode, turns the host's video on and confirms"
step settings | grep -E '^event (window|step)' | sed 's/^/   /'
changed=$(step changed)
[ "$(named mapi_toviMeetingKey <<<"$changed")" = "$key" ] || fail "the meeting key changed"
echo "   the meeting keeps its key $key; the invitation, written anew:"
tell_invitation "$changed" | tail -n +2
tell_invitation "$changed" | grep -q '| Passcode: [0-9]' || fail "the invitation has no passcode"

update=$("$BUILD/out/meetingclient/meetingclient-report" | awk '/request update:/ { on = 1 } /answer  update:/ { on = 0 } on')
grep -q '"enableHostVideo" : true' <<<"$update" || fail "the update does not turn the host's video on"
grep -Eq '"meetingPassword" : "[0-9]+"' <<<"$update" || fail "the update carries no passcode"
echo "   the update the meeting client received: $(grep -Eo '"(enableHostVideo|meetingPassword)" : [^,]*' <<<"$update" | tr '\n' ' ')"

tell_meeting_client
