#!/usr/bin/env bash
# Builds the workbook library (libxlsxwriter) for the Windows build: Debian's
# source package of it, cross-compiled as a static library with the
# project's MinGW-w64 toolchain file and installed into
# build/deps/xlsxwriter-mingw/install, where the Windows build's CMake looks
# for it (cmake/xlsxwriter.cmake). zlib comes from Debian's
# libz-mingw-w64-dev; the library's own ZIP writer, temporary files, MD5 and
# number formatting are built into it from its sources.
#
# It builds once: later runs see the stamp and end at once, unless the
# source version apt offers, this script or the toolchain file changed.
# As root it first installs what it lacks and, when apt knows no source
# packages, adds a deb-src entry for each Debian entry of the machine
# (same URIs, suites and components) and reads the new lists.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
deps=$root/build/deps/xlsxwriter-mingw
prefix=$deps/install
toolchain=$root/cmake/mingw-w64-x86_64.cmake
mingw_root=/usr/x86_64-w64-mingw32
package=libxlsxwriter
mkdir -p "$deps"

# One build at a time in this folder (the test command and a hand-made
# Windows build may start together).
exec 9>"$deps/lock"
flock 9

as_root_or_fail() {  # as_root_or_fail <what is missing>
  [ "$(id -u)" = 0 ] && return
  echo "build-xlsxwriter-mingw.sh: $1 (run as root to set it up)" >&2
  exit 1
}

need=()
command -v cmake >/dev/null || need+=(cmake)
command -v x86_64-w64-mingw32-gcc-posix >/dev/null || need+=(gcc-mingw-w64-x86-64-posix)
[ -f $mingw_root/lib/libz.a ] || need+=(libz-mingw-w64-dev)
command -v dpkg-source >/dev/null || need+=(dpkg-dev)  # unpacks the source package
if [ ${#need[@]} -gt 0 ]; then
  as_root_or_fail "missing packages: ${need[*]}"
  apt-get update -qq >/dev/null 2>&1 || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${need[@]}" >/dev/null
fi

# What the build depends on: the source version apt offers and the recipe.
# The version changes only with apt's source lists: while none is newer
# than the stamp, the stamp's version stands and apt is not asked (which
# takes a second).
recipe=$(cat "$root/tools/build-xlsxwriter-mingw.sh" "$toolchain" | sha256sum | cut -c1-16)
stamp_file=$deps/stamp
built() { [ -f "$prefix/lib/libxlsxwriter.a" ] && [ -f "$stamp_file" ]; }
if built && [ "$(cut -d' ' -f2 "$stamp_file")" = "$recipe" ] &&
   [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*_Sources*' -newer "$stamp_file" 2>/dev/null)" ]; then
  exit 0
fi

# The deb-src entries: the machine's Debian entries ("Types: deb" stanzas of
# debian.sources, or "deb" lines of sources.list) as source entries.
deb_src_entries() {
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk 'BEGIN { RS = ""; FS = "\n" }
      {
        out = ""; binary = 0; source = 0
        for (i = 1; i <= NF; i++) {
          line = $i
          if (line ~ /^#/) continue
          if (tolower(line) ~ /^types:/) {
            if (line ~ /[ \t]deb([ \t]|$)/) binary = 1
            if (line ~ /deb-src/) source = 1
            line = "Types: deb-src"
          }
          out = out line "\n"
        }
        if (binary && !source) printf "%s\n", out
      }' /etc/apt/sources.list.d/debian.sources
  elif [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[ \t]*deb[ \t]/deb-src /p' /etc/apt/sources.list
  fi
}
# The version apt would fetch, from the name of its .dsc file; empty when
# apt knows no source package of that name.
source_version() {
  { apt-get source --print-uris -qq "$package" 2>/dev/null || true; } |
    sed -n "s/.* ${package}_\(.*\)\.dsc .*/\1/p" | head -n 1
}
version=$(source_version)
if [ -z "$version" ]; then
  as_root_or_fail "apt knows no source package $package (no deb-src entry)"
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    list=/etc/apt/sources.list.d/cnmapper-deb-src.sources
  else
    list=/etc/apt/sources.list.d/cnmapper-deb-src.list
  fi
  if [ ! -f "$list" ]; then
    entries=$(deb_src_entries)
    [ -n "$entries" ] || { echo "build-xlsxwriter-mingw.sh: no Debian entry in /etc/apt to derive a deb-src entry from" >&2; exit 1; }
    printf '# Source packages of the same archives (the Windows build compiles one).\n%s\n' "$entries" >"$list"
  fi
  apt-get update -qq >/dev/null 2>&1 || true
  version=$(source_version)
  [ -n "$version" ] || { echo "build-xlsxwriter-mingw.sh: apt still offers no source of $package" >&2; exit 1; }
fi

stamp="$version $recipe"
if built && [ "$(cat "$stamp_file")" = "$stamp" ]; then
  touch "$stamp_file"  # newer than the lists it was checked against
  exit 0
fi

echo "building $package $version for Windows in ${deps#"$root"/}"
work=$deps/work
log=$deps/build.log  # what the download and the build print, shown on failure
failed() {  # failed <what>
  tail -n 40 "$log" >&2
  echo "build-xlsxwriter-mingw.sh: $1 (log: ${log#"$root"/})" >&2
  exit 1
}
rm -rf "$work" "$prefix.new"
mkdir -p "$work"
# The source, unpacked as Debian builds it (its patches applied).
(cd "$work" && apt-get source -q "$package=$version") >"$log" 2>&1 || failed "apt-get source $package=$version failed"
src=$(find "$work" -mindepth 1 -maxdepth 1 -type d -name "$package-*" | head -n 1)
[ -n "$src" ] || failed "no unpacked source in ${work#"$root"/}"

# Static, with its own ZIP writer (Debian's MinGW-w64 zlib has no minizip
# beside it) and its own temporary files, made in the folder the program
# names (tmpdir), else in %TMP% or %TEMP%: the C runtime's tmpfile() would
# make them in the root of drive C:, which a user may not write to.
# No tests, no examples.
build_library() {
  cmake -S "$src" -B "$work/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix.new" -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF \
    -DUSE_SYSTEM_MINIZIP=OFF -DUSE_STANDARD_TMPFILE=OFF \
    -DZLIB_INCLUDE_DIR=$mingw_root/include -DZLIB_LIBRARY=$mingw_root/lib/libz.a &&
    cmake --build "$work/build" -j "$(nproc 2>/dev/null || echo 2)" &&
    cmake --install "$work/build"
}
build_library >>"$log" 2>&1 || failed "the build failed"
[ -f "$prefix.new/lib/libxlsxwriter.a" ] || failed "the build left no libxlsxwriter.a"
rm -rf "$prefix" "$work"
mv "$prefix.new" "$prefix"
echo "$stamp" >"$stamp_file"
echo "installed $package $version in ${prefix#"$root"/}"
