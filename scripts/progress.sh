# A build's progress on one line with the time left, shared by scripts/test and scripts/demo.
# Sourced; needs bash and awk.
#
# The time left of a whole build follows this machine's last whole build of a folder of the same
# name: ninja's log tells when each step ended in it, so a step ending now says how far along
# that build was, the late, heavy steps (the links, the big batches) and their waits included. A
# step not in the record moves nothing. With no record on this machine, the tree's table of what
# each step of such a folder costs (scripts/costs/NAME.steps, made from a whole build's ninja log
# by scripts/refresh-costs) weighs the steps done; a build of a part of the steps (an incremental
# one), or a folder the table does not know, counts steps. On a terminal the line ticks every few
# seconds between ninja's lines.

# mawk (Debian's awk) reads a pipe a block at a time, so lines would reach the progress line
# late and in batches: it is asked to read line by line. Other awks do so already.
jvx_awk=(awk)
if awk -W version 2>&1 | grep -q mawk; then
  jvx_awk=(awk -W interactive)
fi

# "1 test", "2 tests": a count and its noun (the plural given, or the noun and an s).
#   jvx_count N NOUN [PLURAL]
jvx_count() {
  if [ "$1" -eq 1 ]; then
    echo "1 $2"
  else
    echo "$1 ${3:-$2s}"
  fi
}

jvx_costs_dir() {
  echo "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/costs"
}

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
  "${jvx_awk[@]}" -v logfile="$log" -v label="$label" -v tty="$tty" -v costs="$(jvx_costs_file "$dir")" \
    -v table="$(jvx_costs_dir)/$(basename "$dir").steps" -v started="$(date +%s)" '
    function now(   t) { "date +%s" | getline t; close("date +%s"); return t }
    function mmss(s) { return sprintf("%d min %d s", int(s / 60), s % 60) }
    BEGIN {
      known = 0
      while ((getline line < costs) > 0) {
        split(line, f, "\t"); at[f[1]] = f[2] + 0; known++
      }
      # The table in the tree: what each step costs (ms), for a machine with no record.
      steps = 0; total = 0
      if (known == 0) {
        while ((getline line < table) > 0) {
          if (line ~ /^#/) continue
          split(line, f, "\t"); cost[f[1]] = f[2] + 0; total += f[2]; steps++
        }
      }
      shown = -1; reached = 0; spent = 0; frac = 0; at_elapsed = 0; text = ""
    }
    # A tick between ninja lines: the same estimate, a later clock (a terminal only).
    /^@@tick$/ {
      if (tty == 1 && frac > 0 && pct >= 10) {
        elapsed = at_elapsed + (now() - seen_at)
        left = int(at_elapsed / frac - elapsed)
        if (left < 0) left = 0
        printf "\r   %s: %d of %d steps (%d%%), %s gone, about %s left ", label, d, t, pct,
               mmss(elapsed), mmss(left)
        fflush()
      }
      next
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
      if (steps > 0) spent += ($NF in cost) ? cost[$NF] : total / steps
      pct = int(d * 100 / t)
      if (tty != 1 && int(pct / 10) <= shown) next
      elapsed = (3 in c) ? int(c[3] + 0) : now() - started
      # Where the last whole build was when this step ended, when this is about that build.
      if (known > 0 && t >= 0.9 * known && t <= 1.1 * known && reached > 0) {
        frac = reached
      } else if (steps > 0 && t >= 0.9 * steps && t <= 1.1 * steps) {
        frac = spent / total
      } else {
        frac = d / t
      }
      if (frac > 1) frac = 1
      left = frac > 0 ? int(elapsed * (1 - frac) / frac) : 0
      at_elapsed = elapsed; seen_at = now()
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
  # Ninja's own clock in its status: through a pipe its lines come in batches, late. A tick
  # every 5 s moves the terminal's line between them; the build's status comes through a file.
  local status_file tick=0
  status_file=$(mktemp)
  [ -t 1 ] && tick=1
  {
    NINJA_STATUS="[%f/%t %e] " "$@" 2>&1 &
    local build_pid=$! tick_pid=""
    if [ "$tick" = 1 ]; then
      (while sleep 5; do echo "@@tick"; done) &
      tick_pid=$!
    fi
    wait "$build_pid"
    echo $? >"$status_file"
    if [ -n "$tick_pid" ]; then
      kill "$tick_pid" 2>/dev/null
      wait "$tick_pid" 2>/dev/null
    fi
  } | jvx_progress "$log" "$label" "$dir"
  rc=$(cat "$status_file")
  rm -f "$status_file"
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
  local log=$1 tty=0 rc dir="" a prev=""
  shift
  [ -t 1 ] && tty=1
  # The tests' last durations (ctest's cost file in the tree it runs) weigh the time left.
  for a in "$@"; do
    [ "$prev" != --test-dir ] || dir=$a
    prev=$a
  done
  # A tree whose tests never ran has no Testing folder yet.
  mkdir -p "$(dirname "$log")"
  : >"$log"
  set +e
  "$@" 2>&1 | "${jvx_awk[@]}" -v logfile="$log" -v tty="$tty" -v started="$(date +%s)" \
    -v costs="${dir:+$dir/Testing/Temporary/CTestCostData.txt}" '
    function now(   t) { "date +%s" | getline t; close("date +%s"); return t }
    function mmss(s) { return sprintf("%d min %d s", int(s / 60), s % 60) }
    BEGIN {
      shown = -1; failed = 0; infail = 0; summary = 0; known = 0; total = 0; spent = 0
      # "NAME RUNS SECONDS" a line, up to the "---" before the failed tests.
      while (costs != "" && (getline line < costs) > 0) {
        if (line ~ /^---/) break
        n = split(line, f, " ")
        if (n >= 3) { cost[f[1]] = f[n] + 0; total += f[n]; known++ }
      }
    }
    { print >> logfile; fflush(logfile) }
    # The summary, without its table of labels and the names of the tests that did not run:
    # those are counted by suite (the whole log has them).
    summary && /^Label Time Summary:/ { labels = 1; next }
    labels { if ($0 ~ /^ *$/) labels = 0; next }
    summary && /^The following tests did not run:/ { notrun = 1; next }
    notrun && /^[ \t]*[0-9]+ - / {
      n = $0; sub(/^[ \t]*[0-9]+ - /, "", n); why = n; sub(/.*\(/, "", why); sub(/\).*/, "", why)
      sub(/[ \t]+\([^()]*\)$/, "", n); sub(/\..*/, "", n); sub(/^.*\//, "", n)
      if (!(n in bysuite)) order[++suites] = n
      bysuite[n]++; skipped++; reasons[why]++; next
    }
    notrun { notrun = 0 }
    summary && /^ *$/ { next }
    # The time is among the step times at the end.
    summary && /^Total Test time/ { next }
    summary { print; next }
    # "99% tests passed, 1 tests failed out of 1107": said with its counts.
    /^[0-9]+% tests passed/ {
      if (tty == 1 && shown != -1) printf "\n"
      summary = 1; nfailed = $4 + 0; ntotal = $NF + 0
      printf "%d %s, %d passed, %d failed\n", ntotal, ntotal == 1 ? "test" : "tests",
             ntotal - nfailed, nfailed
      next
    }
    /^ *Start +[0-9]+: / { infail = 0; next }
    /^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / {
      infail = 0
      split($1, c, "/"); d = c[1] + 0; t = c[2] + 0
      bad = $0 ~ /\*\*\*(Failed|Timeout|Exception)|Not Run/
      if (bad) failed++
      name = $0; sub(/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: /, "", name); sub(/ .*/, "", name)
      if (known > 0) spent += (name in cost) ? cost[name] : total / known
      pct = t > 0 ? int(d * 100 / t) : 100
      # The clock is read only for a line that is printed.
      if (tty == 1 || int(pct / 10) > shown) {
        elapsed = now() - started
        # By the tests last durations when the cost file knows about as many tests as run,
        # else by their count.
        if (known > 0 && t >= 0.9 * known && t <= 1.1 * known && spent > 0) {
          frac = spent / total; if (frac > 1) frac = 1
          left = int(elapsed * (1 - frac) / frac)
        } else {
          left = d > 0 ? int(elapsed * (t - d) / d) : 0
        }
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
    END {
      if (skipped > 0) {
        kinds = ""
        for (w in reasons) kinds = kinds (kinds == "" ? "" : ", ") tolower(w)
        text = ""
        for (i = 1; i <= suites && i <= 6; i++)
          text = text (i > 1 ? ", " : "") order[i] " " bysuite[order[i]]
        if (suites > 6) text = text ", and " (suites - 6) " suites more"
        printf "%d %s did not run (%s; each says why in its output): %s\n", skipped,
               skipped == 1 ? "test" : "tests", kinds, text
      }
    }
  '
  rc=${PIPESTATUS[0]}
  set -e
  echo "   (ctest's whole output: $log)"
  return "$rc"
}
