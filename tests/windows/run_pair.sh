#!/usr/bin/env bash
# run_pair.sh WINE_RUN PROGRAM.exe GTEST_FILTER
#
# Runs two copies of one Windows test program at the same time, each through
# WINE_RUN (tools/wine-run.sh) and so each in a sandbox prefix of its own.
# They meet through marker files in a host directory (ORVA_PAIR_DIR) and know
# their side from ORVA_PAIR_ROLE. Passes when both pass.
set -uo pipefail
wine_run=${1:?} prog=${2:?} filter=${3:?}
dir=$(mktemp -d "${TMPDIR:-/tmp}/orva-pair.XXXXXX")
trap 'rm -rf "$dir"' EXIT
side() {
  ORVA_PAIR_DIR=$dir ORVA_PAIR_ROLE=$1 bash "$wine_run" "$prog" --gtest_filter="$filter" 2>&1 |
    sed "s/^/[$1] /"
  local status=${PIPESTATUS[0]}
  # The peer stops waiting for a side that has ended.
  : >"$dir/$1.exit"
  return "$status"
}
side a & a=$!
side b & b=$!
wait "$a"; sa=$?
wait "$b"; sb=$?
echo "side a: exit $sa, side b: exit $sb"
((sa == 0 && sb == 0))
