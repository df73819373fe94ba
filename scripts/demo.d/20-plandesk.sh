#!/usr/bin/env bash
# demo: planDesk: a meeting scheduled, read back and deleted through planDesk64.dll
# Plays the mail add-in's part on a desktop of its own inside the demo's: the meeting client is
# installed and started, the module loaded by path, and what each side saw is printed. The wait
# dialogs and the deletion warning are saved as pictures.
set -euo pipefail

road="$BUILD/tests/e2e/e2e_demo_road"
module="$BUILD/out/x64/planDesk64.dll"
if [ ! -x "$road" ] || [ ! -f "$module" ]; then
  echo "   (not built: $road)"
  exit 0
fi
export JVX_PREFIX="$JVX_PREFIX/plandesk"
mkdir -p "$JVX_PREFIX"
# The library's console lines go to a log; the road prints its own account.
"$road" "$module" 2>"$JVX_PREFIX/demo-road.log" || {
  echo "   the road failed; the last lines of its log:"
  tail -n 20 "$JVX_PREFIX/demo-road.log" | sed 's/^/     /'
  exit 1
}
