#!/usr/bin/env bash
# demo: the add-in installed and removed by the launcher's verbs
# How the road runs: launcher-setup installs the launcher with the installer library's
# simulator, which records each call in run/setuphooks.log; the road starts the launcher once per
# verb.
source "${DEMO_DIR:-$(dirname "$0")}/lib.sh"
setup="$BUILD/tests/e2e/launcher-setup"
need "$setup"

echo "-- setting up the desktop: the launcher installed with its installer library"
dir=$("$setup" launcher) || fail "the launcher was not installed"
echo "   $dir: $(cd "$dir" && ls | tr '\n' ' ')"
calls="$JVX_PREFIX/run/setuphooks.log"

for verb in /OutlookPluginInstall /OutlookPluginUninstall; do
  echo "-- the installation runs: addin_Starter.exe $verb"
  (cd "$JVX_PREFIX" && "$dir/addin_Starter.exe" "$verb" >>"$out" 2>>"$log") ||
    fail "addin_Starter.exe $verb failed"
done
[ "$(wc -l <"$calls")" = 2 ] || fail "the installer library was not called once for each verb"
grep -q '"call":"GreenInstallOutlookPlugin"' <(head -n 1 "$calls") || fail "no install call"
grep -q '"call":"GreenUninstallOutlookPlugin"' <(tail -n 1 "$calls") || fail "no removal call"
grep -c "\"folder\":\"$dir\"" "$calls" | grep -qx 2 || fail "the library was not given the launcher's folder"
echo "   the launcher called the installer library, each time with its own folder:"
made=$(sed -E 's/.*"call":"([^"]*)".*"folder":"([^"]*)".*/\1("\2")/' "$calls")
sed 's/^/     /' <<<"$made"
story "The installation runs the launcher, as the product ships it with the installer library" \
  "SetupHooks.dll beside it, first with /OutlookPluginInstall, then with" \
  "/OutlookPluginUninstall. The launcher called the installer library once for each, each time" \
  "with its own folder: $(tr '\n' ' ' <<<"$made")(in that order). This road has no window."
