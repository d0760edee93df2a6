#!/bin/sh
# Runs the Windows program beside this link, named after it (NAME runs
# NAME.exe), under Wine: the end-to-end tests start it like the Linux
# binary. Wine's prefix is the one of the test run (WINEPREFIX), else one
# in the build folder.
here=$(cd "$(dirname "$0")" && pwd)
exe="$here/$(basename "$0").exe"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$here/wineprefix}"
exec /usr/lib/wine/wine64 "$exe" "$@"
