# Finds Wine's program loader and its server: on the PATH (wine64, else
# wine; wineserver), else where Debian's wine64 package puts them
# (/usr/lib/wine). Sets cnm_wine and cnm_wineserver, empty when not found.
# Sourced by the test command and by wine_launcher.sh; the end-to-end tests
# ask it once per run (conftest.py).
cnm_find() {  # cnm_find <name on the PATH> <known path>...
  command -v "$1" 2>/dev/null && return
  shift
  for known in "$@"; do
    [ -x "$known" ] && echo "$known" && return
  done
  return 0
}
cnm_wine=$(cnm_find wine64 /usr/lib/wine/wine64)
[ -n "$cnm_wine" ] || cnm_wine=$(cnm_find wine)
cnm_wineserver=$(cnm_find wineserver /usr/lib/wine/wineserver)
