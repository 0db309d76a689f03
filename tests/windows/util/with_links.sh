#!/bin/bash
# Runs cases of a test program with a host directory that holds symbolic
# links, which wine lists as reparse points (Win32 cannot make links under
# wine). The directory is named to the program by ORVA_LINK_DIR, a Windows
# path on drive Z:, and removed afterwards.
#
#   with_links.sh WINE_RUN PROGRAM GTEST_FILTER
set -eu
run=$1 exe=$2 filter=$3
dir=$(mktemp -d /tmp/orva-links.XXXXXX)
trap 'rm -rf "$dir"' EXIT
# tree/: what del_directory removes; dirlink leads out of it to outside/.
mkdir -p "$dir/outside" "$dir/tree/sub" "$dir/walk/real/below"
echo keep >"$dir/outside/keep.txt"
echo x >"$dir/tree/sub/f.txt"
echo x >"$dir/tree/top.txt"
ln -s "$dir/outside" "$dir/tree/dirlink"
# walk/: a plain directory and a link to it.
ln -s "$dir/walk/real" "$dir/walk/jump"
export ORVA_LINK_DIR="Z:${dir//\//\\}"
"$run" "$exe" --gtest_filter="$filter"
