#!/usr/bin/env bash
# Builds the table engine's fuzz targets with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs each for its share of a bounded
# time:
#   dbf_open_fuzz  a table (and memo) file: open, read every field, change,
#                  append, close; seeds: the checked-in real tables
#   ntx_fuzz       an index file over a fixed table: open, seek, walk, one
#                  key change; seeds: corpus/ntx
#   memo_fuzz      memo references and a memo file: read every memo, write
#                  one; seeds: corpus/memo
#
#   tests/rdd/fuzz/run.sh [seconds]     (default 120, for all three together)
#
# The targets are built with CMake in $FUZZ_BUILD_DIR (default build/fuzz)
# with clang, the sanitizers and CNM_FUZZ=ON; the test command passes its
# sanitizer build folder, which is configured that way, so only the three
# targets are linked here.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
here=$root/tests/rdd/fuzz
seconds=${1:-120}
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out/corpus/dbf" "$out/corpus/ntx" "$out/corpus/memo"
cmake -S "$root" -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCNM_SANITIZE=ON -DCNM_FUZZ=ON >/dev/null
cmake --build "$out" -j "$jobs" --target dbf_open_fuzz ntx_fuzz memo_fuzz >/dev/null

cp "$root"/tests/fixtures/realworld/*.dbf "$out/corpus/dbf/" 2>/dev/null || true
share=$(( seconds / 3 > 0 ? seconds / 3 : 1 ))
cd "$out"
run() {  # run <target> <seeds...>: new inputs go to the first corpus folder
  local target=$1; shift
  echo "-- $target ($share s)"
  # The engine's debug note on each corrupt index page is left out.
  "./$target" -max_total_time="$share" -max_len=65536 -rss_limit_mb=1024 -timeout=10 "$@" 2>&1 |
    { grep -v '^ntx corruption: ' || true; } | tail -n 8
}
run dbf_open_fuzz "$out/corpus/dbf"
run ntx_fuzz "$out/corpus/ntx" "$here/corpus/ntx"
run memo_fuzz "$out/corpus/memo" "$here/corpus/memo"
