#!/usr/bin/env bash
# test_wine_run.sh WINE_RUN TEMPLATE PROBE.exe
#
# What tools/wine-run.sh promises each test: the program's exit status, no
# process of the test's prefix left behind (not even a detached one, nor the
# wineserver), the copy removed, and the template untouched by what a test
# changes in its copy.
set -uo pipefail
wine_run=${1:?} template=${2:?} probe=${3:?}
fails=0
fail() { echo "FAIL: $*"; fails=$((fails + 1)); }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export ORVA_WINE_TEMPLATE=$template

# Every process whose environment names the prefix (wine passes WINEPREFIX to
# the server and to every process it starts). Zombies have no environment.
prefix_processes() {
  local p
  for p in /proc/[0-9]*; do
    tr '\0' '\n' 2>/dev/null <"$p/environ" | grep -qxF "WINEPREFIX=$1" && echo "${p#/proc/}"
  done
}

# Size and modification time of every file (the wine DLLs of a copy are hard
# links to the template's: a write through one would show here), and the
# contents of the files that are not those DLLs (the hives, the ini files).
fingerprint() {
  (cd "$template" &&
    find . -type f -printf '%p %s %T@\n' | sort &&
    find . -type f -size -4M ! -iname '*.dll' ! -iname '*.exe' -print0 | sort -z | xargs -0 sha256sum) |
    sha256sum
}
before=$(fingerprint)

for status in 0 7; do
  TMPDIR=$tmp bash "$wine_run" "$probe" --child exit "$status"
  got=$?
  ((got == status)) || fail "exit status $got, expected $status"
done
[[ -z $(ls -A "$tmp") ]] || fail "the run left $(ls -A "$tmp") in its temporary directory"

# A program that crashes fails the run, whatever status wine gives it.
out=$(TMPDIR=$tmp bash "$wine_run" "$probe" --child crash 2>&1)
got=$?
((got == 134)) || fail "crash: exit status $got, expected 134: $out"

# A detached process outlives the program: the runner must end it.
out=$(ORVA_WINE_KEEP=1 TMPDIR=$tmp bash "$wine_run" "$probe" --child linger 2>&1)
got=$?
((got == 0)) || fail "linger: exit status $got: $out"
pfx=$(sed -n 's/^wine-run.sh: prefix kept in //p' <<<"$out")
if [[ -z $pfx || ! -d $pfx ]]; then
  fail "no kept prefix reported: $out"
else
  left=$(prefix_processes "$pfx")
  [[ -z $left ]] || fail "processes of the prefix still run: $(for p in $left; do tr '\0' ' ' <"/proc/$p/cmdline"; echo; done)"
fi

# A run that changes its registry and a file of its drive leaves the template
# as it was.
TMPDIR=$tmp bash "$wine_run" "$probe" --child change || fail "change: exit status $?"
[[ $(fingerprint) == "$before" ]] || fail "the template changed"

((fails == 0)) && echo "wine-run.sh: all checks passed"
((fails == 0))
