#!/bin/bash
# The Windows cross check: configures and builds src/ with the MinGW-w64
# cross compiler (tests and testing tools off) and checks that every unit
# that does not compile stops at an #error of its own (a unit that has no
# Windows form yet says so), never at a POSIX header or call that the
# Windows build cannot have.
#
#   tools/cross_check.sh SOURCE_DIR [BUILD_DIR]
#
# ORVA_CROSS_FLOORS: the floors of src/ held to the rule (the others are
# listed but not judged until they have moved their system calls).
# ORVA_CROSS_CXX / ORVA_CROSS_CC: the cross compilers.
# Exit status 0: the rule holds; 1: it does not; 77: no cross compiler.
set -u
src=${1:?usage: cross_check.sh SOURCE_DIR [BUILD_DIR]}
build=${2:-}
cxx=${ORVA_CROSS_CXX:-x86_64-w64-mingw32-g++-posix}
cc=${ORVA_CROSS_CC:-x86_64-w64-mingw32-gcc-posix}
floors=${ORVA_CROSS_FLOORS:-"platform util config log db daemon access command companion"}

if ! command -v "$cxx" >/dev/null || ! command -v "$cc" >/dev/null; then
  echo "cross check: $cxx not installed (apt-get install g++-mingw-w64-x86-64-posix)"
  exit 77
fi
if [ -n "$build" ]; then
  mkdir -p "$build"
else
  build=$(mktemp -d)
  trap 'rm -rf "$build"' EXIT
fi

if ! cmake -S "$src" -B "$build" -G Ninja -DCMAKE_SYSTEM_NAME=Windows \
     -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
     -DORVA_BUILD_TESTS=OFF -DORVA_BUILD_TESTING_TOOLS=OFF -DORVA_WINDOWS_FLOORS=ON \
     >"$build/configure.log" 2>&1; then
  cat "$build/configure.log"
  echo "cross check: the Windows configuration fails"
  exit 1
fi
cmake --build "$build" -- -k 0 -j "${ORVA_CROSS_JOBS:-8}" >"$build/build.log" 2>&1

# Each failed unit: its "FAILED: <object>" line, then (the build stops a
# unit at its first error) one error line, which must be an #error: of the
# unit's own system part (a *_posix.cpp file), or of a header that the build
# lacks on purpose (a record layout that does not exist for Windows). A
# portable unit that reaches a POSIX header is wrong.
awk -v floors=" $floors " '
  /^FAILED: / {
    obj = $2
    unit = ""
    if (match(obj, /^src\/[a-z]+\/CMakeFiles\/[^\/]+\.dir\//)) {
      floor = obj; sub(/^src\//, "", floor); sub(/\/.*/, "", floor)
      unit = substr(obj, RLENGTH + 1); sub(/\.obj$/, "", unit)
      unit = "src/" floor "/" unit
    }
    next
  }
  unit != "" && / (fatal )?error: / {
    judged = index(floors, " " floor " ") > 0
    posix_unit = unit ~ /_posix\.cpp$/
    if ($0 ~ /error: #error / && (posix_unit || $0 !~ /platform\/posix\// || !judged)) {
      msg = $0; sub(/.*#error /, "", msg)
      printf "%-8s %s: %s\n", (judged ? "stopped" : "later"), unit, msg
    } else {
      printf "%-8s %s: %s\n", (judged ? "WRONG" : "later"), unit, $0
      if (judged) wrong++
    }
    unit = ""
  }
  END { exit wrong > 0 }
' "$build/build.log"
rc=$?
if [ $rc -ne 0 ]; then
  echo "cross check: units of the floors [$floors] fail other than by their #error"
  exit 1
fi
echo "cross check: every failing unit of the floors [$floors] stops at its #error"
