#!/usr/bin/env bash
# Deletion benchmark of the whole command: deletes 1, 16 and 256 projects of
# one date (each with a few groups and job nets) with a daemon stand-in that
# answers at once, and prints for each run
#   - the wall time of the run,
#   - the command's own CPU time (user + system of orvaSchDelete alone, from
#     wait4 of a small wrapper), in all and per project,
#   - the one-second pauses of the driver (sleep calls counted with strace,
#     which stops only at those calls) and the time they stand for,
#   - the daemon stand-in's CPU time during the run (its two daemons, from
#     their schedstat),
#   - wall / (pauses + daemon CPU + command CPU): near 1 when the run costs
#     nothing beyond its pauses and the daemons' work.
# Targets: under 1 ms of command CPU per project, growth linear in the number
# of projects, wall time within 10 % of pauses plus the daemons' work.
#
#   bash bench/delete_bench.sh            (as root; builds in build-bench)
#   BUILD_DIR=... SIZES="1 16 256" bash bench/delete_bench.sh
# Not a test: it prints figures and checks only that every run succeeded.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}
sizes=${SIZES:-1 16 256}

[[ $(id -u) -eq 0 ]] || { echo "delete_bench.sh: run me as root" >&2; exit 1; }

bash "$top/tools/install_deps.sh"
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_BUILD_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target orvaSchDelete orva-daemon-standin orva-sandbox \
  orva-project orva_standin_acl orva_standin_audit >/dev/null

cmd=$build/src/command/orvaSchDelete
standin=$build/standins/orva-daemon-standin
work=$(mktemp -d /tmp/orva-bench.XXXXXX)
chmod 755 "$work"
root=
daemon_pid=

stop_daemon() {
  if [[ -n $daemon_pid ]]; then
    kill -TERM "$daemon_pid" 2>/dev/null || true
    wait "$daemon_pid" 2>/dev/null || true
    [[ -n $root ]] && ORVA_SYSROOT=$root "$standin" --cleanup >/dev/null 2>&1 || true
    daemon_pid=
  fi
}
cleanup() {
  local rc=$?
  set +e
  stop_daemon
  rm -rf "$work"
  exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The wrapper: runs the command as its child and reports the child's own
# resource use (wait4), so neither strace nor the shell is counted.
cat >"$work/run.cpp" <<'EOF'
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <cstdio>
int main(int argc, char** argv) {
    if (argc < 2) return 2;
    timespec t0, t1;
    clock_gettime(CLOCK_MONOTONIC, &t0);
    pid_t pid = fork();
    if (pid == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int st = 0;
    rusage ru{};
    if (wait4(pid, &st, 0, &ru) != pid) return 2;
    clock_gettime(CLOCK_MONOTONIC, &t1);
    double wall = (t1.tv_sec - t0.tv_sec) + (t1.tv_nsec - t0.tv_nsec) / 1e9;
    double user = ru.ru_utime.tv_sec + ru.ru_utime.tv_usec / 1e6;
    double sys = ru.ru_stime.tv_sec + ru.ru_stime.tv_usec / 1e6;
    std::fprintf(stderr, "BENCH %.6f %.6f %.6f %d\n", wall, user, sys,
                 WIFEXITED(st) ? WEXITSTATUS(st) : -1);
    return 0;
}
EOF
c++ -O2 -o "$work/run" "$work/run.cpp"

# CPU nanoseconds used so far by the stand-in's daemons (the run time the
# scheduler accounts to each, first field of schedstat).
daemon_cpu_ns() {
  local total=0 p ns
  for p in $(pgrep -P "$daemon_pid"); do
    read -r ns _ <"/proc/$p/schedstat" 2>/dev/null || continue
    total=$((total + ns))
  done
  echo "$total"
}

printf '%8s %8s %12s %11s %15s %7s %9s %13s %7s\n' projects "wall s" "cmd user ms" "cmd sys ms" \
  "CPU/project ms" sleeps "pauses s" "daemon CPU s" ratio
for n in $sizes; do
  root=$work/root-$n
  mkdir -p "$root"
  "$build/tools/orva-sandbox" "$root" --deltime 600 \
    --acl-lib "$build/standins/acl/libzqfwsecjm.so" \
    --audit-lib "$build/standins/audit/libzqaudito_nt.so"
  export ORVA_SYSROOT=$root
  db=$root/var/opt/QKTRJOBSC
  # Each project: two groups of two job nets and two job nets of its own,
  # two jobs each.
  for ((i = 1; i <= n; i++)); do
    printf 'project B%04d+0505\n' "$i"
    printf 'group G1 status=0 nets=N1,N2\ngroup G2 status=3 nets=N3,N4\n'
    printf 'net N1 status=0 group=G1 jobs=2\nnet N2 status=0 group=G1 jobs=2\n'
    printf 'net N3 status=3 group=G2 jobs=2\nnet N4 status=3 group=G2 jobs=2\n'
    printf 'net N5 status=0 jobs=2\nnet N6 status=3 jobs=2\n'
  done >"$work/projects-$n.txt"
  "$build/tools/orva-project" "$work/projects-$n.txt" >/dev/null

  "$standin" --ready-file "$root/ready" >/dev/null 2>"$work/daemon-$n.err" &
  daemon_pid=$!
  for _ in $(seq 1 1000); do
    [[ -e $root/ready ]] && break
    kill -0 "$daemon_pid" 2>/dev/null || { cat "$work/daemon-$n.err" >&2; exit 1; }
    sleep 0.01
  done
  cpu0=$(daemon_cpu_ns)
  strace -f --seccomp-bpf -e trace=clock_nanosleep,nanosleep -c -o "$work/strace-$n.txt" \
    "$work/run" "$cmd" -d 0505 >"$work/out-$n.txt" 2>"$work/err-$n.txt"
  cpu1=$(daemon_cpu_ns)
  stop_daemon

  read -r _ wall user sys status < <(grep '^BENCH ' "$work/err-$n.txt")
  left=$(find "$db" -maxdepth 1 -name '*.jsp' | wc -l)
  if [[ $status -ne 0 || $left -ne 0 ]]; then
    echo "delete_bench.sh: the run of $n projects ended with status $status, $left projects left" >&2
    grep -v '^BENCH ' "$work/err-$n.txt" >&2 || true
    exit 1
  fi
  sleeps=$(awk '$NF == "clock_nanosleep" || $NF == "nanosleep" { c += $4 } END { print c + 0 }' \
    "$work/strace-$n.txt")
  awk -v n="$n" -v wall="$wall" -v user="$user" -v sys="$sys" -v sleeps="$sleeps" \
      -v dns="$((cpu1 - cpu0))" 'BEGIN {
    cpu = user + sys; d = dns / 1e9; expect = sleeps + d + cpu
    printf "%8d %8.3f %12.2f %11.2f %15.3f %7d %9.1f %13.3f %7.3f\n", n, wall, user * 1000,
           sys * 1000, cpu * 1000 / n, sleeps, sleeps, d, wall / expect
  }'
  rm -rf "$root"
  root=
done
