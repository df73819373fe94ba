#!/usr/bin/env bash
# demo: a meeting request scheduled with an audio-conference account
# The meeting client knows two audio-conference accounts of the user
# (tests/e2e/roads/audio-conference.scenario.json); the user picks the first from the explorer's
# menu, and the add-in writes the account's dial-in invitation and its location.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"
road=tests/e2e/roads/schedule-audio-conference.mc

echo "-- setting up the desktop; the meeting client knows two audio-conference accounts"
install_addin tests/e2e/roads/audio-conference.scenario.json

echo "-- the user first adds a Tovi meeting to an appointment, then selects tomorrow 15:00 - 15:30 and picks \"Audio Conference 1\" from the" \
  "\"Schedule with Audio Conference\" menu, names the meeting and invites a supplier ($road)"
run_road "$road"
step "first meeting" | grep -E '^(ribbon click|event (NewInspector|Open|window))' |
  name_windows | sed 's/^/   /'
story "On a new desktop the explorer offers the accounts once the meeting client has given them:" \
  "the user first adds a Tovi meeting to an appointment, \"Morning stand-up\", and confirms the" \
  "settings window when it is saved; the meeting client answers the accounts with that meeting."
show_pictures "first meeting"
step schedule | grep -E '^(ribbon click|new meeting|event (NewInspector|Open|window))' |
  name_windows | sed 's/^/   /'
story "The meeting client knows two audio-conference accounts of the user. The user selects" \
  "tomorrow 15:00 - 15:30 ($(field zone <<<"$(step scheduled)"), the desktop's time zone) and picks \"Audio Conference 1\" from the explorer's \"Schedule with" \
  "Audio Conference\" menu; a meeting request opens and the add-in fetches the account from the" \
  "meeting client (the wait dialog shows meanwhile). The user names the meeting and invites a" \
  "supplier."
show_pictures schedule

echo "-- the meeting request, as the add-in filled it from the account"
scheduled=$(step scheduled)
[ "$(field location <<<"$scheduled")" = "Conference line" ] ||
  fail "the account's location is not the meeting's"
grep -q '^body: Dial in: +1 555 0100, access code 4455667' <<<"$scheduled" ||
  fail "the account's invitation is not in the body"
tell_item "$scheduled" | grep -v 'meeting key'
story "The add-in filled the request from the account: its location is \"$(field location <<<"$scheduled")\"" \
  "and the body holds the account's invitation, \"Dial in: +1 555 0100, access code 4455667\"," \
  "inside the add-in's bookmark. Notice both in the request's window: the bookmark's frame starts" \
  "after the \"D\", where the add-in places it, the body's first character left before it."
show_pictures scheduled
echo "   the invitation in the body (inside bookmark $(sed -n 's/^bookmark: \(VerAvBookmark_[^ ]*\) .*/\1/p' <<<"$scheduled")):"
field body <<<"$scheduled" | sed 's/\\r/\n/g' | sed '/^$/d; s/^/     | /'

echo "-- the explorer's menu now offers both accounts the meeting client gave"
step "explorer ribbon" | grep -E 'SchedulePAC' | label_commands | sed 's/^/   /'
step "explorer ribbon" | grep -q '^tvExpCmdSchedulePAC2 visible' ||
  fail "the second account is not offered"
story "The accounts the meeting client gave are kept: the explorer's menu now offers both," \
  "\"Audio Conference 1\" and \"Audio Conference 2\"."
show_pictures "explorer ribbon"

tell_meeting_client
