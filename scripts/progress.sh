# A build's progress on one line with the time left, shared by scripts/test and scripts/demo.
# Sourced; needs bash and awk.
#
# The time left of a whole build follows this machine's last whole build of a folder of the same
# name: ninja's log tells when each step ended in it, so a step ending now says how far along
# that build was, the late, heavy steps (the links, the big batches) and their waits included. A
# step not in the record moves nothing; a build of a part of the steps (an incremental one), or
# one with no record, counts steps.

# The machine's record of the last whole build of a folder of this name.
jvx_costs_file() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/jvx-build/$(basename "$1").timeline"
}

# Keeps when each step of the folder's last build ended (ninja's log: the entries after the
# last build began, where the end times start again from zero), as a share of that build's time.
jvx_keep_costs() {
  local log="$1/.ninja_log" file
  [ -f "$log" ] || return 0
  file=$(jvx_costs_file "$1")
  mkdir -p "$(dirname "$file")"
  # An incremental build (fewer steps than the record) keeps the record of the whole one.
  awk -F '\t' -v kept="$([ -f "$file" ] && wc -l <"$file" || echo 0)" 'NR > 1 && NF >= 4 {
      if ($2 + 0 < last) { n = 0 }
      last = $2 + 0; out[++n] = $4; end[n] = $2 + 0
    }
    END {
      if (n < 0.9 * kept) exit 1
      for (i = 1; i <= n; i++) print out[i] "\t" end[i] / (last > 0 ? last : 1)
    }' "$log" >"$file.new" && mv "$file.new" "$file" || rm -f "$file.new"
}

# Reads ninja's output: every line to the log, its "[done/total]" as progress with the time
# left, on one updating line on a terminal or a line every tenth of the way otherwise.
#   jvx_progress LOG LABEL BUILD_DIR
jvx_progress() {
  local log=$1 label=$2 dir=$3
  local tty=0
  [ -t 1 ] && tty=1
  awk -v logfile="$log" -v label="$label" -v tty="$tty" -v costs="$(jvx_costs_file "$dir")" \
    -v started="$(date +%s)" '
    function now(   t) { "date +%s" | getline t; close("date +%s"); return t }
    function mmss(s) { return sprintf("%d min %d s", int(s / 60), s % 60) }
    BEGIN {
      known = 0
      while ((getline line < costs) > 0) {
        split(line, f, "\t"); at[f[1]] = f[2] + 0; known++
      }
      shown = -1; reached = 0
    }
    { print >> logfile; fflush(logfile) }
    # "[done/total seconds] description": the status jvx_build asks ninja for, with its own
    # clock (a pipe may bring the lines late, in batches).
    /^\[[0-9]+\/[0-9]+( [0-9.]+)?\] / {
      if ($0 ~ /Re-checking globbed directories/) next
      status = $0; sub(/\].*/, "", status); sub(/^\[/, "", status)
      split(status, c, "[/ ]"); d = c[1] + 0; t = c[2] + 0
      if (t == 0) next
      if (($NF in at) && at[$NF] > reached) reached = at[$NF]
      pct = int(d * 100 / t)
      if (tty != 1 && int(pct / 10) <= shown) next
      elapsed = (3 in c) ? int(c[3] + 0) : now() - started
      # Where the last whole build was when this step ended, when this is about that build.
      if (known > 0 && t >= 0.9 * known && t <= 1.1 * known && reached > 0) {
        frac = reached
      } else {
        frac = d / t
      }
      if (frac > 1) frac = 1
      left = frac > 0 ? int(elapsed * (1 - frac) / frac) : 0
      text = sprintf("   %s: %d of %d steps (%d%%), %s gone", label, d, t, pct, mmss(elapsed))
      # Before a tenth of the way the pace says little yet.
      if (pct >= 10) text = text sprintf(", about %s left", mmss(left))
      if (tty == 1) {
        printf "\r%s ", text; shown = pct
      } else if (int(pct / 10) > shown) {
        shown = int(pct / 10); print text
      }
      fflush()
    }
    END {
      if (tty == 1 && shown != -1) printf "\n"
      if (shown == -1) print "   nothing to build: everything is up to date"
    }'
}

# Builds: the progress line on the terminal, ninja's whole output in LOG; on failure the
# compiler's messages from ninja's first FAILED line. Keeps the steps' costs afterwards.
#   jvx_build LOG LABEL BUILD_DIR cmake --build ... (the build command)
jvx_build() {
  local log=$1 label=$2 dir=$3 rc
  shift 3
  : >"$log"
  set +e
  # Ninja's own clock in its status: through a pipe its lines come in batches, late.
  NINJA_STATUS="[%f/%t %e] " "$@" 2>&1 | jvx_progress "$log" "$label" "$dir"
  rc=${PIPESTATUS[0]}
  set -e
  if [ "$rc" -ne 0 ]; then
    echo "   the build failed (all its output in $log); from its first failed step:"
    awk '/^FAILED: / { s = 1 } s' "$log" | head -n 200 | sed 's/^/     /'
    return "$rc"
  fi
  jvx_keep_costs "$dir"
}

# Runs ctest, printing its progress a tenth of the way at a time (or on one updating line on a
# terminal) and each failing test's result with all it printed; ctest's whole output goes to
# LOG, its summary to the terminal at the end.
#   jvx_ctest LOG ctest ARGS...  (ARGS with --output-on-failure, so that failures carry output)
jvx_ctest() {
  local log=$1 tty=0 rc
  shift
  [ -t 1 ] && tty=1
  # A tree whose tests never ran has no Testing folder yet.
  mkdir -p "$(dirname "$log")"
  : >"$log"
  set +e
  "$@" 2>&1 | awk -v logfile="$log" -v tty="$tty" -v started="$(date +%s)" '
    function now(   t) { "date +%s" | getline t; close("date +%s"); return t }
    function mmss(s) { return sprintf("%d min %d s", int(s / 60), s % 60) }
    BEGIN { shown = -1; failed = 0; infail = 0; summary = 0 }
    { print >> logfile; fflush(logfile) }
    summary { print; next }
    /^[0-9]+% tests passed/ {
      if (tty == 1 && shown != -1) printf "\n"
      summary = 1; print; next
    }
    /^ *Start +[0-9]+: / { infail = 0; next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
      infail = 0
      split($1, c, "/"); d = c[1] + 0; t = c[2] + 0
      bad = $0 ~ /\*\*\*(Failed|Timeout|Exception)|Not Run/
      if (bad) failed++
      pct = t > 0 ? int(d * 100 / t) : 100
      # The clock is read only for a line that is printed.
      if (tty == 1 || int(pct / 10) > shown) {
        elapsed = now() - started
        left = d > 0 ? int(elapsed * (t - d) / d) : 0
        text = sprintf("   tests: %d of %d done, %d failed, %s gone, about %s left", d, t, failed,
                       mmss(elapsed), mmss(left))
        if (tty == 1) { printf "\r%s ", text; shown = pct }
        else { shown = int(pct / 10); print text }
      }
      if (bad) {
        # The failing test whole: its result line, then all it printed.
        if (tty == 1) printf "\n"
        print "-- " $0; infail = 1
      }
      fflush(); next
    }
    infail { print; fflush() }
  '
  rc=${PIPESTATUS[0]}
  set -e
  echo "   (ctest's whole output: $log)"
  return "$rc"
}
