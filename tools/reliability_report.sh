#!/usr/bin/env bash
# Reliability figures of the current tree, measured now, within a time budget:
#
#   fault injection   the test cases that make a system call fail (their body
#                     replaces a member of the orva_sys table, or injects with
#                     strace), run under CTest: cases, passed, failed
#   hostile trees     the test cases labelled "hostile", named *Hostile*, or of the
#                     link, swap, name-byte, settings-place and forged-line groups
#                     (links, swapped directories, canary trees), run: cases,
#                     passed, failed
#   kill sweep        tools/kill_sweep.sh over evenly spread kill points and a
#                     few random kill times: points, outcome classes
#   fuzzing           fuzz/run.sh: executions and distinct findings per target
#
#   bash tools/reliability_report.sh [BUDGET_SECONDS]    (default 600, at least 120)
#   BUILD_DIR=...  the normal build to use (default build/, built here)
#
# About a tenth of the budget goes to the tests, four tenths to the sweep and
# the rest to fuzzing (all targets at once). Prints the figures; the exit
# status is 0 when the report could be made, whatever the figures say.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
budget=${1:-600}
[[ $budget =~ ^[0-9]+$ ]] && ((budget >= 120)) || { echo "reliability_report.sh: BUDGET_SECONDS must be a number >= 120" >&2; exit 2; }
build=${BUILD_DIR:-$top/build}
jobs=${JOBS:-8}
sweep_secs=$((budget * 4 / 10))
fuzz_secs=$((budget * 5 / 10))
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-report.XXXXXX")
trap 'rm -rf "$work"' EXIT
started=$SECONDS

echo "== building $build"
cmake -S "$top" -B "$build" -G Ninja >/dev/null && cmake --build "$build" -j "$jobs" >/dev/null ||
  { echo "reliability_report.sh: the build failed" >&2; exit 2; }

# ---- test cases that inject faults: GoogleTest cases whose body replaces an
# orva_sys member or uses strace injection (a static look at the sources; a
# case that injects through a helper defined elsewhere is not seen).
fault_cases() {
  find "$top/tests" -name '*.cpp' -print0 | xargs -0 awk '
    function flush() { if (name != "" && hit) print name; hit = 0 }
    FNR == 1 { flush(); name = "" }
    /^(TEST|TEST_F|TEST_P)\(/ {
      flush()
      line = $0; sub(/^[A-Z_]+\(/, "", line); split(line, a, /[ ,)]+/)
      name = a[1] "." a[2]
    }
    name != "" && (/orva_sys\.[a-z_]+ *=/ || /inject=/) { hit = 1 }
    END { flush() }'
}
# The CTest names of the given cases (a parameterised case has a prefix and
# a parameter suffix).
ctest_names_of() {
  ctest --test-dir "$build" -N 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p' >"$work/all"
  awk 'NR == FNR { want[$0] = 1; next }
       { n = $0; sub(/^[^\/]*\//, "", n); sub(/\/[^\/]*$/, "", n)
         if (($0 in want) || (n in want)) print }' "$1" "$work/all"
}
# Runs the CTest cases named in file $1 and prints "cases passed failed".
run_cases() {
  local list=$1 n
  n=$(wc -l <"$list")
  if ((n == 0)); then echo "0 0 0"; return; fi
  local regex
  regex=$(sed 's/[][\.*^$+?(){}|/]/\\&/g; s/^/^/; s/$/$/' "$list" | paste -sd'|')
  ctest --test-dir "$build" -j "$jobs" -R "$regex" --timeout 300 >"$work/ctest.out" 2>&1
  local failed
  failed=$(sed -n 's/.*tests passed, \([0-9]*\) tests failed out of.*/\1/p' "$work/ctest.out" | tail -n1)
  echo "$n $((n - ${failed:-0})) ${failed:-0}"
}

echo "== fault injection and hostile tree cases"
fault_cases | sort -u >"$work/fault_src"
ctest_names_of "$work/fault_src" >"$work/fault"
read -r f_n f_pass f_fail < <(run_cases "$work/fault")
f_files=$(sed 's/\..*//' "$work/fault_src" | sort -u | wc -l)
{ ctest --test-dir "$build" -N -L hostile 2>/dev/null | sed -n 's/^ *Test *#[0-9]*: \([^ ]*\).*/\1/p'
  grep -i 'hostile' "$work/all"
  # The cases that plant links, swap directories, hide bytes in names, feed
  # FIFOs and devices as settings or forge trace lines.
  grep -E '^(Removal|SafePath|E2EKilled|CodeSets/E2EHiddenSlash|Places/E2ESettingsPlace)\.|Link|Swapped|NoFollow|LeadByte|ControlCharacters|Forge|NotARegularFile|OnlyRegularFiles|Crlf' "$work/all"
} | sort -u >"$work/hostile"
read -r h_n h_pass h_fail < <(run_cases "$work/hostile")

echo "== kill sweep (about ${sweep_secs} s)"
# A point costs about half a second of one job, a wedged one DELTIME more.
points=$((sweep_secs * 4 / 2))
((points < 10)) && points=10
bash "$top/tools/kill_sweep.sh" --build "$build" --max-points "$points" --jobs 4 --quiet >"$work/sweep.out" 2>&1
bash "$top/tools/kill_sweep.sh" --build "$build" --random $((points / 8 + 4)) --seed 1 --jobs 4 --quiet \
  >"$work/sweep_random.out" 2>&1

echo "== fuzzing (${fuzz_secs} s per target, all at once)"
BUILD_DIR=${FUZZ_BUILD_DIR:-$top/build-fuzz} bash "$top/fuzz/run.sh" "$fuzz_secs" >"$work/fuzz.out" 2>&1
fuzz_rc=$?

section() { sed -n "/^outcome/,\$p" "$1" | sed 's/^/    /'; }
echo
echo "================ reliability report ($(git -C "$top" rev-parse --short HEAD 2>/dev/null), $(date -u '+%F %H:%M UTC'))"
echo "fault injection: $f_n test cases from $f_files suites run, $f_pass passed, $f_fail failed"
echo "hostile trees:   $h_n test cases run, $h_pass passed, $h_fail failed"
echo "kill sweep, kill points at system calls: $(sed -n 's/^sweeping //p' "$work/sweep.out")"
section "$work/sweep.out"
echo "kill sweep, random kill times: $(sed -n 's/^random mode: //p' "$work/sweep_random.out")"
section "$work/sweep_random.out"
if ((fuzz_rc == 2)); then
  echo "fuzzing: the fuzz build failed"; tail -n 5 "$work/fuzz.out" | sed 's/^/    /'
else
  echo "fuzzing: ${fuzz_secs} s per target"
  sed -n '/^target/,/^total/p' "$work/fuzz.out" | sed 's/^/    /'
fi
echo "report took $((SECONDS - started)) s"
