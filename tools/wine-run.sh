#!/usr/bin/env bash
# wine-run.sh PROGRAM.exe [ARG...]
#
# Runs one Windows program of the cross build under 64-bit wine in a sandbox
# installation of its own, and exits with the program's status. This is the
# cross build's CMAKE_CROSSCOMPILING_EMULATOR: CTest runs every Windows test
# through it.
#
# The sandbox is a copy of the template prefix that tools/wine-prefix.sh makes
# ($ORVA_WINE_TEMPLATE, made there if it is not yet; without it, a template
# is made for this one run, which takes a wineboot). Each run gets its own copy, and so its own wineserver:
# its own registry, its own named objects (mappings, pipes, events) and its
# own drive C:. Runs in parallel share nothing, and what a test changes never
# reaches the template or the next test.
#
# The DLLs and programs of the wine installation inside the prefix (about
# 700 MB, mapped read-only by the loader and never written) are hard links to
# the template's; everything else (the hive files, the users' and the
# installation's directories, the ini files) is a private copy.
#
# Environment:
#   ORVA_WINE_TEMPLATE  the template prefix (made by tools/wine-prefix.sh)
#   ORVA_WINEDEBUG      wine debug channels for this run (default: -all)
#   ORVA_WINE_KEEP=1    keep the run's prefix and print where it is
set -euo pipefail
prog=${1:?usage: wine-run.sh PROGRAM.exe [ARG...]}
shift
here=$(cd "$(dirname "$0")" && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

run_dir=$(mktemp -d "${TMPDIR:-/tmp}/orva-wine.XXXXXX")
pfx=$run_dir/prefix
cleanup() {
  # Every process of this prefix (the program, and the services wine starts
  # beside it) goes, and the server has ended before its files are removed.
  TMPDIR=$run_dir/tmp WINEPREFIX=$pfx "$wineserver" -k 2>/dev/null || true
  TMPDIR=$run_dir/tmp WINEPREFIX=$pfx "$wineserver" -w 2>/dev/null || true
  if [[ ${ORVA_WINE_KEEP:-} == 1 ]]; then
    echo "wine-run.sh: prefix kept in $pfx" >&2
  else
    rm -rf "$run_dir"
  fi
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Made when missing or out of date (the first run of a build tree, as when a
# program is run at build time); at once when it is ready.
template=${ORVA_WINE_TEMPLATE:-$run_dir/template}
bash "$here/wine-prefix.sh" "$template"
[[ -f $template/.orva-template ]] ||
  { echo "wine-run.sh: $template is not a template prefix (tools/wine-prefix.sh makes one)" >&2; exit 1; }

# Hard links first, then a private copy of everything that is not a binary of
# the wine installation.
cp -al "$template" "$pfx"
find "$pfx" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
                       -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
                       -o -iname '*.tlb' -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.msstyles' \
                       -o -iname '*.ttf' -o -iname '*.fon' -o -iname '*.com' -o -iname '*.vxd' \) \
     -print0 |
  while IFS= read -r -d '' f; do
    cp -p "$f" "$f.orva-copy" && mv -f "$f.orva-copy" "$f"
  done

# The server's socket directory: this wine creates it in TMPDIR and records
# its name in the prefix's file "wineserver". The run's own, inside the run's
# directory, so that it goes with the copy.
rm -f "$pfx/wineserver"
mkdir "$run_dir/tmp"
export TMPDIR=$run_dir/tmp
export WINEPREFIX=$pfx WINEARCH=win64
export WINEDEBUG=${ORVA_WINEDEBUG:--all}
# winedbg is off: a program that crashes would otherwise be caught by the
# debugger, which prints its dump and lets the program end with status 0.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d;winedbg.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
status=0
# Standard error goes to a file first, and is passed on when the program has
# ended (a file, not a pipe: a process of the prefix that outlives the
# program must not hold the run open). Without the debugger a crash ends the
# program with a nonzero status, which may be one the program means (5
# here): with wine's "Unhandled ..." report it becomes 134. A report with
# status 0 comes from a thread that crashed after the program's main thread
# had ended it with that status (seen once under load, in a test program
# that starts no thread, after all its tests had passed): it is told, and
# the status kept.
"$wine" "$prog" "$@" </dev/null 2>"$run_dir/stderr" || status=$?
cat "$run_dir/stderr" >&2
if grep -q '^wine: Unhandled ' "$run_dir/stderr" 2>/dev/null; then
  if ((status != 0)); then
    echo "wine-run.sh: $prog crashed (exit status $status); failing the run" >&2
    status=134
  else
    echo "wine-run.sh: $prog had ended with status 0 when a thread of it crashed" >&2
  fi
fi
exit $status
