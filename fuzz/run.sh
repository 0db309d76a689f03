#!/usr/bin/env bash
# Builds the fuzz build (clang, libFuzzer, ASan and UBSan) and runs every fuzz
# target for a set time, all targets at once, each from a copy of its seeds.
# A target that finds something is restarted from its grown corpus until its
# time is up, so one finding does not end its run. Prints, per target, the
# executions and the findings (distinct ones by their first report line and
# the first frame in the project's sources); the inputs are kept under
# BUILD_DIR/findings/<target>/.
#
#   bash fuzz/run.sh [SECONDS_PER_TARGET]     (default 60)
#   BUILD_DIR=... bash fuzz/run.sh             (default build-fuzz)
#   TARGETS="net grp" bash fuzz/run.sh 30      (a subset)
# Exit status 0 when nothing was found, 1 otherwise, 2 when the build failed.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
build=${BUILD_DIR:-$top/build-fuzz}
targets=${TARGETS:-net grp profile settings names project_name cmdline}
[[ $secs =~ ^[0-9]+$ ]] && ((secs > 0)) || { echo "run.sh: SECONDS must be a positive number" >&2; exit 2; }

if ! { CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DORVA_FUZZ=ON -DORVA_BUILD_TESTS=OFF \
         -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
       cmake --build "$build" -j "${JOBS:-8}" --target orva_fuzz_all >/dev/null; }; then
  echo "run.sh: the fuzz build failed" >&2
  exit 2
fi

rm -rf "$build/findings"
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One line per finding: what was reported and where, without addresses and
# process ids, so that the same fault found twice counts once.
signature() {
  local log=$1 head frame
  head=$(grep -m1 -E 'check failed|ERROR: (Address|Leak)Sanitizer|runtime error:|ERROR: libFuzzer|SUMMARY: libFuzzer: (timeout|out-of-memory)' "$log" |
         sed -E 's/0x[0-9a-f]+//g; s/==[0-9]+==//g; s/ \(pid [0-9]+\)//; s/[[:space:]]+/ /g')
  frame=$(grep -E '^ +#[0-9]+ .* in .*'"$top"'/(src|fuzz)/' "$log" | grep -v fuzz_support | head -n1 |
          sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in //; s/ \(BuildId.*//')
  echo "${head:-unknown} @ ${frame:-?}"
}

fuzz_one() {
  local t=$1 bin=$build/fuzz/fuzz_$t dir=$work/$t
  local found=$build/findings/$t
  mkdir -p "$dir/corpus" "$dir/tmp" "$found"
  cp "$top/fuzz/corpus/$t/"* "$dir/corpus/" 2>/dev/null
  local end=$((SECONDS + secs)) execs=0 runs=0 n dict=()
  [[ -f $top/fuzz/dict/$t.dict ]] && dict=(-dict="$top/fuzz/dict/$t.dict")
  : >"$dir/signatures"
  while ((SECONDS < end)); do
    runs=$((runs + 1))
    # TMPDIR: the scratch installation of a target that died goes with $work.
    (cd "$dir" && TMPDIR=$dir/tmp "$bin" "${dict[@]}" -max_total_time=$((end - SECONDS)) -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$found/" "$dir/corpus" >"$dir/log.$runs" 2>&1)
    local rc=$?
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log.$runs" | tail -n1)
    execs=$((execs + ${n:-0}))
    if ((rc != 0)); then
      signature "$dir/log.$runs" >>"$dir/signatures"
      cp "$dir/log.$runs" "$found/log.$runs"
      # A target that dies at once (say, on its seeds) would spin here.
      ((${n:-0} == 0)) && break
    fi
  done
  printf '%s\t%s\t%s\t%s\n' "$t" "$execs" "$(wc -l <"$dir/signatures")" "$(sort -u "$dir/signatures" | wc -l)" >"$dir/result"
}

for t in $targets; do
  [[ -x $build/fuzz/fuzz_$t ]] || { echo "run.sh: no target fuzz_$t" >&2; exit 2; }
  fuzz_one "$t" &
done
wait

total_execs=0 total_distinct=0
printf '%-14s %14s %9s %9s\n' target executions findings distinct
for t in $targets; do
  IFS=$'\t' read -r _ execs hits distinct <"$work/$t/result"
  printf '%-14s %14s %9s %9s\n' "$t" "$execs" "$hits" "$distinct"
  total_execs=$((total_execs + execs))
  total_distinct=$((total_distinct + distinct))
  sort -u "$work/$t/signatures" | sed 's/^/    finding: /'
done
printf '%-14s %14s %9s %9s\n' total "$total_execs" "" "$total_distinct"
echo "seconds per target: $secs; inputs of the findings: $build/findings/"
((total_distinct == 0))
