# A build's progress on one line with the time left, shared by scripts/test and scripts/demo.
# Sourced; needs bash and awk.
#
# The time left of a whole build weighs each step by what it cost in this machine's last build
# of a folder of the same name (ninja's log, kept in the cache folder after each build), so that
# the late, heavy steps (the links, the big batches) count as they cost; a step not built before
# counts as the mean of the known ones. A build of a part of the steps (an incremental one), or
# one with no record, counts steps.

# The machine's record of the last build of a folder of this name.
jvx_costs_file() {
  echo "${XDG_CACHE_HOME:-$HOME/.cache}/jvx-build/$(basename "$1").costs"
}

# Keeps what each step of the build folder cost: ninja's log, its last run of each output.
jvx_keep_costs() {
  local log="$1/.ninja_log" file
  [ -f "$log" ] || return 0
  file=$(jvx_costs_file "$1")
  mkdir -p "$(dirname "$file")"
  awk -F '\t' 'NR > 1 && NF >= 4 { ms[$4] = $2 - $1 } END { for (o in ms) print o "\t" ms[o] }' \
    "$log" >"$file.new" && mv "$file.new" "$file"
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
      known = 0; sum = 0
      while ((getline line < costs) > 0) {
        split(line, f, "\t"); cost[f[1]] = f[2] + 1; known++; sum += f[2] + 1
      }
      mean = known > 0 ? sum / known : 1
      shown = -1; doneweight = 0
    }
    { print >> logfile; fflush(logfile) }
    /^\[[0-9]+\/[0-9]+\] / {
      if ($0 ~ /Re-checking globbed directories/) next
      split(substr($1, 2), c, "/"); d = c[1] + 0; t = c[2] + 0
      if (t == 0) next
      doneweight += ($NF in cost) ? cost[$NF] : mean
      elapsed = now() - started
      # Weighed by the recorded costs when this is about the whole recorded build.
      if (known > 0 && t >= 0.9 * known) {
        total = sum + (t > known ? (t - known) * mean : 0)
        frac = doneweight / total
      } else {
        frac = d / t
      }
      if (frac > 1) frac = 1
      left = frac > 0 ? int(elapsed * (1 - frac) / frac) : 0
      pct = int(d * 100 / t)
      text = sprintf("   %s: %d of %d steps (%d%%), %s gone, about %s left", label, d, t, pct,
                     mmss(elapsed), mmss(left))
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
  "$@" 2>&1 | jvx_progress "$log" "$label" "$dir"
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
      elapsed = now() - started
      left = d > 0 ? int(elapsed * (t - d) / d) : 0
      pct = t > 0 ? int(d * 100 / t) : 100
      text = sprintf("   tests: %d of %d done, %d failed, %s gone, about %s left", d, t, failed,
                     mmss(elapsed), mmss(left))
      if (tty == 1) { printf "\r%s ", text }
      else if (int(pct / 10) > shown) { shown = int(pct / 10); print text }
      if (tty == 1) shown = pct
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
