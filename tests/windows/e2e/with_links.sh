#!/bin/bash
# Runs a case of the Windows end-to-end program with database directories
# on the host that hold symbolic links, which wine lists as reparse points
# (Win32 cannot make links under wine). ORVA_LINK_DIR names the directory
# to the program as a Windows path on drive Z:; it is removed afterwards.
#
#   with_links.sh WINE_RUN PROGRAM GTEST_FILTER
set -eu
run=$1 exe=$2 filter=$3
dir=$(mktemp -d /tmp/orva-e2e-links.XXXXXX)
trap 'rm -rf "$dir"' EXIT
# outside/: what no deletion may touch.
mkdir -p "$dir/outside"
echo keep >"$dir/outside/keep.txt"
# db5/: the project's spool directory is a link that leads outside.
mkdir -p "$dir/db5/net.spool"
ln -s "$dir/outside" "$dir/db5/net.spool/P1"
# db6/: an installation directory itself is a link.
mkdir -p "$dir/db6"
ln -s "$dir/outside" "$dir/db6/jobschprm"
export ORVA_LINK_DIR="Z:${dir//\//\\}"
"$run" "$exe" --gtest_filter="$filter"
