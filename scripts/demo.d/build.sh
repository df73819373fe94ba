# The demo's build: only what its roads run, its progress on one line, and its time measured.
# Sourced by scripts/demo.

# The programs, modules and the resource package the roads start, and the tools that set up
# their desktops and tell what happened.
DEMO_TARGETS=(
  calBridge_module planDesk_module koprc_package
  mailclient meetingclient_tovi meetingclient_report_tool calbridge_install_tool
  addin_starter msiexec_sim setuphooks_dll lync_sim launcher_setup_tool
)

# The packages the demo's configure and targets need: install-deps' build group. The tests'
# packages (the clang toolchain, qemu, the 32-bit libraries) are scripts/test's.
demo_install_deps() {
  local list
  list=$(bash scripts/install-deps --list build)
  echo "== the packages the build needs (scripts/install-deps build): $list"
  if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
    if ! bash scripts/install-deps --missing build >/dev/null; then
      echo "   root or sudo is needed to install what is missing: $(bash scripts/install-deps --missing build)"
      echo "   install them, or run with JVX_DEMO_NO_DEPS=1 to skip this step"
      exit 1
    fi
  fi
  bash scripts/install-deps build | sed 's/^/   /' || {
    echo "   the packages could not be installed; JVX_DEMO_NO_DEPS=1 skips this step"
    exit 1
  }
}

# What the build put in out/, each file marked: a deliverable of the product, or a stand-in (a
# program or library of the desktop the product runs on, or a simulator of an outside program).
demo_layout() {
  local file what
  (cd "$1" && find . -maxdepth 3 \( -type f -o -type l \) | sed 's/^\.\///' | sort) |
    while IFS= read -r file; do
      case "$file" in
        addin_Starter.exe) what="deliverable: the launcher" ;;
        x64/calBridge64.dll) what="deliverable: the mail add-in" ;;
        x64/planDesk64.dll) what="deliverable: the scheduling server" ;;
        x64/koprc.dll) what="deliverable: the resource package of the mail add-in" ;;
        x64/knprc.dll) what="deliverable: the resource package of the notes host" ;;
        libjvxcore.so) what="deliverable: the base library" ;;
        mailclient) what="stand-in: the mail client" ;;
        meetingclient/Tovi.exe) what="simulator: the meeting client" ;;
        meetingclient/*) what="tool of the meeting client's simulator" ;;
        desktop/*) what="stand-in: the desktop's shell" ;;
        hosts/msiexec/*) what="simulator: the installer" ;;
        hosts/setuphooks/*) what="simulator: the installer library" ;;
        hosts/lync/*) what="simulator: the chat client and its companion" ;;
        jvx-logdecode) what="tool: reads the product's logs" ;;
        lib*.so) what="stand-in: a platform library" ;;
        *) what="" ;;
      esac
      printf '   %-40s %s\n' "$file" "$what"
    done
}

# Where the time of a first build on this machine is kept, per number of jobs: a fresh build
# folder has no record of its own, so a fresh clone still learns what its build will take.
demo_machine_record() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/jvx-demo/first-build-$1-jobs.txt"
}

# Says before the build how long it takes, from what was measured before, and what it is based on.
demo_build_forecast() {
  local build=$1 jobs=$2 record seconds when
  record="$build/demo/first-build.txt"
  if [ -f "$build/build.ninja" ] && [ -f "$record" ]; then
    read -r seconds jobs_then when <"$record"
    echo "   this build folder was built before: its first build took $((seconds / 60)) min $((seconds % 60)) s" \
      "with $jobs_then jobs ($when); this run reuses it and rebuilds only what changed"
    return
  fi
  if [ -f "$build/build.ninja" ]; then
    echo "   this build folder exists (configured as it is, its earlier build times not kept):" \
      "it is reused and only what changed is rebuilt"
    return
  fi
  record=$(demo_machine_record "$jobs")
  if [ -f "$record" ]; then
    read -r seconds when <"$record"
    echo "   a first build of these targets with $jobs jobs took $((seconds / 60)) min $((seconds % 60)) s" \
      "on this machine ($when, as measured by the demo then$(command -v ccache >/dev/null &&
        echo "; ccache, when it holds the objects, makes it shorter")); a second run reuses the build folder"
  else
    echo "   no first build has been measured on this machine with $jobs jobs yet: this one is," \
      "and the next demo says its time; a second run reuses the build folder"
  fi
}

# Builds the targets (fresh=1 for a build folder this run configured), showing its progress
# and time left (scripts/progress.sh); the compiler's output goes to demo/build.log, the first
# build's to demo/first-build.log, which later runs keep.
demo_build() {
  local build=$1 jobs=$2 fresh=$3 log started
  mkdir -p "$build/demo"
  log="$build/demo/build.log"
  [ "$fresh" != 1 ] || log="$build/demo/first-build.log"
  started=$(date +%s)
  jvx_build "$log" building "$build" cmake --build "$build" -j "$jobs" --target "${DEMO_TARGETS[@]}" ||
    return 1
  local seconds=$(($(date +%s) - started)) when
  when="$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) processors"
  if [ "$fresh" = 1 ]; then
    echo "$seconds $jobs $when" >"$build/demo/first-build.txt"
    mkdir -p "$(dirname "$(demo_machine_record "$jobs")")"
    echo "$seconds $when" >"$(demo_machine_record "$jobs")"
    echo "   built in $((seconds / 60)) min $((seconds % 60)) s (kept as this machine's first-build time)"
  else
    echo "   built in $((seconds / 60)) min $((seconds % 60)) s (the existing build folder reused)"
  fi
}
