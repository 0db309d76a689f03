#!/usr/bin/env bash
# Builds the Debian package: a Release build without the sandbox root, the
# testing tools and the tests (the "package" presets), then CPack DEB.
#
#   bash tools/package.sh [BUILD_DIR]      (default: build-package)
#
# Prints the path of the package on its last line.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$top/build-package}
jobs=${ORVA_JOBS:-8}
cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DORVA_WITH_SYSROOT=OFF -DORVA_BUILD_TESTING_TOOLS=OFF -DORVA_BUILD_TESTS=OFF \
  -DORVA_HARDEN=ON >/dev/null
cmake --build "$dir" -j "$jobs" >/dev/null
(cd "$dir" && cpack -G DEB >/dev/null)
ls "$dir"/*.deb
