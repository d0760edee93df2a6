#!/usr/bin/env bash
# The test command: builds what the chosen stages need and runs their tests.
#
#   tools/test.sh [STAGE...]     no stage: all five, as .ci/run runs them
#
#   unit      the unit tests of the plain build (build/release, g++)
#   e2e       the end-to-end tests of the real program, in a pseudo-terminal
#             of its own or with none (build/release: the program and the
#             console probe only)
#   sanitize  the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer
#             (build/sanitize, clang; it also links the fuzz targets)
#   windows   the Windows build (build/windows, cross-compiled with MinGW-w64,
#             the workbook library cross-built once into build/deps by
#             tools/build-xlsxwriter-mingw.sh), then its unit and end-to-end
#             tests under Wine (the program of build/release beside it, for
#             the tests that compare the two)
#   fuzz      bounded fuzzing of the table, index and memo readers and of the
#             job with the fuzz targets of build/sanitize, each on both read
#             paths (CNM_FUZZ_SECONDS, default 60 in all)
#
# Stages run in the order above, whatever order they are named in; stages
# that mostly wait run side by side (see below), each writing its log to
# build/logs. When any stage fails, the stages still running beside it are
# stopped (their process groups ended) and every log not yet shown is shown.
# On a fresh machine run as root, it first installs what the chosen stages
# need. Every build folder is configured with the options it needs, so a
# folder another command configured first (tools/run-example.sh builds in
# its own) never changes what is tested; a build without tests fails loudly.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc 2>/dev/null || echo 2)
# Each stage's heading shows the minutes and seconds since the start.
stage() { printf '== %s [%d:%02d]\n' "$*" $((SECONDS / 60)) $((SECONDS % 60)); heading=$*; }
heading=

all_stages=(unit e2e sanitize windows fuzz)
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${all_stages[@]}")
for s in "${chosen[@]}"; do
  case " ${all_stages[*]} " in
    *" $s "*) ;;
    *) echo "unknown stage: $s (stages: ${all_stages[*]})" >&2; exit 2 ;;
  esac
done
want() { case " ${chosen[*]} " in *" $1 "*) return 0 ;; esac; return 1; }

# ---- What the chosen stages need --------------------------------------------
has_gtest() {  # GoogleTest and GoogleMock headers the compiler finds
  printf '#include <gtest/gtest.h>\n#include <gmock/gmock.h>\n' | g++ -x c++ -fsyntax-only - 2>/dev/null
}
has_xlsxwriter() {  # the workbook library's headers, with the zlib header they include
  printf '#include <xlsxwriter.h>\n' | g++ -x c++ -fsyntax-only - 2>/dev/null
}
has_python() {  # found without being imported (importing some takes a second)
  /usr/bin/python3 -c "import importlib.util, sys; sys.exit(importlib.util.find_spec('$1') is None)" 2>/dev/null
}
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
has_gtest || need+=(libgtest-dev libgmock-dev)  # every Linux build folder is a test build
has_xlsxwriter || need+=(libxlsxwriter-dev zlib1g-dev)  # and links the workbook library
if want unit || want sanitize; then  # tables checked by outside readers
  command -v dbview >/dev/null || need+=(dbview)
  has_python dbfread || need+=(python3-dbfread)
fi
if want unit || want sanitize || want windows; then  # the workbook read back by an outside reader
  has_python openpyxl || need+=(python3-openpyxl)
fi
if want sanitize || want fuzz; then
  command -v clang++ >/dev/null || need+=(clang)
  compgen -G "/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a" >/dev/null || need+=(libclang-rt-dev)
fi
if want e2e || want windows; then
  for mod in dbfread:python3-dbfread pyte:python3-pyte pexpect:python3-pexpect pytest:python3-pytest; do
    has_python "${mod%%:*}" || need+=("${mod##*:}")
  done
fi
if want e2e; then  # the manual page is checked as installed
  command -v groff >/dev/null || need+=(groff-base)
  command -v man >/dev/null || need+=(man-db)
fi
if want windows; then
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || need+=(g++-mingw-w64-x86-64-posix)
  # GoogleTest's sources, built with the cross compiler (where Debian puts them).
  [ -f /usr/src/googletest/CMakeLists.txt ] || need+=(googletest)
  # What tools/build-xlsxwriter-mingw.sh needs to cross-build the workbook
  # library: MinGW-w64's static zlib, and dpkg-source to unpack the source.
  [ -f /usr/x86_64-w64-mingw32/lib/libz.a ] || need+=(libz-mingw-w64-dev)
  command -v dpkg-source >/dev/null || need+=(dpkg-dev)
  . tests/e2e/wine_tools.sh
  [ -n "$cnm_wine" ] && [ -n "$cnm_wineserver" ] || need+=(wine64)
fi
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

# ---- Builds and test runs ---------------------------------------------------
configure() {  # configure <dir> <cmake args...>; optimised, without debug information (no test reads it)
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DCNM_TESTS=ON "$@" >/dev/null
}
compile() {  # compile <dir> [targets...]; all targets when none is named
  local dir=$1; shift
  local targets=()
  [ $# = 0 ] || targets=(--target "$@")
  nice -n "${niceness:-0}" cmake --build "$dir" -j "$jobs" "${targets[@]}"
}
release() { configure build/release -DCNM_SANITIZE=OFF && compile build/release "$@"; }
# clang builds the sanitizer build in about half the time g++ takes, and the
# same objects serve the fuzz targets.
sanitize_config() { configure build/sanitize -DCMAKE_CXX_COMPILER=clang++ -DCNM_SANITIZE=ON -DCNM_FUZZ=ON; }
windows_build() {
  # The workbook library first: cross-built once, then reused.
  nice -n "${niceness:-0}" bash "$root/tools/build-xlsxwriter-mingw.sh" &&
  # -O1: the Windows tests check behaviour, not speed, and it builds in
  # far less time than the shipped program's -O2.
  nice -n "${niceness:-0}" cmake -S "$root" -B build/windows -DCNM_TESTS=ON -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" >/dev/null &&
    compile build/windows
}
fuzz() {  # builds the fuzz targets of build/sanitize, then runs them
  sanitize_config && FUZZ_BUILD_DIR="$root/build/sanitize" nice -n "${niceness:-0}" \
    bash "$root/tests/rdd/fuzz/run.sh" "${CNM_FUZZ_SECONDS:-60}"
}
unit_tests() {  # unit_tests <dir> <timeout>; a build without tests is an error
  (cd "$1" && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout "$2")
  # The reason a test gave for skipping itself (a tool or privilege it lacks).
  awk '/^\[ RUN      \] /{name=$4} /: Skipped$/{getline why; print "   skipped " name ": " why}' \
    "$1/Testing/Temporary/LastTest.log" 2>/dev/null || true
}
e2e() {  # e2e <binary>: the end-to-end tests against it
  CNMAPPER="$1" /usr/bin/python3 -m pytest -q -rs -p no:cacheprovider "$root/tests/e2e"
}

# ---- Stages side by side ----------------------------------------------------
# A side stage runs in a process group of its own (so that stopping it ends
# everything it started) and writes its log; finish_side waits for it and
# shows the log.
logs=$root/build/logs
side_names=() side_pids=() side_logs=()
show_log() {  # the whole log, ended by a line end
  cat "$1"
  [ -z "$(tail -c 1 "$1")" ] || echo
}
start_side() {  # start_side <name> <log name> <command...>
  local name=$1 log=$logs/$2.log; shift 2
  mkdir -p "$logs"
  set -m
  ( set +m; status=0; "$@" || status=$?
    printf '   (ended at %d:%02d)\n' $((SECONDS / 60)) $((SECONDS % 60)); exit $status ) </dev/null >"$log" 2>&1 &
  set +m
  side_names+=("$name") side_pids+=($!) side_logs+=("$log")
}
finish_side() {  # finish_side <name> <heading> [tail]: waits, shows the log; a failure ends the run
  local i log status=0
  for i in "${!side_names[@]}"; do
    [ "${side_names[$i]}" = "$1" ] || continue
    log=${side_logs[$i]}
    wait "${side_pids[$i]}" || status=$?
    unset "side_names[$i]" "side_pids[$i]" "side_logs[$i]"
    stage "$2"
    # A build's log is long: its end shows the build went through.
    if [ $status = 0 ] && [ "${3:-}" = tail ]; then tail -n 3 "$log"; else show_log "$log"; fi
    if [ $status != 0 ]; then
      stage "FAILED: $1 (log: ${log#"$root"/})" >&2
      exit 1
    fi
  done
}
wine_server=
on_exit() {
  local status=$? i failed_at=$heading
  trap - EXIT INT TERM
  if [ $status != 0 ]; then
    # The stages still beside: stopped, and their logs shown.
    for i in "${!side_names[@]}"; do
      if kill -0 "${side_pids[$i]}" 2>/dev/null; then
        kill -TERM -- "-${side_pids[$i]}" 2>/dev/null || true
        wait "${side_pids[$i]}" 2>/dev/null || true
        stage "stopped: ${side_names[$i]}, its log so far"
      else
        wait "${side_pids[$i]}" 2>/dev/null || true
        stage "${side_names[$i]}, its log"
      fi
      show_log "${side_logs[$i]}"
    done
    [ ${#side_names[@]} = 0 ] || stage "logs in ${logs#"$root"/}"
  fi
  [ $status = 0 ] || [ "${failed_at#FAILED}" != "$failed_at" ] || stage "FAILED at: $failed_at" >&2
  [ -z "$wine_server" ] || "$wine_server" -k 2>/dev/null || true
  exit $status
}
trap on_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# ---- The stages, in their order ---------------------------------------------
if want unit; then
  stage "build"
  release
  stage "unit tests"
  unit_tests build/release 300
elif want e2e || want windows; then
  stage "build (the program$(want e2e && echo " and the console probe"))"
  release cnmapper $(want e2e && echo cnm_console_probe)
fi

# The Linux end-to-end tests mostly wait (on the program's ten-second key
# wait, on the terminal), so the sanitizer build runs beside them, niced so
# that the timing of the end-to-end tests stays that of a quiet machine.
if want e2e && want sanitize; then
  stage "end-to-end tests begin, beside the sanitizer build"
  start_side "end-to-end tests" e2e e2e "$root/build/release/cnmapper"
elif want e2e; then
  stage "end-to-end tests"
  e2e "$root/build/release/cnmapper"
fi
if want sanitize; then
  stage "build (address and undefined-behaviour sanitizers, clang, with the fuzz targets)"
  want e2e && niceness=10
  sanitize_config
  compile build/sanitize
  niceness=0
  finish_side "end-to-end tests" "end-to-end tests"
  stage "unit tests (sanitizers)"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 unit_tests build/sanitize 600
fi

# The Windows build and the fuzzing side by side, both niced.
fuzz_heading="fuzzing the table, index and memo readers and the job, both read paths (${CNM_FUZZ_SECONDS:-60} s in all)"
windows_heading="build (Windows, MinGW-w64 cross compiler)"
if want windows && want fuzz; then
  stage "the Windows build and fuzzing, side by side"
  niceness=10
  start_side "windows build" windows-build windows_build
  start_side "fuzzing" fuzz fuzz
  niceness=0
  finish_side "windows build" "$windows_heading" tail
  finish_side "fuzzing" "$fuzz_heading"
elif want windows; then
  stage "$windows_heading"
  windows_build
elif want fuzz; then
  stage "$fuzz_heading"
  fuzz
fi

# The Windows tests come last and alone: Wine's console is slow to hand
# typed keys over on a loaded machine. One Wine prefix serves them, in the
# build folder. A new prefix is made first, without the .NET and HTML
# engines (which Wine would offer to download), and its server is let end:
# a persistent server started before the prefix is whole leaves Wine's
# console slow to hand typed keys over for the rest of the run. Then one
# server stays up for the whole stage (each start takes a fraction of a
# second) and is ended with it; Wine's own background programs are started
# with it, away from the output of the tests (a test binary that started
# them would hand them its output, and ctest would wait for them).
if want windows; then
  . tests/e2e/wine_tools.sh
  export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY  # a message box then returns at once instead of waiting on a desktop
  if [ ! -d "$WINEPREFIX/drive_c" ]; then
    "$cnm_wineserver" -k 2>/dev/null || true
    WINEDLLOVERRIDES="mscoree=;mshtml=" "$cnm_wine" wineboot -i </dev/null >/dev/null 2>&1 || true
    "$cnm_wineserver" -w
  fi
  wine_server=$cnm_wineserver
  # Starts the prefix's server to stay up; it refuses (exit code 2) when
  # one of this prefix already runs, which serves as well.
  "$cnm_wineserver" -p || true
  "$cnm_wine" wineboot </dev/null >/dev/null 2>&1 || true
  stage "unit tests (Windows build, under Wine)"
  unit_tests build/windows 300
  stage "end-to-end tests (Windows build, under Wine)"
  e2e "$root/build/windows/cnmapper"
fi
stage "passed: ${chosen[*]}"
