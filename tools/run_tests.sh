#!/usr/bin/env bash
# Builds the project twice (plain, and with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every test of both builds under CTest.
# The plain build's CTest case "package" also builds the Debian package (a
# Release build of its own) and checks it; the sanitizer build leaves it out,
# since the package does not depend on how the tests were built.
# Then it builds the fuzz targets with clang (libFuzzer) and runs their short
# smoke runs (label fuzz, well under a minute).
# Then the Windows build (the "windows" preset: mingw-w64 cross build) and its
# tests, which run under wine, each in a sandbox prefix of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/tools/install_deps.sh"
jobs=$(nproc)
status=0
for cfg in plain asan; do
  dir="$top/build-test-$cfg"
  flags=()
  [[ $cfg == asan ]] && flags+=(-DORVA_SANITIZE=ON)
  cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "=== tests: $cfg build ==="
  label_flags=()
  [[ $cfg == asan ]] && label_flags+=(-LE package)
  (cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600 "${label_flags[@]}") || status=1
done
dir="$top/build-test-fuzz"
CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVA_FUZZ=ON -DORVA_BUILD_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$jobs" --target orva_fuzz_all
echo "=== tests: fuzz smoke runs (clang) ==="
(cd "$dir" && ctest -j "$jobs" -L fuzz --output-on-failure --timeout 120) || status=1
dir="$top/build-test-windows"
cmake -S "$top" --preset windows -B "$dir" >/dev/null
cmake --build "$dir" -j "$jobs"
echo "=== tests: windows build (under wine) ==="
# A case that fails is run once more before it fails the run: under a loaded
# machine wine has been seen to fail a case now and then that passes on its
# own (its output stays in the log above the second run).
(cd "$dir" && ctest -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:2) || status=1
exit $status
