#!/bin/bash
# The event log of the numbered messages under wine, which keeps no events to
# read back: with the "eventlog" debug channel it prints each reported string
# on standard error by type (err: errors, warn: warnings, trace: the others),
# and the relay channel shows the calls with their arguments (the source
# name, the event type, category and identifier).
#   errlog_eventlog.sh WINE_RUN PROBE_EXE
set -u
run=$1 probe=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
fail=0
check() {  # check DESCRIPTION COMMAND...
  if ! "${@:2}"; then echo "FAILED: $1"; fail=1; fi
}

ORVA_WINEDEBUG=-all,+eventlog bash "$run" "$probe" >"$out/strings.out" 2>"$out/strings.err"
check "probe exits 0" test $? -eq 0
grep -o '[a-z]*:eventlog:ReportEventW .*' "$out/strings.err" >"$out/strings"
cat >"$out/expected" <<'END'
trace:eventlog:ReportEventW L"insert-of-info"
warn:eventlog:ReportEventW L"insert-of-warning"
err:eventlog:ReportEventW L"insert-of-error"
err:eventlog:ReportEventW L""
trace:eventlog:ReportEventW L"switched-on"
END
check "one string per event, by type, 10001 switched off, 10009 dropped" diff "$out/expected" "$out/strings"

ORVA_WINEDEBUG=-all,+relay bash "$run" "$probe" >/dev/null 2>"$out/relay.err"
# Call advapi32.ReportEventA(handle,type,category,id,user,count,size,strings,data):
# the WORD arguments are printed as whole registers, so only their low 16 bits count.
grep -o 'Call advapi32\.[A-Za-z]*EventSource[AW]*([^)]*)\|Call advapi32\.ReportEventA([^)]*)' \
  "$out/relay.err" | awk -F'[(,)]' '
  function hex(s,   v, i) {
    v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1
    return v
  }
  /RegisterEventSource/ { sub(/^[0-9a-f]+ /, "", $3); print "register " $3; next }
  /DeregisterEventSource/ { print "deregister"; next }
  /ReportEventA/ {
    printf "report type=%d category=%d id=%d user=%s strings=%d\n",
      hex(substr($3, length($3) - 3)), hex(substr($4, length($4) - 3)),
      hex($5), $6, hex(substr($7, length($7) - 3))
  }' >"$out/calls"
{
  for e in "4 10011" "2 10210" "1 10316" "1 10302" "4 10002"; do
    set -- $e
    echo 'register "ZqOrva3"'
    echo "report type=$1 category=1 id=$2 user=00000000 strings=1"
    echo deregister
  done
} >"$out/expected_calls"
check "source ZqOrva3, type, category 1, message number as id, no user, one string" \
  diff "$out/expected_calls" "$out/calls"
exit $fail
