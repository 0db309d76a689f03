#!/usr/bin/env bash
# Kill sweep: kills one deletion at each of its system calls in turn and
# checks that a rerun with a healthy daemon always ends the project.
#
# For every kill point a fresh sandbox installation is laid out (orva-sandbox),
# a project with groups, job nets, backups, parameter files and spool and
# parameter directories is written (orva-project) and the daemon stand-in is
# started. orvaSchDelete P1 then runs under strace, which sends it SIGKILL on
# entering the chosen system call; then orvaSchDelete P1 runs again, with the
# same healthy daemon, and the outcome of that rerun is classified:
#
#   finished             rerun exit 0, nothing of the project left
#   finished before      rerun exit 7 (no such project), nothing left: the
#                        killed run had already done everything
#   refused N            rerun exit N (a documented status other than 0 and
#                        14), nothing left or files left (said in the class)
#   wedged               rerun exit 14 (time-out) although the daemon is
#                        healthy and idle: no rerun can finish the project
#   success, files left  rerun exit 0 but files of the project remain
#   other N              any other rerun status (crash, undocumented status)
#
# Kill points: the healthy deletion is traced once; point N is the N-th
# system call of that trace, and is hit as "invocation k of system call S"
# (strace counts injections per system call), which names the same call in
# a run that makes the same calls. A point the killed run never reached is
# counted as "not reached". In random mode (--random M) the command is
# instead killed after a random time within the healthy run's duration.
#
#   tools/kill_sweep.sh [--build DIR] [--step K] [--first N] [--last N]
#                       [--points N,N,...] [--random M] [--seed S]
#                       [--max-points M] [--deltime SECONDS] [--jobs J] [--quiet]
#                       [--keep DIR]
#
# --keep DIR keeps the database directory, the logs and the command's output
# of every point with a bad outcome under DIR/p<point>/ (the sandbox root as
# it was after the rerun).
#
# --max-points M sets the step so that at most M points of the trace are
# swept (evenly spread); --step, --first and --last choose them by hand.
#
# Prints one line per point (unless --quiet), then a table of the classes
# with their counts and the kill points of the bad classes (wedged, success
# with files left, other). Exit status 0 when there is no bad outcome, 1 when
# there is one, 2 when the sweep itself could not run. Needs root (the
# command refuses other users), strace, and a normal build (default build/).
set -uo pipefail

top=$(cd "$(dirname "$0")/.." && pwd)
build=$top/build
step=1 first=1 last=0 points="" random=0 max_points=0 seed=$$ deltime=3 jobs=4 quiet=0 keep=""
while (($#)); do
  case $1 in
    --build) build=$(realpath "$2"); shift 2 ;;
    --step) step=$2; shift 2 ;;
    --first) first=$2; shift 2 ;;
    --last) last=$2; shift 2 ;;
    --points) points=$2; shift 2 ;;
    --random) random=$2; shift 2 ;;
    --max-points) max_points=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --deltime) deltime=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --quiet) quiet=1; shift ;;
    --keep) keep=$2; mkdir -p "$keep" && keep=$(realpath "$keep") || exit 2; shift 2 ;;
    -h|--help) sed -n '2,/^set -uo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "kill_sweep.sh: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
done
for v in step first last random seed deltime jobs max_points; do
  [[ ${!v} =~ ^[0-9]+$ ]] || { echo "kill_sweep.sh: --$v needs a number" >&2; exit 2; }
done
((step >= 1 && jobs >= 1 && deltime >= 1)) || { echo "kill_sweep.sh: step, jobs and deltime start at 1" >&2; exit 2; }

cmd=$build/src/command/orvaSchDelete
standin=$build/standins/orva-daemon-standin
for f in "$cmd" "$standin" "$build/tools/orva-sandbox" "$build/tools/orva-project" \
         "$build/standins/acl/libzqfwsecjm.so" "$build/standins/audit/libzqaudito_nt.so"; do
  [[ -e $f ]] || { echo "kill_sweep.sh: $f is missing (build the project in $build)" >&2; exit 2; }
done
command -v strace >/dev/null || { echo "kill_sweep.sh: strace is missing" >&2; exit 2; }
[[ $(id -u) -eq 0 ]] || { echo "kill_sweep.sh: run me as root" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/orva-sweep.XXXXXX")
chmod 755 "$work"
cleanup() {
  # Daemons of points still running (interrupted sweep): stop each by its pid.
  local f
  for f in "$work"/*/daemon.pid; do
    [[ -e $f ]] && kill -TERM "$(cat "$f")" 2>/dev/null
  done
  sleep 0.2
  for f in "$work"/*/root; do
    [[ -d $f ]] && ORVA_SYSROOT=$f "$standin" --cleanup >/dev/null 2>&1
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

PROJECT='project P1
group G1 status=0 nets=N1,N2
group G2 status=3 nets=N3
net N1 status=0 group=G1 jobs=2 files=1
net N2 status=0 group=G1 jobs=1 files=1
net N3 status=3 group=G2 jobs=1
net N4 status=3 jobs=1 files=1'

# Lays out a sandbox in $1/root with the project and a ready daemon (its pid
# in $1/daemon.pid) and records the database directory as it was before the
# project was written ($1/baseline). 0, or 1 when the daemon did not start.
setup() {
  local d=$1 r=$1/root
  mkdir -p "$r" && chmod 755 "$r"
  "$build/tools/orva-sandbox" "$r" --deltime "$deltime" \
    --acl-lib "$build/standins/acl/libzqfwsecjm.so" \
    --audit-lib "$build/standins/audit/libzqaudito_nt.so" >/dev/null || return 1
  local db=$r/var/opt/QKTRJOBSC
  (cd "$db" && find . -mindepth 1 | sort) >"$d/baseline"
  printf '%s\n' "$PROJECT" | ORVA_SYSROOT=$r "$build/tools/orva-project" >/dev/null || return 1
  ORVA_SYSROOT=$r "$standin" --ready-file "$d/ready" >"$d/daemon.out" 2>&1 &
  echo $! >"$d/daemon.pid"
  local i
  for ((i = 0; i < 500; i++)); do
    [[ -e $d/ready ]] && return 0
    kill -0 "$(cat "$d/daemon.pid")" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

teardown() {
  local d=$1 pid
  pid=$(cat "$d/daemon.pid" 2>/dev/null) || true
  if [[ -n $pid ]]; then
    kill -TERM "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  fi
  ORVA_SYSROOT=$d/root "$standin" --cleanup >/dev/null 2>&1
  rm -rf "$d"
}

# The database directory's entries that were not there before the project:
# what is left of it (the daemon's temp and rescan flag aside).
leftovers() {
  local d=$1 db=$1/root/var/opt/QKTRJOBSC
  comm -13 "$d/baseline" <(cd "$db" && find . -mindepth 1 ! -name temp ! -name orva-standin.rescan | sort)
}

run_cmd() {  # sandbox dir, then the command line to run in front of the command
  local d=$1; shift
  ORVA_SYSROOT=$d/root ORVA_STANDIN_ACL_LOG=$d/acl.log ORVA_STANDIN_AUDIT_LOG=$d/audit.log \
    timeout -s KILL $((deltime * 4 + 60)) "$@" "$cmd" P1 >>"$d/out" 2>&1
}

# ---- the healthy deletion, traced: the kill points
ref=$work/ref
setup "$ref" || { echo "kill_sweep.sh: the daemon stand-in did not start" >&2; exit 2; }
t0=$(date +%s%N)
run_cmd "$ref" strace -qq -o "$work/ref.trace"
ref_rc=$?
t1=$(date +%s%N)
ref_left=$(leftovers "$ref" | wc -l)
teardown "$ref"
if ((ref_rc != 0 || ref_left != 0)); then
  echo "kill_sweep.sh: the healthy deletion did not finish (exit $ref_rc, $ref_left entries left)" >&2
  exit 2
fi
# One line per system call entered: "name occurrence".
awk '{ sub(/^[0-9]+ +/, "") } /^<\.\.\. / { next } /^\+\+\+|^---/ { next }
     { name = $0; sub(/\(.*/, "", name); if (name == "" || name ~ /[^a-z0-9_]/) next
       n[name]++; print name, n[name] }' "$work/ref.trace" >"$work/points"
count=$(wc -l <"$work/points")
# The per-call counting names one call only in a single process.
if grep -qE '^(clone|clone3|fork|vfork) ' "$work/points"; then
  echo "kill_sweep.sh: warning: the deletion starts processes; kill points after that may land in another process" >&2
fi
# The random kill times fall within a healthy run without strace.
setup "$ref" || { echo "kill_sweep.sh: the daemon stand-in did not start" >&2; exit 2; }
t0=$(date +%s%N)
run_cmd "$ref"
t1=$(date +%s%N)
teardown "$ref"
ref_us=$(((t1 - t0) / 1000))
echo "healthy deletion: $count system calls (traced), $((ref_us / 1000)) ms; DELTIME $deltime"

# ---- one point: kill, rerun, classify. Writes "point|how|killed|rc|left|class".
sweep_point() {
  local id=$1 how=$2 d=$work/p$1
  if ! setup "$d"; then
    echo "$id|$how|setup failed|-|-|harness" >"$work/result.$id"
    teardown "$d"
    return
  fi
  local killed rc
  if [[ $how == after* ]]; then
    local us=${how#after } ; us=${us%us}
    ORVA_SYSROOT=$d/root ORVA_STANDIN_ACL_LOG=$d/acl.log ORVA_STANDIN_AUDIT_LOG=$d/audit.log \
      "$cmd" P1 >>"$d/out" 2>&1 &
    local pid=$!
    sleep "$(printf '%d.%06d' $((us / 1000000)) $((us % 1000000)))"
    kill -KILL "$pid" 2>/dev/null
    { wait "$pid"; } 2>/dev/null
    rc=$?
  else
    local name=${how% *} nth=${how#* }
    { run_cmd "$d" strace -qq -o /dev/null -e trace="$name" -e inject="$name":signal=KILL:when="$nth"; } 2>/dev/null
    rc=$?
  fi
  if ((rc == 137)); then killed=killed; else killed="not reached (exit $rc)"; fi
  local class left=- rr=-
  if [[ $killed == killed ]]; then
    run_cmd "$d"
    rr=$?
    left=$(leftovers "$d" | wc -l)
    if ! kill -0 "$(cat "$d/daemon.pid")" 2>/dev/null; then class="harness: daemon died"
    elif ((rr == 0 && left == 0)); then class="finished"
    elif ((rr == 7 && left == 0)); then class="finished before"
    elif ((rr == 0)); then class="success, files left"
    elif ((rr == 14)); then class="wedged"
    elif ((rr >= 1 && rr <= 8 || rr == 11 || rr == 12)); then
      if ((left == 0)); then class="refused $rr"; else class="refused $rr, files left"; fi
    else class="other $rr"
    fi
    if [[ $class == wedged || $class == success* || $class == other* ]]; then
      leftovers "$d" | head -n 8 | sed 's/^\.\///' | paste -sd' ' >"$work/left.$id"
      if [[ -n $keep ]]; then
        mkdir -p "$keep/p$id"
        cp -a "$d/root/var" "$d/out" "$keep/p$id/" 2>/dev/null
      fi
    fi
  else
    class="not reached"
  fi
  echo "$id|$how|$killed|$rr|$left|$class" >"$work/result.$id"
  ((quiet)) || printf '%5s %-22s %-8s rerun %-3s left %-3s %s\n' "$id" "$how" "${killed%% *}" "$rr" "$left" "$class"
  teardown "$d"
}

# ---- the points to sweep
list=()
if ((random > 0)); then
  RANDOM=$seed
  for ((i = 1; i <= random; i++)); do
    list+=("$i|after $(((RANDOM * 32768 + RANDOM) % (ref_us > 0 ? ref_us : 1)))us")
  done
  echo "random mode: $random kills at random times within ${ref_us} us, seed $seed"
else
  if [[ -n $points ]]; then
    IFS=, read -ra picked <<<"$points"
  else
    ((last == 0 || last > count)) && last=$count
    if ((max_points > 0)); then
      span=$((last - first + 1))
      step=$(((span + max_points - 1) / max_points))
      ((step < 1)) && step=1
    fi
    picked=()
    for ((n = first; n <= last; n += step)); do picked+=("$n"); done
  fi
  for n in "${picked[@]}"; do
    ((n >= 1 && n <= count)) || { echo "kill_sweep.sh: point $n is not within 1..$count" >&2; exit 2; }
    list+=("$n|$(sed -n "${n}p" "$work/points")")
  done
  echo "sweeping ${#list[@]} of $count kill points (step $step)"
fi

running=0
for item in "${list[@]}"; do
  sweep_point "${item%%|*}" "${item#*|}" &
  running=$((running + 1))
  if ((running >= jobs)); then
    wait -n
    running=$((running - 1))
  fi
done
wait

# ---- the table
cat "$work"/result.* 2>/dev/null | sort -t'|' -k1,1n >"$work/results"
echo
printf '%-28s %6s\n' outcome count
cut -d'|' -f6 "$work/results" | sort | uniq -c | sort -rn | awk '{ c = $1; $1 = ""; printf "%-28s %6d\n", substr($0, 2), c }'
printf '%-28s %6d\n' "kill points" "$(wc -l <"$work/results")"
bad=0
while IFS='|' read -r id how killed rr left class; do
  case $class in
    wedged|success*|other*|harness*)
      ((bad == 0)) && echo && echo "bad outcomes (point, system call or time, rerun status, what is left):"
      bad=$((bad + 1))
      printf '  %5s %-22s %-22s rerun %s: %s\n' "$id" "$how" "$class" "$rr" "$(cat "$work/left.$id" 2>/dev/null)"
      ;;
  esac
done <"$work/results"
if grep -q '|refused [0-9]*, files left$' "$work/results"; then
  echo
  echo "refused with files left (the rerun's status is documented, the files stay):"
  grep '|refused [0-9]*, files left$' "$work/results" | awk -F'|' '{ printf "  %5s %-22s %s\n", $1, $2, $6 }'
fi
((bad == 0))
