#!/usr/bin/env bash
# Builds everything and runs every test: the unit tests twice (a plain
# build and one under AddressSanitizer and UndefinedBehaviorSanitizer) and
# the end-to-end tests of the real binary in a pseudo-terminal, the Windows
# build (cross-compiled) with its unit and end-to-end tests under Wine, and
# bounded fuzzing runs of the table, index and memo readers.
# On a fresh machine run as root, it first installs what is missing.
# Every build folder is configured with the options it needs, so a folder
# another command configured first (tools/run-example.sh builds in its own)
# never changes what is tested; a build without tests fails loudly.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
# Each stage's heading shows the minutes and seconds since the start.
stage() { printf '== %s [%d:%02d]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); }

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev libgmock-dev)
command -v dbview >/dev/null || need+=(dbview)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v clang++ >/dev/null || need+=(clang)
command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
[ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
[ -x /usr/lib/wine/wine64 ] || need+=(wine64)
compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
for mod in dbfread:python3-dbfread pyte:python3-pyte pexpect:python3-pexpect pytest:python3-pytest; do
  /usr/bin/python3 -c "import ${mod%%:*}" 2>/dev/null || need+=("${mod##*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    stage "installing: ${need[*]}"
    apt-get update -qq >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "missing packages (run as root to install them): ${need[*]}" >&2
    exit 1
  fi
fi

build() {  # build <dir> <cmake args...>; optimised, without debug information (no test reads it)
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DCNM_TESTS=ON "$@" >/dev/null
  nice -n "${niceness:-0}" cmake --build "$dir" -j "$jobs"
}

unit_tests() {  # unit_tests <dir> <timeout>; a build without tests is an error
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout "$2")
  # The reason a test gave for skipping itself (a tool or privilege it lacks).
  awk '/^\[ RUN      \] /{name=$4} /: Skipped$/{getline why; print "   skipped " name ": " why}' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}

logs=$root/build/logs
timed() {  # timed <command...>: runs it, then tells when it ended
  local status=0
  "$@" || status=$?
  printf '   (ended at %d:%02d)\n' $((SECONDS / 60)) $((SECONDS % 60))
  return $status
}
e2e_linux() {
  CNMAPPER="$root/build/release/cnmapper" /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider "$root/tests/e2e"
}
windows_build() {
  # -O1: the Windows tests check behaviour, not speed, and it builds in
  # far less time than the shipped program's -O2.
  nice -n 10 cmake -S "$root" -B build/windows -DCNM_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null
  nice -n 10 cmake --build build/windows -j "$jobs"
}
fuzz() {
  FUZZ_BUILD_DIR="$root/build/sanitize" nice -n 10 bash "$root/tests/rdd/fuzz/run.sh" "${CNM_FUZZ_SECONDS:-60}"
}

stage "build"
build build/release -DCNM_SANITIZE=OFF
stage "unit tests"
unit_tests build/release 300

# The Linux end-to-end tests mostly wait (on the program's ten-second key
# wait, on the terminal), so the builds and the fuzzing run beside them,
# niced so that the timing of the end-to-end tests stays that of a quiet
# machine: first the sanitizer build, then the Windows build and the
# fuzzing. The Windows end-to-end tests come last and alone: Wine's
# console is slow to hand typed keys over on a loaded machine. Each side
# stage writes its own log, shown when it is done.
mkdir -p "$logs"
stage "end-to-end tests begin, beside the sanitizer build"
( timed e2e_linux ) </dev/null >"$logs/e2e.log" 2>&1 & e2e_pid=$!
failed=()
stage "build (address and undefined-behaviour sanitizers, clang, with the fuzz targets)"
# clang builds the sanitizer build in about half the time g++ takes, and the
# same objects serve the fuzz targets.
niceness=10 build build/sanitize -DCMAKE_CXX_COMPILER=clang++ -DCNM_SANITIZE=ON -DCNM_FUZZ=ON
wait $e2e_pid || failed+=("end-to-end tests")
stage "end-to-end tests"; cat "$logs/e2e.log"
stage "unit tests (sanitizers)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 unit_tests build/sanitize 600

stage "the Windows build and fuzzing, side by side"
( timed windows_build ) </dev/null >"$logs/windows-build.log" 2>&1 & windows_pid=$!
( timed fuzz ) </dev/null >"$logs/fuzz.log" 2>&1 & fuzz_pid=$!
wait $windows_pid || failed+=("Windows build")
wait $fuzz_pid || failed+=("fuzzing")
stage "build (Windows, MinGW-w64 cross compiler)"; tail -n 3 "$logs/windows-build.log"
stage "fuzzing the table, index and memo readers (${CNM_FUZZ_SECONDS:-60} s in all)"; cat "$logs/fuzz.log"
if [ ${#failed[@]} -gt 0 ]; then
  stage "FAILED: ${failed[*]} (logs in $logs)" >&2
  exit 1
fi

# One Wine prefix for the Windows tests, in the build folder. A new prefix
# is made first, without the .NET and HTML engines (which Wine would offer
# to download), and its server is let end: a persistent server started
# before the prefix is whole leaves Wine's console slow to hand typed keys
# over for the rest of the run. Then one server stays up for the whole
# stage (each start takes a fraction of a second) and is ended with it;
# Wine's own background programs are started with it, away from the output
# of the tests (a test binary that started them would hand them its output,
# and ctest would wait for them).
export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY  # a message box then returns at once instead of waiting on a desktop
if [ ! -d "$WINEPREFIX/drive_c" ]; then
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  WINEDLLOVERRIDES="mscoree=;mshtml=" /usr/lib/wine/wine64 wineboot -i </dev/null >/dev/null 2>&1 || true
  /usr/lib/wine/wineserver -w
fi
/usr/lib/wine/wineserver -p || true  # 2: a server of this prefix already runs
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
/usr/lib/wine/wine64 wineboot </dev/null >/dev/null 2>&1 || true
stage "unit tests (Windows build, under Wine)"
unit_tests build/windows 300
stage "end-to-end tests (Windows build, under Wine)"
CNMAPPER="$root/build/windows/cnmapper" /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider "$root/tests/e2e"
stage "all tests passed"
