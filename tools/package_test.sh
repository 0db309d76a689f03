#!/usr/bin/env bash
# Builds the Debian package in a scratch directory and checks it:
#   - dpkg-deb -c lists exactly the runtime files (no stand-in, tool or test);
#   - the package's version is the release of project();
#   - unpacked into a scratch root (dpkg-deb -x), orvaSchDelete prints its
#     usage line and ends with status 1 (as root; another user gets status 2
#     and message 10302), and ignores ORVA_SYSROOT (compiled out);
#   - the manual pages render with "man --warnings -l" and pass
#     "mandoc -Tlint" without a message;
#   - lintian reports nothing but the findings the package overrides.
# Runs as root or as another user (CTest case "package"). Exits 0 when all
# checks pass, 1 otherwise; prints each check.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/orva-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
ok() { printf 'ok   %s\n' "$*"; }
bad() { printf 'FAIL %s\n' "$*"; failed=1; }

if ! deb=$(bash "$top/tools/package.sh" "$scratch/build" 2>"$scratch/build.err" | tail -n 1) ||
   [[ ! -f $deb ]]; then
  cat "$scratch/build.err"
  bad "the package builds"
  exit 1
fi
ok "the package builds: ${deb##*/}"

# The release of project() is the package's version.
release=$(sed -n 's/^project(orvaSchDelete VERSION \([0-9.]*\) .*/\1/p' "$top/CMakeLists.txt")
version=$(dpkg-deb -f "$deb" Version)
[[ $version == "$release-1" ]] && ok "version $version" || bad "version $version, release $release"
[[ $(dpkg-deb -f "$deb" Package) == orvaschdelete ]] && ok "package name" || bad "package name"
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libc6* ]] && ok "computed dependencies: $depends" || bad "dependencies: '$depends'"

# Exactly the runtime files. The companion and its page are there once its
# target and page are in the tree.
expected=(
  ./opt/QKTRorva/bin/orvaSchDelete
  "./usr/sbin/orvaSchDelete -> /opt/QKTRorva/bin/orvaSchDelete"
  ./usr/share/bash-completion/completions/orvaSchDelCheck
  ./usr/share/bash-completion/completions/orvaSchDelete
  ./usr/share/doc/orvaschdelete/changelog.Debian.gz
  ./usr/share/doc/orvaschdelete/copyright
  ./usr/share/doc/orvaschdelete/examples/systemd/README
  ./usr/share/doc/orvaschdelete/examples/systemd/orva-delete-yesterday@.service
  ./usr/share/doc/orvaschdelete/examples/systemd/orva-delete-yesterday@.timer
  ./usr/share/lintian/overrides/orvaschdelete
  ./usr/share/locale/C/LC_MESSAGES/QKTRorva
  ./usr/share/man/man8/orvaSchDelete.8.gz
)
if [[ -n $(find "$scratch/build" -name orvaSchDelCheck -type f -perm -u+x -print -quit) ]]; then
  expected+=(./opt/QKTRorva/bin/orvaSchDelCheck
             "./usr/sbin/orvaSchDelCheck -> /opt/QKTRorva/bin/orvaSchDelCheck")
fi
[[ -f $top/man/orvaSchDelCheck.8 ]] && expected+=(./usr/share/man/man8/orvaSchDelCheck.8.gz)
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
  sort >"$scratch/listed"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected"
if diff -u "$scratch/expected" "$scratch/listed" >"$scratch/diff"; then
  ok "dpkg-deb -c lists exactly the runtime files (${#expected[@]})"
else
  cat "$scratch/diff"
  bad "dpkg-deb -c lists exactly the runtime files"
fi
# Every directory and file is root's, directories 0755, files 0644 or 0755.
if dpkg-deb -c "$deb" | awk '$2 != "root/root" ||
      ($1 ~ /^d/ && $1 != "drwxr-xr-x") ||
      ($1 ~ /^-/ && $1 != "-rw-r--r--" && $1 != "-rwxr-xr-x") { bad = 1; print } END { exit bad }'; then
  ok "owners and modes"
else
  bad "owners and modes"
fi

# Unpacked into a scratch root.
root=$scratch/root
dpkg-deb -x "$deb" "$root"
cmd=$root/opt/QKTRorva/bin/orvaSchDelete
usage='ZqOrva: ERROR: 10300: orvaSchDelete project_name [ -mod 0 to 1 ] [ -sys 0 to 9 ]: Invalid option is specified.'
out=$(env -u NLSPATH LANG=C "$cmd" 2>"$scratch/err"); rc=$?
if [[ $(id -u) -eq 0 ]]; then
  [[ $rc -eq 1 && $out == "$usage" && ! -s $scratch/err ]] &&
    ok "unpacked orvaSchDelete: usage line, status 1" ||
    bad "unpacked orvaSchDelete: status $rc, output '$out', errors '$(cat "$scratch/err")'"
  # ORVA_SYSROOT is compiled out: a relative root is not refused (a build
  # that keeps it ends with status 3 before the usage error).
  out=$(env -u NLSPATH LANG=C ORVA_SYSROOT=relative/root "$cmd" 2>&1); rc=$?
  [[ $rc -eq 1 && $out == "$usage" ]] && ok "ORVA_SYSROOT is ignored" ||
    bad "ORVA_SYSROOT: status $rc, '$out'"
else
  err='ZqOrva: ERROR: 10302: Not a privileged user.'
  [[ $rc -eq 2 && -z $out && $(cat "$scratch/err") == "$err" ]] &&
    ok "unpacked orvaSchDelete: status 2 for a user who is not root (usage line needs root: skipped)" ||
    bad "unpacked orvaSchDelete as $(id -un): status $rc, '$out', '$(cat "$scratch/err")'"
  out=$(env -u NLSPATH LANG=C ORVA_SYSROOT=relative/root "$cmd" 2>&1); rc=$?
  [[ $rc -eq 2 && $out == "$err" ]] && ok "ORVA_SYSROOT is ignored" ||
    bad "ORVA_SYSROOT: status $rc, '$out'"
fi
# The catalog is a compiled one with the English texts of set 1.
cat_file=$root/usr/share/locale/C/LC_MESSAGES/QKTRorva
grep -q 'The project has been deleted successfully.' "$cat_file" 2>/dev/null &&
  ok "English catalog" || bad "English catalog"

# Manual pages.
for page in "$root"/usr/share/man/man8/*.8.gz; do
  name=${page##*/}
  warn=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null)
  want=NAME
  [[ $name == orvaSchDelete.8.gz ]] && want="EXIT STATUS"
  [[ -z $warn && $text == *"$want"* ]] && ok "man --warnings -l $name" ||
    bad "man --warnings -l $name: ${warn:-no $want section}"
  if command -v mandoc >/dev/null; then
    lint=$(zcat "$page" | mandoc -Tlint -W all 2>&1)
    [[ -z $lint ]] && ok "mandoc -Tlint $name" || bad "mandoc -Tlint $name: $lint"
  else
    echo "skip mandoc -Tlint $name: mandoc is not installed"
  fi
done

# The systemd example parses (as instance 0 of the template units).
if command -v systemd-analyze >/dev/null; then
  ex=$root/usr/share/doc/orvaschdelete/examples/systemd
  mkdir -p "$scratch/units"
  cp "$ex/orva-delete-yesterday@.service" "$scratch/units/orva-delete-yesterday@0.service"
  cp "$ex/orva-delete-yesterday@.timer" "$scratch/units/orva-delete-yesterday@0.timer"
  verify=$(cd "$scratch/units" && systemd-analyze verify --man=no \
             ./orva-delete-yesterday@0.service ./orva-delete-yesterday@0.timer 2>&1)
  [[ $? -eq 0 && -z $verify ]] && ok "systemd-analyze verify of the examples" ||
    bad "systemd-analyze verify: $verify"
else
  echo "skip systemd-analyze verify: not installed"
fi

# lintian: nothing but what the package overrides (with the reasons).
if command -v lintian >/dev/null; then
  findings=$(lintian --pedantic --info "$deb" 2>&1 | grep -E '^[EWIPX]:' || true)
  [[ -z $findings ]] && ok "lintian --pedantic: no finding beyond the overrides" ||
    bad "lintian: $findings"
else
  echo "skip lintian: not installed"
fi

exit $failed
