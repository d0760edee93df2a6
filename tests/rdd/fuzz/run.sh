#!/usr/bin/env bash
# Builds the table engine's fuzz target with clang (libFuzzer, address and
# undefined-behaviour sanitizers) and runs it for a bounded time.
#   tests/rdd/fuzz/run.sh [seconds]     (default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
seconds=${1:-60}
out=${FUZZ_BUILD_DIR:-$root/build/fuzz}
mkdir -p "$out/generated" "$out/corpus"
sed -e 's/@PROJECT_VERSION@/fuzz/' -e 's/@CNM_BUILD_DATE@/fuzz/' \
  "$root/source/frame/version.h.in" > "$out/generated/version.h"
srcs=$(ls "$root"/source/platform/*.cpp "$root"/source/platform/posix/*.cpp "$root"/source/frame/*.cpp "$root"/source/rdd/*.cpp \
  "$root"/source/rdd/dbfdbt/*.cpp)
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/source" -I"$out/generated" $srcs "$root/tests/rdd/fuzz/dbf_open_fuzz.cpp" -o "$out/dbf_open_fuzz"
# Seeds: the checked-in real tables.
cp "$root"/tests/fixtures/realworld/*.dbf "$out/corpus/" 2>/dev/null || true
cd "$out"
./dbf_open_fuzz -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=1024 -timeout=10 "$out/corpus" \
  2>&1 | tail -n 15
