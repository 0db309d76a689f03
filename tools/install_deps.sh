#!/usr/bin/env bash
# Installs what the build, the tests and the demo need on a Debian 12 machine
# (run as root). Installs only what is missing.
set -euo pipefail
need=()
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
# The package and its test: dpkg-dev (dpkg-shlibdeps for the computed
# dependencies), fakeroot, lintian, mandoc and man-db (the manual page checks);
# clang and its runtime for the fuzz targets (libFuzzer).
# The Windows build: the mingw-w64 cross compilers (the posix thread model, for
# std::thread and std::mutex), GoogleTest's sources to build with them, and
# the 64-bit wine that runs its tests. wine64 puts the loader at
# /usr/lib/wine/wine64; wine adds the wrappers on PATH (wineboot, wineserver).
# No wine32: every program of the build is 64-bit.
for p in g++ cmake ninja-build libgtest-dev libbenchmark-dev libc-bin libc-dev-bin locales strace \
         util-linux procps coreutils dpkg-dev fakeroot lintian mandoc man-db clang libclang-rt-14-dev \
         g++-mingw-w64-x86-64-posix googletest wine wine64; do
  have_pkg "$p" || need+=("$p")
done
if ((${#need[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${need[@]}"
fi
