#!/usr/bin/env bash
# demo: the update check from the ribbon: a package without the maker's signature refused
# How the road runs: as the signed road, with launcher-setup's package unsigned; the file driver
# clicks Install, answers the message box and clicks Later; the road checks the driver's record of
# the message box, that no installer ran and which files the update folder kept.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"

echo "-- setting up the desktop: the add-in installed, the launcher beside it, an unsigned update offered"
install_addin tests/e2e/roads/schedule.scenario.json
need "$BUILD/tests/e2e/launcher-setup"
setup=$("$BUILD/tests/e2e/launcher-setup" update-check --unsigned) ||
  fail "launcher-setup did not set up the update"
sed 's/^/   /' <<<"$setup"
package=$(sed -n 's/^offered: \(.*\) (not signed)$/\1/p' <<<"$setup")
[ -f "$package" ] || fail "no unsigned package is offered"

echo "-- the user clicks \"Check for Updates\" in the explorer's ribbon, then Install; after the refusal, Later"
check_for_update '[{"action": "picture", "name": "update-confirm"}, {"action": "click", "name": "btn_ok"},
  {"action": "picture", "name": "update-refused"}, {"action": "click", "name": "btn_cancel"}]' '["ok"]'
refusal="The update package could not be verified, so it was not installed. Please try again later."
boxes=$(grep -c '"kind":"messagebox"' "$JVX_PREFIX/run/duidriver.log" || true)
[ "$boxes" = 1 ] || fail "the refusal was shown $boxes times, not once"
grep -q "\"text\":\"$refusal\"" "$JVX_PREFIX/run/duidriver.log" || fail "the refusal was not shown"
[ ! -e "$JVX_PREFIX/run/msiexec.log" ] || fail "the installer was started for an unsigned package"
[ ! -e "$package" ] || fail "the refused package was not deleted"
[ -f "$(dirname "$package")/version.json" ] || fail "the update's description is gone"
echo "   no installer was started; the package was deleted, the update's description" \
  "(version.json) kept"
story "As in the signed road, but the offered 5.17.11.msi carries no signature of the maker. The" \
  "user clicks \"Check for Updates\" and, in the launcher's update window, Install. The launcher" \
  "checks the signature, refuses the package with its message, once: \"$refusal\" It deletes" \
  "the package, keeps the update's description (version.json) and starts no installer. Its" \
  "update window stays open, and the user clicks Later."
show_pictures "the update check"
