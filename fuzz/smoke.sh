#!/usr/bin/env bash
# smoke.sh FUZZER CORPUS RUNS: a short libFuzzer run from the committed seeds
# (read only: new inputs go to a scratch directory, removed afterwards).
# Fails when the fuzzer reports a finding.
set -euo pipefail
fuzzer=$(realpath "$1") corpus=$(realpath "$2") runs=$3
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orva-fuzz-smoke.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/new"
cd "$scratch"
exec_rc=0
dict=()
name=$(basename "$fuzzer")
[[ -f $(dirname "$0")/dict/${name#fuzz_}.dict ]] && dict=(-dict="$(cd "$(dirname "$0")" && pwd)/dict/${name#fuzz_}.dict")
TMPDIR=$scratch "$fuzzer" "${dict[@]}" -runs="$runs" -seed=1 -print_final_stats=1 -artifact_prefix="$scratch/" \
  "$scratch/new" "$corpus" 2>"$scratch/log" || exec_rc=$?
grep -E '^(stat::number_of_executed_units|INFO: seed corpus|==[0-9]+==ERROR|SUMMARY)' "$scratch/log" || true
if ((exec_rc != 0)); then
  tail -n 60 "$scratch/log"
  for f in "$scratch"/crash-* "$scratch"/leak-* "$scratch"/timeout-* "$scratch"/oom-*; do
    [[ -e $f ]] && { echo "input $f:"; od -An -c "$f" | head -20; }
  done
  exit 1
fi
