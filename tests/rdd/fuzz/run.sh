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
# The engine is compiled once into objects under $FUZZ_BUILD_DIR (default
# build/fuzz), again only when a source file changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
here=$root/tests/rdd/fuzz
seconds=${1:-120}
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
jobs=$(nproc 2>/dev/null || echo 2)
mkdir -p "$out/generated" "$out/obj" "$out/corpus/dbf" "$out/corpus/ntx" "$out/corpus/memo"
sed -e 's/@PROJECT_VERSION@/fuzz/' -e 's/@CNM_BUILD_DATE@/fuzz/' \
  "$root/source/frame/version.h.in" > "$out/generated/version.h"

flags="-std=c++20 -g -O1 -fsanitize=address,undefined -fno-sanitize-recover=undefined \
  -I$root/source -I$root/tests -I$out/generated"
dirs="platform platform/posix frame rdd rdd/dbfdbt rdd/dbfntx expr"
stamp=$out/obj/.built
if [ ! -f "$stamp" ] || [ -n "$(find "$root/source" -newer "$stamp" -print -quit)" ]; then
  echo "compiling the engine for fuzzing"
  rm -f "$out"/obj/*.o
  for d in $dirs; do ls "$root/source/$d"/*.cpp; done |
    xargs -P "$jobs" -I{} sh -c \
      'o="$0/obj/$(echo "$1" | sed "s|.*/source/||; s|/|_|g; s|\.cpp$|.o|")"; clang++ $2 -fsanitize=fuzzer-no-link -c "$1" -o "$o"' \
      "$out" {} "$flags"
  touch "$stamp"
fi
for target in dbf_open_fuzz ntx_fuzz memo_fuzz; do
  clang++ $flags -fsanitize=fuzzer "$out"/obj/*.o "$here/$target.cpp" -o "$out/$target"
done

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
