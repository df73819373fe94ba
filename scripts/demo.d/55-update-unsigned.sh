#!/usr/bin/env bash
# demo: the update check from the ribbon: a package without the maker's signature refused
# As the signed road, but the offered 5.17.11.msi carries no signature: the launcher refuses it
# with its message and starts no installer.
source "$(dirname "$0")/lib.sh"

echo "-- setting up the desktop: the add-in installed, the launcher beside it, an unsigned update offered"
install_addin tests/e2e/roads/schedule.scenario.json
need "$BUILD/tests/e2e/launcher-setup"
"$BUILD/tests/e2e/launcher-setup" update-check --unsigned | sed 's/^/   /' ||
  fail "launcher-setup did not set up the update"

echo "-- the user clicks \"Check for Updates\" in the explorer's ribbon"
check_for_update
grep -q '"text":"The update package could not be verified, so it was not installed. Please try again later."' \
  "$JVX_PREFIX/run/duidriver.log" || fail "the refusal was not shown"
[ ! -e "$JVX_PREFIX/run/msiexec.log" ] || fail "the installer was started for an unsigned package"
echo "   no installer was started; the package stays where it was offered"
