#!/usr/bin/env bash
# demo: a "sip:" link handed to the launcher and passed on to Lync
# How the road runs: launcher-setup installs the launcher and the Lync simulator as the handler;
# the road runs RegisterSipHandler, opens the link through the desktop's shell, and reads how the
# simulator was started (run/lync.exe.log).
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"
setup="$BUILD/tests/e2e/launcher-setup"
need "$setup"

echo "-- setting up the desktop: the launcher installed, Lync the handler of \"sip:\" links"
launcher=$("$setup" launcher)/addin_Starter.exe || fail "the launcher was not installed"
echo "   launcher: $launcher"
"$setup" sip | sed 's/^/   /' || fail "Lync was not installed"

echo "-- the installation registers the launcher as the handler: addin_Starter.exe RegisterSipHandler"
(cd "$JVX_PREFIX" && "$launcher" RegisterSipHandler >"$out" 2>"$log") ||
  fail "RegisterSipHandler failed"
registered=$(grep -A1 'lync is default sip handler' "$log" | tail -n 1)
[ -n "$registered" ] || fail "RegisterSipHandler registered no command"
echo "   the shell now runs: $registered"

echo "-- the user clicks the link \"sip:alice@example.com\" in a browser"
"$setup" open "sip:alice@example.com" >>"$out" 2>>"$log" || fail "the link's handler failed"
written "$JVX_PREFIX/run/lync.exe.log" || fail "the link did not reach Lync"
grep -q '"args":\["[^"]*lync.exe","sip:alice@example.com"\]' "$JVX_PREFIX/run/lync.exe.log" ||
  fail "Lync was not started with the link as its one argument"
echo "   the launcher passed it on; Lync was started with:"
handed=$(sed -n 's/.*"args":\[\([^]]*\)\].*/\1/p' "$JVX_PREFIX/run/lync.exe.log" | sed 's/","/"  "/g')
sed 's/^/     /' <<<"$handed"
story "Lync is the user's handler of \"sip:\" links. The installation runs the launcher's" \
  "RegisterSipHandler, which puts the launcher in Lync's place: the command registered for" \
  "\"sip:\" links is now $registered. The user clicks the link \"sip:alice@example.com\" in a" \
  "browser; the shell starts the launcher with it, and the launcher hands the contact's address" \
  "on to Lync as one argument. Lync was started with: $handed. This road has no window."
