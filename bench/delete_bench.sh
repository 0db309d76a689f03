#!/usr/bin/env bash
# Deletion benchmark of the whole command, against `rm -rf` of an identical
# tree as its baseline.
#
# Two series, each size run ROUNDS times (default 7):
#   projects  1, 16 and 256 projects of one date (each with two groups of two
#             job nets and two job nets of its own, two jobs each), deleted
#             with `orvaSchDelete -d 0505`;
#   job nets  one project with 1, 100 and 10,000 job nets of two jobs each,
#             outside groups, deleted by name.
# Each round builds a fresh sandbox with the projects and, beside it, an
# identical tree (the same projects written the same way into an empty
# database directory), syncs both to the disk, starts a daemon stand-in that
# answers at once, and runs the command on the one and `rm -rf` on the other
# (which of the two goes first alternates from round to round). Caches are
# not dropped: both runs find their trees in the page cache, written back.
#
# Both run under the same tracer (strace, stopping only at the sleep calls,
# which it counts) and the same wrapper (run_child.cpp), which takes the
# child's own user and system time and peak resident set from wait4 and
# samples its anonymous memory (RssAnon) about every millisecond.
#
# Columns (min and median over the rounds; ratios formed per round):
#   cmd CPU      user + system time of orvaSchDelete alone, ms
#   rm CPU       user + system time of rm -rf on the identical tree, ms
#   cmd/rm       their ratio; target <= 1.10 at every size (median)
#   /unit        median command CPU per project or per job net, ms
#   wall         wall time of the command's run, s (min, median)
#   pauses       one-second sleeps of the driver (sleep calls counted), median
#   daemon       CPU time of the stand-in's two daemons during the run, s
#   peak RSS     the command's peak resident set (ru_maxrss), MiB
#   peak anon    the command's peak anonymous memory (sampled RssAnon), MiB
# Last, the peak anonymous memory of the largest job net project against the
# smallest (target: a few MiB, here 4 MiB, above it).
#
#   bash bench/delete_bench.sh          (as root; builds in build-bench)
#   ROUNDS=3 PROJECTS="1 16" NETS="1 10000" bash bench/delete_bench.sh
#   BUILD_DIR=build NO_BUILD=1 ...      (use a finished build as it is)
# An empty PROJECTS or NETS leaves that series out. Not a test: it prints
# figures and stops only when a run fails.
set -euo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-bench}
rounds=${ROUNDS:-7}
projects_sizes=${PROJECTS-1 16 256}
nets_sizes=${NETS-1 100 10000}

[[ $(id -u) -eq 0 ]] || { echo "delete_bench.sh: run me as root" >&2; exit 1; }

if [[ -z ${NO_BUILD:-} ]]; then
  bash "$top/tools/install_deps.sh"
  if [[ ! -f $build/CMakeCache.txt ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVA_BUILD_TESTS=OFF >/dev/null
  fi
  cmake --build "$build" -j "$(nproc)" --target orvaSchDelete orva-daemon-standin orva-sandbox \
    orva-project orva_standin_acl orva_standin_audit >/dev/null
fi
command -v strace >/dev/null || { echo "delete_bench.sh: strace is missing" >&2; exit 1; }

cmd=$build/src/command/orvaSchDelete
standin=$build/standins/orva-daemon-standin
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-bench.XXXXXX")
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

c++ -O2 -pthread -o "$work/run" "$top/bench/run_child.cpp"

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

describe_projects() {  # n: n projects of date 0505
  local i
  for ((i = 1; i <= $1; i++)); do
    printf 'project B%04d+0505\n' "$i"
    printf 'group G1 status=0 nets=N1,N2\ngroup G2 status=3 nets=N3,N4\n'
    printf 'net N1 status=0 group=G1 jobs=2\nnet N2 status=0 group=G1 jobs=2\n'
    printf 'net N3 status=3 group=G2 jobs=2\nnet N4 status=3 group=G2 jobs=2\n'
    printf 'net N5 status=0 jobs=2\nnet N6 status=3 jobs=2\n'
  done
}
describe_nets() {  # n: one project P1 with n job nets
  local i
  printf 'project P1\n'
  for ((i = 1; i <= $1; i++)); do printf 'net N%05d status=0 jobs=2\n' "$i"; done
}

# One command: run under the tracer and the wrapper; prints
# "wall user sys status maxrss anon sleeps".
traced() {
  local tag=$1
  shift
  strace -f --seccomp-bpf -e trace=clock_nanosleep,nanosleep -c -o "$work/strace-$tag.txt" \
    "$work/run" "$@" >"$work/out-$tag.txt" 2>"$work/err-$tag.txt"
  local line sleeps
  line=$(grep '^BENCH ' "$work/err-$tag.txt" | tail -1) || true
  [[ -n $line ]] || { echo "delete_bench.sh: no figures from $*" >&2; cat "$work/err-$tag.txt" >&2; return 1; }
  sleeps=$(awk '$NF == "clock_nanosleep" || $NF == "nanosleep" { c += $4 } END { print c + 0 }' \
    "$work/strace-$tag.txt")
  echo "${line#BENCH } $sleeps"
}

results=$work/results.txt
: >"$results"

# run_case SERIES SIZE ROUND: one round of one size; appends
# "series size cmd_cpu rm_cpu wall sleeps daemon_s maxrss_kb anon_kb".
run_case() {
  local series=$1 n=$2 round=$3
  root=$work/root
  local rmtree=$work/rmtree desc=$work/desc.txt
  rm -rf "$root" "$rmtree"
  mkdir -p "$root"
  "$build/tools/orva-sandbox" "$root" --deltime 600 \
    --acl-lib "$build/standins/acl/libzqfwsecjm.so" \
    --audit-lib "$build/standins/audit/libzqaudito_nt.so" >/dev/null
  export ORVA_SYSROOT=$root
  local db=$root/var/opt/QKTRJOBSC args
  if [[ $series == projects ]]; then
    describe_projects "$n" >"$desc"
    args=(-d 0505)
  else
    describe_nets "$n" >"$desc"
    args=(P1)
  fi
  "$build/tools/orva-project" "$desc" >/dev/null
  mkdir -p "$rmtree"/{jobschbackup,jobschprop,net.spool,jobschprm}
  "$build/tools/orva-project" --db "$rmtree" "$desc" >/dev/null
  sync

  "$standin" --ready-file "$root/ready" >/dev/null 2>"$work/daemon.err" &
  daemon_pid=$!
  for _ in $(seq 1 1000); do
    [[ -e $root/ready ]] && break
    kill -0 "$daemon_pid" 2>/dev/null || { cat "$work/daemon.err" >&2; exit 1; }
    sleep 0.01
  done

  local c r cpu0 cpu1
  if ((round % 2 == 1)); then r=$(traced rm /bin/rm -rf "$rmtree") || exit 1; fi
  cpu0=$(daemon_cpu_ns)
  c=$(traced cmd "$cmd" "${args[@]}") || exit 1
  cpu1=$(daemon_cpu_ns)
  if ((round % 2 == 0)); then r=$(traced rm /bin/rm -rf "$rmtree") || exit 1; fi
  stop_daemon

  local cwall cuser csys cstatus cmaxrss canon csleeps rwall ruser rsys rstatus _
  read -r cwall cuser csys cstatus cmaxrss canon csleeps <<<"$c"
  read -r rwall ruser rsys rstatus _ <<<"$r"
  local left
  left=$(find "$db" -maxdepth 1 -name '*.jsp' | wc -l)
  if [[ $cstatus -ne 0 || $left -ne 0 || $rstatus -ne 0 || -e $rmtree ]]; then
    echo "delete_bench.sh: $series $n round $round: command status $cstatus, $left projects left;" \
      "rm status $rstatus" >&2
    grep -v '^BENCH ' "$work/err-cmd.txt" >&2 || true
    exit 1
  fi
  awk -v s="$series" -v n="$n" -v cu="$cuser" -v cs="$csys" -v ru="$ruser" -v rs="$rsys" \
    -v w="$cwall" -v sl="$csleeps" -v d="$((cpu1 - cpu0))" -v m="$cmaxrss" -v a="$canon" \
    'BEGIN { printf "%s %d %.6f %.6f %.6f %d %.6f %d %d\n", s, n, cu + cs, ru + rs, w, sl, d / 1e9, m, a }' \
    >>"$results"
  rm -rf "$root"
  root=
}

load0=$(cut -d' ' -f1-3 /proc/loadavg)
for ((round = 0; round < rounds; round++)); do
  for n in $projects_sizes; do run_case projects "$n" "$round"; done
  for n in $nets_sizes; do run_case nets "$n" "$round"; done
done

printf 'orvaSchDelete against rm -rf of an identical tree: %d round(s), trees synced, caches warm;' "$rounds"
printf ' load average %s at the start, %s at the end\n\n' "$load0" "$(cut -d' ' -f1-3 /proc/loadavg)"
awk '
function median(a, n,   i, j, t) {
  for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
function stat(key, col,   i, n, v, m, mn) {
  n = count[key]
  for (i = 1; i <= n; i++) v[i] = val[key, i, col]
  m = median(v, n)
  mn = v[1]
  return mn " " m
}
{
  key = $1 " " $2
  if (!(key in count)) { order[++keys] = key; count[key] = 0 }
  i = ++count[key]
  for (col = 3; col <= NF; col++) val[key, i, col] = $col
  val[key, i, 100] = $4 > 0 ? $3 / $4 : 0
}
END {
  printf "%-9s %6s %17s %17s %13s %8s %7s %13s %6s %7s %9s %9s\n", "", "", "cmd CPU ms", "rm CPU ms",
         "cmd/rm", "target", "/unit", "wall s", "pauses", "daemon", "peak RSS", "peak anon"
  printf "%-9s %6s %8s %8s %8s %8s %6s %6s %8s %7s %6s %6s %6s %7s %9s %9s\n", "series", "size", "min", "median",
         "min", "median", "min", "median", "<=1.10", "ms", "min", "median", "", "s", "MiB", "MiB"
  for (k = 1; k <= keys; k++) {
    key = order[k]; split(key, f, " ")
    split(stat(key, 3), c); split(stat(key, 4), r); split(stat(key, 100), q)
    split(stat(key, 5), w); split(stat(key, 6), p); split(stat(key, 7), d)
    n = count[key]; rss = 0; anon = 0
    for (i = 1; i <= n; i++) {
      if (val[key, i, 8] > rss) rss = val[key, i, 8]
      if (val[key, i, 9] > anon) anon = val[key, i, 9]
    }
    printf "%-9s %6d %8.2f %8.2f %8.2f %8.2f %6.2f %6.2f %8s %7.3f %6.2f %6.2f %6d %7.3f %9.1f %9.1f\n",
           f[1] == "nets" ? "job nets" : f[1], f[2], c[1] * 1000, c[2] * 1000, r[1] * 1000, r[2] * 1000, q[1], q[2],
           q[2] <= 1.10 ? "met" : "MISSED", c[2] * 1000 / f[2], w[1], w[2], p[2], d[2], rss / 1024, anon / 1024
    if (f[1] == "nets") {
      if (small == "" || f[2] < small) { small = f[2]; small_anon = anon }
      if (big == "" || f[2] > big) { big = f[2]; big_anon = anon }
    }
  }
  if (big != "" && big != small)
    printf "\npeak anon of %d job nets: %.1f MiB, %.1f MiB above %d job net(s); target <= 4 MiB above: %s\n",
           big, big_anon / 1024, (big_anon - small_anon) / 1024, small,
           big_anon - small_anon <= 4096 ? "met" : "MISSED"
}' "$results"
