# Sourced by the scripts that run Windows programs: the project's own Wine
# prefix, in the build tree, with the zh_CN.UTF-8 locale so that the ANSI code
# page is 936. WINAPPS_WINE=10 picks the second Wine, Debian trixie's, which
# runs in a root of its own (trixie-root.sh) with a prefix of its own.
winapps_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
winapps_trixie_root="${WINAPPS_TRIXIE_ROOT:-/var/cache/winapps/trixie}"
# Present at the top of that root once it is complete.
winapps_trixie_stamp=.winapps-root-ready
if [ "${WINAPPS_WINE:-}" = 10 ]; then
  export WINEPREFIX="${WINAPPS_PREFIX:-$winapps_root/build/wineprefix-wine10}"
else
  export WINEPREFIX="${WINAPPS_PREFIX:-$winapps_root/build/wineprefix}"
fi
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
# Programs and fixtures live here, inside drive C of the prefix.
export WINAPPS_BIN_UNIX="$WINEPREFIX/drive_c/winapps-tests/bin"
export WINAPPS_BIN_WIN='C:\winapps-tests\bin'
# Runs a command of the Wine that WINAPPS_WINE picks (wine, wineserver): for
# Wine 10 inside its root, which sees this clone at the same path, in the
# current folder where the root has it too (a host temporary folder it has
# not: then in its /).
winapps_wine() {
  if [ "${WINAPPS_WINE:-}" = 10 ] && [ ! -f "/$winapps_trixie_stamp" ]; then
    chroot "$winapps_trixie_root" /bin/bash -c 'cd "$1" 2>/dev/null || cd /; shift; exec "$@"' winapps_wine "$PWD" "$@"
  else
    "$@"
  fi
}
