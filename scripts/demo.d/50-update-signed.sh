#!/usr/bin/env bash
# demo: the update check from the ribbon: a signed package found, confirmed and installed
# How the road runs: launcher-setup puts the signed launcher and a signed package in the update
# folder; the file driver (JVX_DUI_SCRIPT) pictures the launcher's window and clicks its Install
# button; the installer's simulator records its command line in run/msiexec.log.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"

echo "-- setting up the desktop: the add-in installed, the launcher beside it, an update offered"
install_addin tests/e2e/roads/schedule.scenario.json
need "$BUILD/tests/e2e/launcher-setup"
"$BUILD/tests/e2e/launcher-setup" update-check | sed 's/^/   /' ||
  fail "launcher-setup did not set up the update"

echo "-- the user clicks \"Check for Updates\" in the explorer's ribbon"
check_for_update
runs="$JVX_PREFIX/run/msiexec.log"
# The installer runs on in a process of its own after the launcher has ended.
written "$runs" || fail "the installer was not started"
grep -q '"opened":true' "$runs" || fail "the installer could not open the package"
echo "   the launcher started the installer with its arguments:"
args=$(sed -n 's/.*"args":\[\([^]]*\)\].*/\1/p' "$runs" | sed 's/\\\\/\\/g; s/","/"  "/g')
# The paths as the desktop's user knows them, with its separators, as the story gives them.
on_the_desktop <<<"$args" | sed 's/^/     /'
story "The add-in 5.17.10 is installed, the launcher beside it; the update folder offers" \
  "5.17.11.msi, signed by the maker. The user clicks \"Check for Updates\" in the explorer's" \
  "ribbon: the launcher finds the package and shows its update window, and the user clicks" \
  "Install. The launcher checks the package's signature and starts the installer with it:" \
  "$args."
show_pictures "the update check"
