#!/usr/bin/env bash
# demo: an instant video meeting and a screen-sharing meeting started from the ribbon
# The mail client runs its commands one by one from this script, its message loop running until
# the meeting client has what it needs: the first request starts the client with its command line,
# the second, from a mail client started again, reaches the running client over its channel.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"

echo "-- setting up the desktop: the add-in installed and registered, the meeting client installed"
install_addin tests/e2e/roads/schedule.scenario.json

mc_start
mc_do "echo == explorer ribbon" "ribbon explorer"
grep -q '^add-in CalBridge.OutlookConnector: connected' "$out" || fail "the add-in did not connect"
step "explorer ribbon" | grep -E 'StartVideoMeeting|StartGroupSharing' | label_commands | sed 's/^/   /'

echo "-- the user clicks \"Start Meeting\" in the explorer's ribbon"
mc_do "echo == video" "click explorer tvExpCmdStartVideoMeeting"
# The meeting client starts the meeting as soon as it has read its command line.
video=$(instant_meeting groupVideo) || fail "the meeting client started no video meeting"
command_line=$(grep -o 'cmd line: .*launchtype=groupVideo[^ ]*' "$log" | head -n 1) ||
  fail "the add-in did not start the meeting client with the video meeting's request"
echo "   the add-in started the meeting client with the video meeting's request:"
echo "     $command_line"
echo "   the meeting client started instant video meeting $video"
mc_stop
# The arguments as the add-in gave them, without the blanks the log puts before them.
arguments=${command_line#cmd line:}
arguments=${arguments#"${arguments%%[! ]*}"}
story "The user clicks \"Start Meeting\" in the explorer's ribbon. No meeting client runs yet, so" \
  "the add-in starts it with the request on its command line" \
  "(${arguments}); the meeting client starts instant video meeting $video at once." \
  "The user closes the mail client; the meeting client runs on."

echo "-- the user starts the mail client again and clicks \"Share Screen\" while the meeting client runs"
mc_start
mc_do "echo == sharing" "click explorer tvExpCmdStartGroupSharing"
sharing=$(instant_meeting groupShare) || fail "the meeting client started no sharing meeting"
[ "$sharing" != "$video" ] || fail "the sharing meeting is the video meeting"
mc_stop
report=$("$BUILD/out/meetingclient/meetingclient-report") || fail "meetingclient-report failed"
grep -q 'request start meeting: ' <<<"$report" || fail "the channel's request was not a start"
echo "   the request went over the meeting client's channel; the client holds video meeting" \
  "$video and screen-sharing meeting $sharing"
story "The user starts the mail client again and clicks \"Share Screen\". The meeting client" \
  "runs, so the request goes to it over its channel, and it starts instant screen-sharing" \
  "meeting $sharing. Its store now holds both instant meetings: $video (video, started by" \
  "command line) and $sharing (screen sharing, started over the channel). This road has no" \
  "window of the add-in: the meeting client's windows are its own."

tell_meeting_client
