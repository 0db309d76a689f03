#!/usr/bin/env bash
# Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.
# The job net and group seeds are real files written by the project builder
# of a normal build:  bash fuzz/make_corpus.sh [BUILD_DIR]   (default build/)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build}
builder=$build/tools/orva-project
[[ -x $builder ]] || { echo "make_corpus.sh: build $builder first" >&2; exit 1; }
out=$top/fuzz/corpus
work=$(mktemp -d "${TMPDIR:-/tmp}/orva-corpus.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ---- job net and group files: small projects of the shapes the command meets
seed_project() {  # name, description lines (the project line is added)
  local name=$1; shift
  mkdir -p "$work/$name/jobschbackup"
  printf '%s\n' "project P1 backups=0 dirs=0" "$@" | "$builder" --db "$work/$name" >/dev/null
}
seed_project one_net_two_jobs "net N1 status=0 jobs=2"
seed_project two_nets "net N1 status=3" "net N2 status=4 execute=1 jobs=1"
seed_project marked "net N1 status=0 op=net_control save=net_control,net_delete"
seed_project group_one "group G1 status=0 nets=N1" "net N1 status=0 group=G1"
seed_project group_two "group G1 status=3 nets=N1,N2" "net N1 group=G1" "net N2 group=G1"
seed_project group_busy "group G1 status=0 busy=0x80 save=operation nets=N1" "net N1 group=G1"
rm -rf "$out/net" "$out/grp"
mkdir -p "$out/net" "$out/grp"
for n in one_net_two_jobs two_nets marked group_two; do cp "$work/$n/P1.dbx" "$out/net/$n.dbx"; done
for n in group_one group_two group_busy; do cp "$work/$n/P1.grp" "$out/grp/$n.grp"; done
# The largest stored execution year (exec_ymd_year, bytes 208-211): its
# printed calendar years once overflowed an int.
{ head -c 208 "$out/net/marked.dbx"; printf '\x7f\xff\xff\xff'; tail -c +213 "$out/net/marked.dbx"; } >"$out/net/year_max.dbx"
# Two jobs of one number (task_number at 572 of each job record): ordering
# them once gave both the same new number.
{ head -c 4572 "$out/net/one_net_two_jobs.dbx"; printf '\0\0\0\0'; tail -c +4577 "$out/net/one_net_two_jobs.dbx" | head -c 996
  printf '\0\0\0\0'; tail -c +5577 "$out/net/one_net_two_jobs.dbx"; } >"$out/net/jobs_one_number.dbx"
: >"$out/net/empty"
: >"$out/grp/empty"

# ---- text seeds
rm -rf "$out/profile" "$out/settings" "$out/names" "$out/project_name" "$out/cmdline"
mkdir -p "$out/profile" "$out/settings" "$out/names" "$out/project_name" "$out/cmdline"
printf 'SCHEDULE DELTIME\n[SCHEDULE]\nDELTIME=20\n[TRACE]\nSIZE 2\nFILES = 3\n' >"$out/profile/manager"
printf 'SECURITY GROUP_NAME\n[security]\nSECURITY_MODE=ON\r\nGROUP_NAME =orvaadm\n' >"$out/profile/security"
printf 'A B\n[A]\nB\n[A]\nB=\nB=1[0]\nB=x\n' >"$out/profile/blocks"
printf '[Corvex_CurrentVersion]\nJM_Type=8\nJM_Language=JAPANESE\nCode=UTF-8\n[SECURITY]\nSECURITY_MODE=ON\nGROUP_NAME=adm\n[TRACE]\nSIZE=1\nFILES=2\nMAXLEVEL=3\nDEBUG=1\n' >"$out/settings/all"
printf '[Corvex_CurrentVersion]\nJM_Type 4\nJM_Language japanese\nCode sjis\n' >"$out/settings/registry"
printf '[SECURITY]\nSECURITY_MODE OFF\n' >"$out/settings/security_off"
# names: code set byte, mask byte, then name NUL single list NUL multi list
printf '\x00\x1fPROJ_1\x00_-\x00' >"$out/names/single"
printf '\x01\x1f\xa4\xa2\xa1\xa1\x8e\xb1\x8f\xa1\xa1P\x00_\x00\xa1\xa1' >"$out/names/euc"
printf '\x02\x1f\x82\xa0\x81\x40\xb1P\x00_\x00\x81\x40' >"$out/names/sjis"
printf '\x03\x1f\xe3\x81\x82\xe3\x80\x80P\xf0\x9f\x98\x80\x00_\x00\xe3\x80\x80' >"$out/names/utf8"
printf '\x00P1' >"$out/project_name/plain"
printf '\x01\xa4\xa2P' >"$out/project_name/euc"
printf '\x02\x82\xa0P' >"$out/project_name/sjis"
printf '\x03\xe3\x81\x82P' >"$out/project_name/utf8"
# cmdline: code set byte, then the arguments separated by NUL
printf '\x00P1' >"$out/cmdline/name"
printf '\x00P1\x00-sys\x003\x00-mod\x001\x00-ppid\x00123' >"$out/cmdline/options"
printf '\x00-d\x000229\x00-sys\x009' >"$out/cmdline/date"
printf '\x03\xe3\x81\x82P\x00-mod\x000' >"$out/cmdline/utf8"
printf '\x00P1\x00-sys\x0099999999999999' >"$out/cmdline/huge"
du -sh "$out"/*
