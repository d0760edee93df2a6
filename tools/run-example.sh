#!/usr/bin/env bash
# Builds cnmapper and runs the job on the bundled example data in a scratch
# directory (the examples themselves stay untouched). It builds in a folder of
# its own, build/example, so it never changes the builds of the test command.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
# The workbook library, with the zlib header its headers include.
printf '#include <xlsxwriter.h>\n' | g++ -x c++ -fsyntax-only - 2>/dev/null || need+=(libxlsxwriter-dev zlib1g-dev)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
  else
    echo "missing packages (run as root to install them): ${need[*]}" >&2
    exit 1
  fi
fi
build=build/example
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCNM_TESTS=OFF -DCNM_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target cnmapper >/dev/null
scratch=$(mktemp -d "${TMPDIR:-/tmp}/cnmapper-example.XXXXXX")
cp "$root"/examples/*.dbf "$scratch"/
cd "$scratch"
echo "running cnmapper in $scratch"
status=0
"$root/$build/cnmapper" || status=$?
echo "exit code $status; the tables are in $scratch"
exit $status
