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
fact location "$(field location <<<"$scheduled")"
[ "$(fact_of location)" = "Conference line" ] || fail "the account's location is not the meeting's"
fact invitation "Dial in: +1 555 0100, access code 4455667"
grep -qF "body: $(fact_of invitation)" <<<"$scheduled" ||
  fail "the account's invitation is not in the body"
tell_item "$scheduled" | grep -v 'meeting key'
# Where the add-in's bookmark starts, in the body as the item holds it and in the request's
# picture, which must agree: the story says what both show.
bookmark=$(sed -n 's/^bookmark: \(VerAvBookmark_[^ ]*\) [0-9]*-[0-9]*$/\1/p' <<<"$scheduled" | head -n 1)
[ -n "$bookmark" ] || fail "the body holds no bookmark of the add-in"
start=$(sed -n "s/^bookmark: $bookmark \([0-9]*\)-[0-9]*$/\1/p" <<<"$scheduled" | head -n 1)
picture=$(awk -F '\t' '$2 == "scheduled" && $1 ~ /^inspector-/ { print $1; exit }' "$steps")
[ -n "$picture" ] || fail "the request's window was not pictured"
pictured=$(grep -o "data-name=\"$bookmark\" data-start=\"[0-9]*\"" "$JVX_PREFIX/run/pictures/$picture" |
  sed 's/.*data-start="\([0-9]*\)"/\1/' | head -n 1)
[ "$pictured" = "$start" ] ||
  fail "the picture frames the bookmark from ${pictured:-nowhere}, the body holds it from $start"
body=$(field body <<<"$scheduled")
body=${body//\\r/$'\r'}
body=${body//\\n/$'\n'}
if [ "$start" -eq 0 ]; then
  fact bookmark_start "starts at the body's first character, the \"${body:0:1}\""
else
  fact bookmark_start "starts after the body's first $start characters, at the \"${body:start:1}\""
fi
story "The add-in filled the request from the account: its location is \"{location}\"" \
  "and the body holds the account's invitation, \"{invitation}\", inside the add-in's bookmark." \
  "Notice both in the request's window: the bookmark's frame {bookmark_start}."
show_pictures scheduled
echo "   the invitation in the body (inside bookmark $(sed -n 's/^bookmark: \(VerAvBookmark_[^ ]*\) .*/\1/p' <<<"$scheduled")):"
field body <<<"$scheduled" | sed 's/\\r/\n/g' | sed '/^$/d; s/^/     | /'

echo "-- the explorer's menu now offers both accounts the meeting client gave"
step "explorer ribbon" | grep -E 'SchedulePAC' | label_commands | sed 's/^/   /'
step "explorer ribbon" | grep -q '^tvExpCmdSchedulePAC2 visible' ||
  fail "the second account is not offered"
fact offered "$(step "explorer ribbon" |
  sed -n 's/^tvExpCmdSchedulePAC[0-9]* visible\( image\)\? "\(.*\)"$/"\2"/p' | paste -sd '|' |
  sed 's/|\([^|]*\)$/ and \1/; s/|/, /g')"
[ -n "$(fact_of offered)" ] || fail "the explorer's menu offers no account"
story "The accounts the meeting client gave are kept: the explorer's menu now offers" \
  "{offered}."
show_pictures "explorer ribbon"

tell_meeting_client
