#!/usr/bin/env bash
# The main job, shown end to end: builds orvaSchDelete and the stand-ins,
# lays out a sandbox installation in a fresh temporary root, writes sample
# projects, starts the scheduler daemon stand-in and deletes projects by name
# and by date, and shows the read-only companion orvaSchDelCheck before a
# deletion and after one that the daemon never served. After each run it shows the command line, what the command
# printed and returned, which files went and which stayed, the new trace
# lines and the audit records. Everything it made (the sandbox, the daemon,
# its shared memory and queues) is removed when it ends, also on failure.
#
#   bash tools/demo.sh            (as root, on Debian 12)
#   BUILD_DIR=... bash tools/demo.sh   to use another build directory
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-demo}

if [[ $(id -u) -ne 0 ]]; then
  echo "demo.sh: run me as root (orvaSchDelete is an administrator command)" >&2
  exit 1
fi

if [[ -t 1 ]]; then
  bold() { printf '\n\033[1m%s\033[0m\n' "$*"; }
  step() { printf '\n\033[1;34m== %s ==\033[0m\n' "$*"; }
else
  bold() { printf '\n%s\n' "$*"; }
  step() { printf '\n== %s ==\n' "$*"; }
fi
indent() { sed 's/^/    /'; }

# ---------------------------------------------------------------- build
step "Installing what is missing and building (in ${build#$top/})"
bash "$top/tools/install_deps.sh"
cmake -S "$top" -B "$build" -G Ninja -DORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target orvaSchDelete orvaSchDelCheck orva-daemon-standin \
  orva-sandbox orva-project orva_standin_acl orva_standin_audit | tail -n 1

cmd=$build/src/command/orvaSchDelete
check=$build/src/companion/orvaSchDelCheck
standin=$build/standins/orva-daemon-standin

# ---------------------------------------------------------------- sandbox
root=$(mktemp -d /tmp/orva-demo.XXXXXX)
chmod 755 "$root"
export ORVA_SYSROOT=$root
export ORVA_STANDIN_ACL_LOG=$root/acl-calls.log
export ORVA_STANDIN_AUDIT_LOG=$root/audit-records.log
daemon_pid=

cleanup() {
  local rc=$?
  set +e
  if [[ -n $daemon_pid ]] && kill -0 "$daemon_pid" 2>/dev/null; then
    kill -TERM "$daemon_pid"
    wait "$daemon_pid" 2>/dev/null
  fi
  # Whatever a stand-in that did not stop cleanly left: its segment, its
  # queues and temp.
  [[ -x $standin ]] && "$standin" --cleanup >/dev/null 2>&1
  rm -rf "$root"
  if ((rc == 0)); then
    step "Done: the daemon is stopped and the sandbox $root is removed"
  else
    echo "demo.sh: failed (status $rc); the sandbox $root is removed" >&2
  fi
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

step "A sandbox installation in $root"
"$build/tools/orva-sandbox" "$root" --deltime 20 \
  --acl-lib "$build/standins/acl/libzqfwsecjm.so" \
  --audit-lib "$build/standins/audit/libzqaudito_nt.so"
db=$root/var/opt/QKTRJOBSC
trace=$root/var/opt/QKTRorva/orvaDB0/log/orvaSchDelete.log
echo "database directory : ${db#$root}"
echo "trace of subsystem 0: ${trace#$root}"
echo "deletion time-out   : DELTIME=20 in ${root#$root}/var/opt/QKTRorva/orvaDB0/etc/orvamanager.ini"

step "Sample projects (written with orva-project)"
cat >"$root/projects.txt" <<'EOF'
# A project that can go: two groups of job nets and a job net of its own.
project SALES
group MONTHLY status=0 nets=CLOSE,REPORT
group WEEKLY status=3 nets=BACKUP
net CLOSE status=0 group=MONTHLY jobs=2
net REPORT status=0 group=MONTHLY jobs=1
net BACKUP status=3 group=WEEKLY jobs=3
net ADHOC status=3 jobs=1
# A project whose job net is running right now: it must be refused.
project PAYROLL
net RUN status=4 execute=1 jobs=2
# Schedule information generated for 12 June, and a decoy for 13 June.
project DAILY1+0612
group G1 status=0 nets=N1
net N1 status=0 group=G1 jobs=1
project DAILY2+0612
net N1 status=15 jobs=2
project DAILY3+0612
net N1 status=3
project DAILY1+0613
net N1 status=3
EOF
grep -v '^#' "$root/projects.txt" | indent
"$build/tools/orva-project" "$root/projects.txt" >/dev/null

step "Starting the scheduler daemon stand-in"
"$standin" --ready-file "$root/daemon.ready" --log "$root/daemon-requests.log" \
  >"$root/daemon.out" 2>"$root/daemon.err" &
daemon_pid=$!
for _ in $(seq 1 500); do
  [[ -e $root/daemon.ready ]] && break
  kill -0 "$daemon_pid" 2>/dev/null || { cat "$root/daemon.err" >&2; exit 1; }
  sleep 0.02
done
[[ -e $root/daemon.ready ]] || { echo "the daemon stand-in did not get ready" >&2; exit 1; }
echo "running as process $daemon_pid; control table id $(od -An -t d4 -j 4 -N 4 "$db/temp" | tr -d ' ') (in ${db#$root}/temp)"

# The database directory's entries (directories with a trailing "/").
files_now() { (cd "$db" && find . -mindepth 1 ! -name temp \( -type d -printf '%P/\n' -o -printf '%P\n' \) | sort); }
# Entries of a list whose directory is not itself in the list.
tops_only() { awk '{ for (d in seen) if (index($0, d) == 1) next; print; if ($0 ~ /\/$/) seen[$0] = 1 }'; }
lines_of() { [[ -f $1 ]] && wc -l <"$1" || echo 0; }

# Runs orvaSchDelete with the given arguments and shows what it did.
run_demo() {
  local title=$1; shift
  step "$title"
  local before trace_n audit_n acl_n req_n
  before=$(files_now)
  trace_n=$(lines_of "$trace")
  audit_n=$(lines_of "$ORVA_STANDIN_AUDIT_LOG")
  acl_n=$(lines_of "$ORVA_STANDIN_ACL_LOG")
  req_n=$(lines_of "$root/daemon-requests.log")

  bold "\$ orvaSchDelete $*"
  local rc=0
  "$cmd" "$@" >"$root/out" 2>"$root/err" || rc=$?
  echo "standard output:"; [[ -s $root/out ]] && indent <"$root/out" || echo "    (nothing)"
  echo "standard error:";  [[ -s $root/err ]] && indent <"$root/err" || echo "    (nothing)"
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
  (cd "$db" && ls -1p | { grep -v -e '^temp$' -e '/$' || true; } | paste -sd' ' | fold -s -w 96) | indent
  echo "spool and parameter directories: $(cd "$db" && ls net.spool jobschprm | { grep -v -e ':$' -e '^$' || true; } | sort -u | paste -sd' ')"

  bold "Requests the daemons served"
  if [[ $(lines_of "$root/daemon-requests.log") -gt $req_n ]]; then
    tail -n +"$((req_n + 1))" "$root/daemon-requests.log" | indent
  else
    echo "    (none)"
  fi

  bold "New trace lines (${trace#$root})"
  tail -n +"$((trace_n + 1))" "$trace" | cut -d, -f4- | indent

  bold "Access-control targets deleted"
  if [[ $(lines_of "$ORVA_STANDIN_ACL_LOG") -gt $acl_n ]]; then
    tail -n +"$((acl_n + 1))" "$ORVA_STANDIN_ACL_LOG" | cut -f2- | indent
  else
    echo "    (none)"
  fi

  bold "Audit records"
  if [[ $(lines_of "$ORVA_STANDIN_AUDIT_LOG") -gt $audit_n ]]; then
    tail -n +"$((audit_n + 1))" "$ORVA_STANDIN_AUDIT_LOG" | awk -F'\t' '
      $1 == "write" {
        for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = substr($i, length(kv[1]) + 2) }
        printf "result=%s kind=%s target=%s user=%s %s\n      %s\n", f["result"], f["kind"],
               f["target"], f["user"], f["additional"], f["text"]
      }' | indent
  else
    echo "    (none: a run by date, or one that ends before its start-up checks are done, writes none)"
  fi
}

# Runs orvaSchDelCheck and shows what it printed and returned; it changes
# nothing, so there are no files, requests or records to show.
check_demo() {
  local title=$1; shift
  step "$title"
  bold "\$ orvaSchDelCheck $*"
  local rc=0
  "$check" "$@" >"$root/out" 2>"$root/err" || rc=$?
  sed "s|$root||g" "$root/out" | indent
  if [[ -s $root/err ]]; then indent <"$root/err"; fi
  echo "exit status: $rc"
}

check_demo "Before deleting: what would orvaSchDelete do with SALES?" SALES
check_demo "Before deleting: and with PAYROLL?" PAYROLL

run_demo "Deleting one project by name" SALES
run_demo "Deleting a project whose job net is executing (refused: exit status 8)" PAYROLL
run_demo "Deleting every project of 12 June (-d 0612)" -d 0612

# ---------------------------------------------------- an interrupted deletion
step "A deletion the daemon never serves: the stand-in restarted with --ignore, DELTIME=2"
cat >"$root/invoice.txt" <<'EOF'
project INVOICE
group MONTHLY status=0 nets=BILL
net BILL status=0 group=MONTHLY jobs=2
net REMIND status=3 jobs=1
EOF
indent <"$root/invoice.txt"
"$build/tools/orva-project" "$root/invoice.txt" >/dev/null
ini=$root/var/opt/QKTRorva/orvaDB0/etc/orvamanager.ini
sed -i 's/^DELTIME=.*/DELTIME=2/' "$ini"

# Stops the running stand-in and starts one with the given switches.
restart_daemon() {
  kill -TERM "$daemon_pid"
  wait "$daemon_pid" 2>/dev/null || true
  rm -f "$root/daemon.ready"
  "$standin" --ready-file "$root/daemon.ready" --log "$root/daemon-requests.log" "$@" \
    >"$root/daemon.out" 2>"$root/daemon.err" &
  daemon_pid=$!
  for _ in $(seq 1 500); do
    [[ -e $root/daemon.ready ]] && break
    kill -0 "$daemon_pid" 2>/dev/null || { cat "$root/daemon.err" >&2; exit 1; }
    sleep 0.02
  done
  [[ -e $root/daemon.ready ]] || { echo "the daemon stand-in did not get ready" >&2; exit 1; }
  echo "daemon stand-in running as process $daemon_pid${*:+ with $*}"
}
restart_daemon --ignore
run_demo "Deleting INVOICE while the daemon ignores the request (time-out: exit status 14)" INVOICE
check_demo "After the time-out: what did that run leave?" --last-run
check_demo "After the time-out: the marks, and what a rerun would do" INVOICE

step "The daemon serves requests again, DELTIME=20"
sed -i 's/^DELTIME=.*/DELTIME=20/' "$ini"
restart_daemon
run_demo "Deleting INVOICE again: the rerun hands its own marks over and finishes" INVOICE
