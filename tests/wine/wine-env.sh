# Sourced by the scripts that run Windows programs: the project's own Wine
# prefix, in the build tree, with the zh_CN.UTF-8 locale so that the ANSI code
# page is 936.
winapps_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export WINEPREFIX="${WINAPPS_PREFIX:-$winapps_root/build/wineprefix}"
export WINEARCH=win32
export WINEDEBUG="${WINEDEBUG:--all}"
export LANG=zh_CN.UTF-8
export LC_ALL=zh_CN.UTF-8
# Programs and fixtures live here, inside drive C of the prefix.
export WINAPPS_BIN_UNIX="$WINEPREFIX/drive_c/winapps-tests/bin"
export WINAPPS_BIN_WIN='C:\winapps-tests\bin'
