#!/bin/sh
# Runs the Windows program beside this link, named after it (NAME runs
# NAME.exe), under Wine: the end-to-end tests start it like the Linux
# binary. Wine's prefix is the one of the test run (WINEPREFIX), else one
# in the build folder.
here=$(cd "$(dirname "$0")" && pwd)
exe="$here/$(basename "$0").exe"
. "$(dirname "$(readlink -f "$0")")/wine_tools.sh"
[ -n "$cnm_wine" ] || { echo "wine_launcher.sh: Wine not found (wine64 or wine)" >&2; exit 127; }
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-$here/wineprefix}"
exec "$cnm_wine" "$exe" "$@"
