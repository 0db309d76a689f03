#!/usr/bin/env bash
# The bash completion of orvaSchDelete and orvaSchDelCheck against the
# project files of a scratch installation (ORVA_SYSROOT): what each position
# of a command line offers. Exits 1 at the first difference.
set -uo pipefail
script=${1:?usage: test_completion.sh COMPLETION_SCRIPT}
root=$(mktemp -d "${TMPDIR:-/tmp}/orva-completion.XXXXXX")
trap 'rm -rf "$root"' EXIT
export ORVA_SYSROOT=$root
db0=$root/var/opt/QKTRJOBSC
db3=$db0/JOBDB3
mkdir -p "$db0/jobschbackup" "$db3"
touch "$db0/SALES.jsp" "$db0/DAILY1+0612.jsp" "$db0/DAILY2+0612.jsp" "$db0/X+1231.jsp" \
      "$db0/SALES.grp" "$db0/+0101.jsp" "$db0/a&b.jsp" "$db0/jobschbackup/OLD.jsp" \
      "$db3/PAYROLL+0301.jsp"
# shellcheck source=/dev/null
source "$script"

failed=0
# check "LINE" "EXPECTED...": completes the word of LINE that ends in "@"
# (the cursor; "@" alone is an empty word), or else the last word (a line
# ending in a blank completes an empty word), and compares the sorted offers.
check() {
  local line=$1 i; shift
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  for i in "${!COMP_WORDS[@]}"; do
    if [[ ${COMP_WORDS[i]} == *@ ]]; then
      COMP_WORDS[i]=${COMP_WORDS[i]%@}
      COMP_CWORD=$i
    fi
  done
  COMPREPLY=()
  _orva_sch_delete
  local got want
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd' ')
  want=$(printf '%s\n' "$@" | sort | paste -sd' ')
  if [[ $got == "$want" ]]; then
    printf 'ok   [%s] -> %s\n' "$line" "$got"
  else
    printf 'FAIL [%s]\n     got:  %s\n     want: %s\n' "$line" "$got" "$want"
    failed=1
  fi
}

# Project names from the project files of subsystem 0 (not the backups, not
# the other files), quoted where the shell needs it.
check "orvaSchDelete " SALES DAILY1+0612 DAILY2+0612 X+1231 +0101 'a\&b'
check "orvaSchDelete DA" DAILY1+0612 DAILY2+0612
# -sys anywhere on the line selects the subsystem's directory.
check "orvaSchDelete @ -sys 3" PAYROLL+0301
check "/opt/QKTRorva/bin/orvaSchDelete P@ -sys 3" PAYROLL+0301
check "orvaSchDelete -" -d
# Dates from the +MMDD endings: once each, and only from names with
# something before the "+".
check "orvaSchDelete -d " 0612 1231
check "orvaSchDelete -d 06" 0612
check "orvaSchDelete -d @ -sys 3" 0301
# Option values.
check "orvaSchDelete SALES -mod " 0 1
check "orvaSchDelete SALES -sys " 0 1 2 3 4 5 6 7 8 9
check "orvaSchDelete SALES -ppid "
# Options not given yet; orvaSchDelete has no long options (a project named
# --help is a project name).
check "orvaSchDelete SALES " -mod -sys -ppid
check "orvaSchDelete SALES -mod 1 " -sys -ppid
check "orvaSchDelete -d 0612 -sys 0 -" -mod -ppid
check "orvaSchDelete --h"
# orvaSchDelCheck: the same, and its long options.
check "orvaSchDelCheck --" --json --last-run --help --version
check "orvaSchDelCheck --json " SALES DAILY1+0612 DAILY2+0612 X+1231 +0101 'a\&b'
check "orvaSchDelCheck --json -d " 0612 1231
check "orvaSchDelCheck SALES " -mod -sys -ppid --json --last-run
check "orvaSchDelCheck --json SALES -" -mod -sys -ppid --last-run
# Without a database directory: nothing to offer, and no error.
rm -rf "$db0"
check "orvaSchDelete "
check "orvaSchDelete -d "
exit $failed
