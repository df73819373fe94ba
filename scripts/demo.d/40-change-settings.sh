#!/usr/bin/env bash
# demo: an existing meeting's settings changed from its window, and its invitation updated
# The mail client runs tests/e2e/roads/change-settings.mc: a meeting is made from its window's
# ribbon, then the user opens its settings, turns the passcode and the host's video on and
# confirms; the meeting client updates the meeting and the add-in writes the invitation anew.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"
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
step schedule | grep -q '^event window DUIMainFrame$' || fail "no settings window was shown"
story "The user makes \"Release readiness check\" (tomorrow 09:00 - 09:45 in the desktop's time" \
  "zone, $(field zone <<<"$scheduled"), with Erin Novak) a" \
  "meeting with \"Add Tovi Meeting\" on its window's ribbon. The meeting's settings window comes up" \
  "and the user clicks Continue as it stands: the meeting client schedules meeting $key, and" \
  "the invitation has no passcode."
show_pictures schedule
show_pictures scheduled

echo "-- the user clicks \"Meeting Settings\", checks the passcode, turns the host's video on and confirms"
settings=$(step settings)
grep -E '^event (window|step)' <<<"$settings" | name_windows | sed 's/^/   /'
grep -q '^picture .*/settings-changed.svg$' <<<"$settings" ||
  fail "the settings window was not pictured after the user's clicks"
# Only the settings changed, not the invitation in the body: the add-in has nothing to tell.
if grep -q '^event window CDuiWarningWithNotShowAgain$' <<<"$settings"; then
  fail "a notice was shown for a change of settings alone"
fi
changed=$(step changed)
[ "$(named mapi_toviMeetingKey <<<"$changed")" = "$key" ] || fail "the meeting key changed"
echo "   the meeting keeps its key $key; the invitation, written anew:"
tell_invitation "$changed" | tail -n +2
tell_invitation "$changed" | grep -q '| Passcode: [0-9]' || fail "the invitation has no passcode"

update=$("$BUILD/out/meetingclient/meetingclient-report" | awk '/request update:/ { on = 1 } /answer  update:/ { on = 0 } on')
grep -q '"enableHostVideo" : true' <<<"$update" || fail "the update does not turn the host's video on"
grep -Eq '"meetingPassword" : "[0-9]+"' <<<"$update" || fail "the update carries no passcode"
echo "   the update the meeting client received: $(grep -Eo '"(enableHostVideo|meetingPassword)" : [^,]*' <<<"$update" | tr '\n' ' ')"
passcode=$(tell_invitation "$changed" | sed -n 's/.*| Passcode: \([0-9]*\).*/\1/p')
story "The user clicks \"Meeting Settings\" on the meeting's ribbon. The settings window comes up again," \
  "as the meeting has it; the user checks \"Passcode\" and turns the host's video on (the" \
  "window as it is then is pictured, before Continue), and clicks Continue. The meeting client" \
  "updates meeting $key with the host's video on and passcode $passcode; the meeting keeps its" \
  "key, and the add-in writes the invitation anew, now with \"Passcode: $passcode\", without a" \
  "notice: the user changed no text of the invitation."
show_pictures settings
show_pictures changed

tell_meeting_client
