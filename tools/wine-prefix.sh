#!/usr/bin/env bash
# wine-prefix.sh DIR
#
# Makes DIR the template of the Windows sandbox installation: an initialized
# 64-bit wine prefix whose machine hive holds the installation's registry
# values and whose drive C: holds the installation and database directories
# they name. tools/wine-run.sh gives every test a copy of it, so a test may
# change its values, files and named objects freely.
#
# wineboot takes most of the time (about 7 s here, more on the first start
# of wine on a machine). A template whose stamp matches this script and the
# installed wine is kept as it is, so a second call costs nothing; calls at
# the same time wait for each other.
set -euo pipefail
dest=${1:?usage: wine-prefix.sh DIR}
dest=$(realpath -m "$dest")
here=$(cd "$(dirname "$0")" && pwd)

wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[[ -x $wine ]] || { echo "wine-prefix.sh: $wine is missing (tools/install_deps.sh installs wine64)" >&2; exit 1; }

# One maker at a time: the others wait and then find the template made.
mkdir -p "$(dirname "$dest")"
exec 9>"$dest.lock"
flock 9

stamp="$(sha256sum "$here/wine-prefix.sh" | cut -d' ' -f1) $("$wine" --version)"
if [[ -f $dest/.orva-template && $(cat "$dest/.orva-template") == "$stamp" ]]; then
  exit 0
fi

work="$dest.new.$$"
rm -rf "$work"
trap 'TMPDIR=$work/.tmp WINEPREFIX=$work "$wineserver" -k 2>/dev/null || true; rm -rf "$work" "$work.log"' EXIT

# The server's socket directory goes where TMPDIR says and is named in the
# prefix's file "wineserver": keep it inside the work directory, and drop it
# from the template (every run makes its own).
mkdir -p "$work/.tmp"
export TMPDIR=$work/.tmp
export WINEPREFIX=$work WINEDEBUG=-all WINEARCH=win64
# No display, no desktop menus, and no offer to install the browser and .NET
# engines: the sandbox runs console programs only.
unset DISPLAY WAYLAND_DISPLAY
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
# wineboot has been seen to fail at once, without a word, on a loaded
# machine, and to succeed when started again: up to three tries, each on a
# fresh directory.
for try in 1 2 3; do
  rc=0
  "$wine" wineboot -i </dev/null >"$work.log" 2>&1 || rc=$?
  ((rc == 0)) && break
  echo "wine-prefix.sh: wineboot failed (try $try, exit status $rc):" >&2
  cat "$work.log" >&2
  TMPDIR=$work/.tmp WINEPREFIX=$work "$wineserver" -k 2>/dev/null || true
  TMPDIR=$work/.tmp WINEPREFIX=$work "$wineserver" -w 2>/dev/null || true
  rm -rf "$work"
  mkdir -p "$work/.tmp"
  ((try == 3)) && exit 1
  sleep 2
done
rm -f "$work.log"

# The installation's machine-hive values and the directories they name. The
# command's paths all come from here; each subsystem 0 to 9 has its own keys.
top='HKEY_LOCAL_MACHINE\SOFTWARE\Brenfold\Corvex\CurrentVersion'
drive="$work/drive_c"
reg="$drive/orva-sandbox.reg"
q() { printf '"%s"' "${1//\\/\\\\}"; }   # a .reg string: backslashes doubled
{
  echo 'REGEDIT4'
  echo
  echo "[$top]"
  echo "\"JM PathName\"=$(q 'C:\Brenfold')"
  echo "\"JM FullPathName\"=$(q 'C:\Brenfold\QKTRorva')"
  echo "\"Common PathName\"=$(q 'C:\Brenfold\Corvex.CMN')"
  echo "\"DM PathName\"=$(q 'C:\Brenfold')"
  echo '"JM Type"=dword:00000004'
  echo '"JM Language"="ENGLISH"'
  echo '"CODE"="UTF-8"'
  echo
  echo "[$top\\zqjobssv]"
  echo "\"DBPATH\"=$(q 'C:\Brenfold\Corvex.JM\JOBDB')"
  echo "\"CALDBPATH\"=$(q 'C:\Brenfold\Corvex.JM\caldb')"
  echo
  echo "[$top\\zqummgr\\Service\\Parameters]"
  echo "\"UtyOutPath\"=$(q 'C:\Brenfold\Corvex.JM\uty')"
  for sys in 1 2 3 4 5 6 7 8 9; do
    echo
    echo "[$top\\zqjobssv$sys]"
    echo "\"DBPATH\"=$(q "C:\\Brenfold\\Corvex.JM\\JOBDB$sys")"
  done
  for sys in 0 1 2 3 4 5 6 7 8 9; do
    echo
    echo "[$top\\zqorvasv$sys]"
    echo "\"orvaDBPATH\"=$(q "C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB$sys")"
  done
} >"$reg"
"$wine" reg import 'C:\orva-sandbox.reg' </dev/null >/dev/null
rm -f "$reg"

mkdir -p "$drive/Brenfold/Corvex.JM/JOBDB" "$drive/Brenfold/Corvex.JM/caldb" \
         "$drive/Brenfold/Corvex.JM/uty" "$drive/Brenfold/Corvex.JM/zqjmsrv/etc" \
         "$drive/Brenfold/Corvex.CMN" "$drive/Brenfold/Corvex.DM" \
         "$drive/Brenfold/QKTRorva/zqorvasv/log"
for sys in 1 2 3 4 5 6 7 8 9; do mkdir -p "$drive/Brenfold/Corvex.JM/JOBDB$sys"; done
for sys in 0 1 2 3 4 5 6 7 8 9; do
  mkdir -p "$drive/Brenfold/QKTRorva/zqorvasv/orvaDB$sys/log" "$drive/Brenfold/QKTRorva/zqorvasv/orvaDB$sys/etc"
done

# The server writes the hive to system.reg when it ends: wait for that, then
# check that the values are really there before the template is offered.
"$wineserver" -w
grep -q 'Brenfold\\\\Corvex\\\\CurrentVersion\\\\zqorvasv9' "$work/system.reg" ||
  { echo "wine-prefix.sh: the registry values did not reach $work/system.reg" >&2; exit 1; }

rm -rf "$work/.tmp" "$work/wineserver"
echo "$stamp" >"$work/.orva-template"
rm -rf "$dest"
mv "$work" "$dest"
trap - EXIT
