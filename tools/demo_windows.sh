#!/usr/bin/env bash
# The main job of tools/demo.sh, shown again with the Windows build under
# wine: cross-builds orvaSchDelete.exe, the companion, the Windows daemon
# stand-in and the stand-in libraries, makes a Windows sandbox installation
# (a wine prefix with the installation's registry values and directories,
# tools/wine-prefix.sh), writes sample projects with orva-project.exe,
# starts the daemon stand-in (the named file mapping and the two named
# pipes) and deletes projects by name and by date. After each run it shows
# the command line, what the command printed and returned, which files went,
# the new trace lines, the access-control targets and the audit records.
# The prefix, its wineserver and every process in it are removed when it
# ends, also on failure.
#
#   bash tools/demo_windows.sh            (on Debian 12; installs what is missing)
#   BUILD_DIR=... bash tools/demo_windows.sh   to use another build directory
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-windows}
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

if [[ -t 1 ]]; then
  bold() { printf '\n\033[1m%s\033[0m\n' "$*"; }
  step() { printf '\n\033[1;34m== %s ==\033[0m\n' "$*"; }
else
  bold() { printf '\n%s\n' "$*"; }
  step() { printf '\n== %s ==\n' "$*"; }
fi
indent() { sed 's/^/    /'; }
# A host path as the prefix sees it (drive Z: is the host's root).
winpath() { local p=$1; printf 'Z:%s' "${p//\//\\}"; }

# ---------------------------------------------------------------- build
step "Installing what is missing and cross-building (in ${build#$top/})"
bash "$top/tools/install_deps.sh"
cmake -S "$top" -B "$build" --preset windows >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvaSchDelete orvaSchDelCheck orva-daemon-standin \
  orva-project-windows orva_win_standin_acl orva_win_standin_audit orva_win_standin_sec | tail -n 1

cmd=$build/src/command/orvaSchDelete.exe
check=$build/src/companion/orvaSchDelCheck.exe
standin=$build/standins/orva-daemon-standin.exe
project_tool=$build/tools/orva-project.exe
libs=$build/standins/windows

# ---------------------------------------------------------------- sandbox
root=$(mktemp -d /tmp/orva-demo-windows.XXXXXX)
pfx=$root/prefix
daemon_pid=
cleanup() {
  local rc=$?
  set +e
  # The daemon, the services wine started beside it and the server itself.
  TMPDIR=$root/tmp WINEPREFIX=$pfx "$wineserver" -k 2>/dev/null
  TMPDIR=$root/tmp WINEPREFIX=$pfx "$wineserver" -w 2>/dev/null
  [[ -n $daemon_pid ]] && wait "$daemon_pid" 2>/dev/null
  rm -rf "$root"
  if ((rc == 0)); then
    step "Done: the daemon is stopped and the sandbox $root is removed"
  else
    echo "demo_windows.sh: failed (status $rc); the sandbox $root is removed" >&2
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step "A Windows sandbox installation: the wine prefix $pfx"
template=$build/wine-template
bash "$top/tools/wine-prefix.sh" "$template"
# As tools/wine-run.sh copies it: hard links for the binaries of the wine
# installation, a private copy of everything else.
cp -al "$template" "$pfx"
find "$pfx" -type f ! \( -iname '*.dll' -o -iname '*.exe' -o -iname '*.drv' -o -iname '*.sys' \
                       -o -iname '*.nls' -o -iname '*.ocx' -o -iname '*.acm' -o -iname '*.cpl' \
                       -o -iname '*.tlb' -o -iname '*.ax' -o -iname '*.ds' -o -iname '*.msstyles' \
                       -o -iname '*.ttf' -o -iname '*.fon' -o -iname '*.com' -o -iname '*.vxd' \) \
     -print0 |
  while IFS= read -r -d '' f; do
    cp -p "$f" "$f.orva-copy" && mv -f "$f.orva-copy" "$f"
  done
rm -f "$pfx/wineserver"
mkdir "$root/tmp"
export TMPDIR=$root/tmp WINEPREFIX=$pfx WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
# The stand-in libraries are found through the system's library search, and
# record their calls where the demo reads them.
export WINEPATH="$(winpath "$libs/acl");$(winpath "$libs/audit");$(winpath "$libs/sec")"
export ORVA_STANDIN_ACL_LOG=$(winpath "$root/acl-calls.log")
export ORVA_STANDIN_AUDIT_LOG=$(winpath "$root/audit-records.log")
export ORVA_STANDIN_SEC_LOG=$(winpath "$root/sec-calls.log")
drive=$pfx/drive_c
db=$drive/Brenfold/Corvex.JM/JOBDB
comp=$drive/Brenfold/QKTRorva/zqorvasv
trace=$comp/orvaDB0/log/orvaSchDelete.log
ini=$comp/orvaDB0/etc/orvamanager.ini
mkdir -p "$comp/log"
printf '[SCHEDULE]\r\nDELTIME=20\r\n' >"$ini"
echo "database directory : C:\\Brenfold\\Corvex.JM\\JOBDB"
echo "trace of subsystem 0: C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB0\\log\\orvaSchDelete.log"
echo "deletion time-out   : DELTIME=20 in C:\\Brenfold\\QKTRorva\\zqorvasv\\orvaDB0\\etc\\orvamanager.ini"

step "Sample projects (written with orva-project.exe)"
cat >"$root/projects.txt" <<'EOF'
# A project that can go: two groups of job nets and a job net of its own.
project SALES
group MONTHLY status=0 nets=Close,REPORT
group WEEKLY status=3 nets=BACKUP
net Close status=0 group=MONTHLY jobs=2
net REPORT status=0 group=MONTHLY jobs=1
net BACKUP status=3 group=WEEKLY jobs=3
net AdHoc status=3 jobs=1
# A project whose job net is running right now: it must be refused.
project PAYROLL
net RUN status=4 execute=1 jobs=2
# Schedule information generated for 12 June, and a decoy for 13 June.
project DAILY1+0612
group G1 status=0 nets=N1
net N1 status=0 group=G1 jobs=1
project DAILY2+0612
net N1 status=15 jobs=2
project DAILY1+0613
net N1 status=3
EOF
grep -v '^#' "$root/projects.txt" | indent
"$wine" "$project_tool" "$(winpath "$root/projects.txt")" >/dev/null </dev/null
# Another tool wrote this one's project file in upper case.
mv "$db/DAILY2+0612.jsp" "$db/DAILY2+0612.JSP"
echo "(DAILY2+0612's project file is spelled DAILY2+0612.JSP)"

start_daemon() {
  rm -f "$root/daemon.ready"
  "$wine" "$standin" --ready-file "$(winpath "$root/daemon.ready")" \
    --log "$(winpath "$root/daemon-requests.log")" "$@" \
    >"$root/daemon.out" 2>"$root/daemon.err" </dev/null &
  daemon_pid=$!
  for _ in $(seq 1 1000); do
    [[ -e $root/daemon.ready ]] && break
    kill -0 "$daemon_pid" 2>/dev/null || { cat "$root/daemon.err" >&2; exit 1; }
    sleep 0.02
  done
  [[ -e $root/daemon.ready ]] || { echo "the daemon stand-in did not get ready" >&2; exit 1; }
  echo "daemon stand-in running${*:+ with $*}: mapping Global\\V8OZE_SHM_MNSRV, pipes \\\\.\\pipe\\V8OZE_MSG_GRSRV and V8OZE_MSG_USSRV"
}
stop_daemon() {
  kill -TERM "$daemon_pid" 2>/dev/null || true
  wait "$daemon_pid" 2>/dev/null || true
  daemon_pid=
}

step "Starting the scheduler daemon stand-in"
start_daemon

files_now() { (cd "$db" && find . -mindepth 1 \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort); }
tops_only() { awk '{ for (d in seen) if (index($0, d) == 1) next; print; if ($0 ~ /\/$/) seen[$0] = 1 }'; }
lines_of() { [[ -f $1 ]] && wc -l <"$1" || echo 0; }

# Runs orvaSchDelete.exe with the given arguments and shows what it did.
run_demo() {
  local title=$1; shift
  step "$title"
  local before trace_n audit_n acl_n req_n
  before=$(files_now)
  trace_n=$(lines_of "$trace")
  audit_n=$(lines_of "$root/audit-records.log")
  acl_n=$(lines_of "$root/acl-calls.log")
  req_n=$(lines_of "$root/daemon-requests.log")

  bold "C:\\> orvaSchDelete $*"
  local rc=0
  "$wine" "$cmd" "$@" >"$root/out" 2>"$root/err" </dev/null || rc=$?
  echo "standard output:"; [[ -s $root/out ]] && tr -d '\r' <"$root/out" | indent || echo "    (nothing)"
  echo "standard error:";  [[ -s $root/err ]] && tr -d '\r' <"$root/err" | indent || echo "    (nothing)"
  echo "exit status: $rc"

  bold "Files"
  local gone
  gone=$(comm -23 <(echo "$before") <(files_now) | tops_only)
  if [[ -n $gone ]]; then
    echo "gone (a directory with all it held):"
    echo "$gone" | paste -sd' ' | fold -s -w 96 | indent
  else
    echo "gone: none"
  fi
  echo "the database directory now holds:"
  (cd "$db" && ls -1p | { grep -v '/$' || true; } | paste -sd' ' | fold -s -w 96) | indent

  bold "Requests the daemons served"
  if [[ $(lines_of "$root/daemon-requests.log") -gt $req_n ]]; then
    tail -n +"$((req_n + 1))" "$root/daemon-requests.log" | indent
  else
    echo "    (none)"
  fi

  bold "New trace lines"
  tail -n +"$((trace_n + 1))" "$trace" | tr -d '\r' | cut -d, -f4- | indent

  bold "Access-control targets deleted"
  if [[ $(lines_of "$root/acl-calls.log") -gt $acl_n ]]; then
    tail -n +"$((acl_n + 1))" "$root/acl-calls.log" | tr -d '\r' | cut -f2- | indent
  else
    echo "    (none)"
  fi

  bold "Audit records"
  if [[ $(lines_of "$root/audit-records.log") -gt $audit_n ]]; then
    tail -n +"$((audit_n + 1))" "$root/audit-records.log" | tr -d '\r' | awk -F'\t' '
      $1 == "write" {
        for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = substr($i, length(kv[1]) + 2) }
        printf "result=%s kind=%s target=%s user=%s\n      %s\n", f["result"], f["kind"],
               f["target"], f["user"], f["text"]
      }' | indent
  else
    echo "    (none: a run by date, or one that ends before its start-up checks are done, writes none)"
  fi
}

check_demo() {
  local title=$1; shift
  step "$title"
  bold "C:\\> orvaSchDelCheck $*"
  local rc=0
  "$wine" "$check" "$@" >"$root/out" 2>"$root/err" </dev/null || rc=$?
  tr -d '\r' <"$root/out" | indent
  if [[ -s $root/err ]]; then tr -d '\r' <"$root/err" | indent; fi
  echo "exit status: $rc"
}

check_demo "Before deleting: what would orvaSchDelete do with SALES?" SALES
run_demo "Deleting one project by name" SALES
run_demo "Deleting a project whose job net is executing (refused: exit status 8)" PAYROLL
run_demo "Deleting every project of 12 June (-d 0612)" -d 0612

step "A deletion the daemon never serves: the stand-in restarted with --ignore, DELTIME=2"
cat >"$root/invoice.txt" <<'EOF'
project INVOICE
group MONTHLY status=0 nets=BILL
net BILL status=0 group=MONTHLY jobs=2
net REMIND status=3 jobs=1
EOF
indent <"$root/invoice.txt"
"$wine" "$project_tool" "$(winpath "$root/invoice.txt")" >/dev/null </dev/null
printf '[SCHEDULE]\r\nDELTIME=2\r\n' >"$ini"
stop_daemon
start_daemon --ignore
run_demo "Deleting INVOICE while the daemon ignores the request (time-out: exit status 14)" INVOICE
check_demo "After the time-out: the marks, and what a rerun would do" INVOICE

step "The daemon serves requests again, DELTIME=20"
printf '[SCHEDULE]\r\nDELTIME=20\r\n' >"$ini"
stop_daemon
start_daemon
run_demo "Deleting INVOICE again: the rerun hands its own marks over and finishes" INVOICE

step "The scheduler's termination has started: the stand-in restarted with --term-flag"
stop_daemon
start_daemon --term-flag
run_demo "Deleting PAYROLL while the scheduler terminates (exit status 15)" PAYROLL
stop_daemon
