#!/usr/bin/env bash
# demo: an instant video meeting and a screen-sharing meeting started from the ribbon
# The mail client runs its commands one by one from this script, its message loop running until
# the meeting client has what it needs: the first request starts the client with its command line,
# the second, from a mail client started again, reaches the running client over its channel.
source "$(dirname "$0")/lib.sh"

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
install_addin tests/e2e/roads/schedule.scenario.json

mc_start
mc_do "echo == explorer ribbon" "ribbon explorer"
grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" || fail "the add-in did not connect"
step "explorer ribbon" | grep -E 'StartVideoMeeting|StartGroupSharing' | sed 's/^/   /'

echo "-- the user clicks \"Start Meeting\" in the explorer's ribbon"
mc_do "echo == video" "click explorer tvExpCmdStartVideoMeeting"
launched=0
for ((i = 0; i < 120; i++)); do
  if grep -q '"via":"launch"' "$JVX_PREFIX/meetingclient/transcript.jsonl" 2>/dev/null; then
    launched=1
    break
  fi
  mc_do "wait 500"
done
[ "$launched" = 1 ] || fail "the add-in did not start the meeting client"
echo "   the add-in started the meeting client with the video meeting's request:"
grep -o 'cmd line: .*launchtype=groupVideo[^ ]*' "$log" | head -n 1 | sed 's/^/     /'

mc_stop

echo "-- the user starts the mail client again and clicks \"Share Screen\" while the meeting client runs"
mc_start
mc_do "echo == sharing" "click explorer tvExpCmdStartGroupSharing"
video=$(instant_meeting groupVideo) || fail "the meeting client started no video meeting"
sharing=$(instant_meeting groupShare) || fail "the meeting client started no sharing meeting"
[ "$sharing" != "$video" ] || fail "the sharing meeting is the video meeting"
echo "   the request went over the meeting client's channel; the client holds video meeting" \
  "$video and screen-sharing meeting $sharing"
mc_stop

tell_meeting_client
