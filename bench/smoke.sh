#!/usr/bin/env bash
# Smoke run of a benchmark under CTest: runs COMMAND, passes when it exits 0
# and its output has a line matching each PATTERN (extended regular
# expressions). The figures themselves are not judged.
#
#   smoke.sh PATTERN... -- COMMAND ARGS...
set -uo pipefail
patterns=()
while [[ $# -gt 0 && $1 != -- ]]; do patterns+=("$1"); shift; done
[[ $# -gt 1 ]] || { echo "usage: smoke.sh PATTERN... -- COMMAND ARGS..." >&2; exit 2; }
shift
out=$("$@" 2>&1)
rc=$?
printf '%s\n' "$out"
[[ $rc -eq 0 ]] || { echo "smoke.sh: exit status $rc" >&2; exit 1; }
for p in "${patterns[@]}"; do
  grep -Eq -- "$p" <<<"$out" || { echo "smoke.sh: no line matches: $p" >&2; exit 1; }
done
