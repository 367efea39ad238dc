#!/usr/bin/env bash
# Prints the figures: sizes here, timings from bench_driver under Wine (the
# Wine that WINAPPS_WINE picks; under Wine 10 through trixie-root.sh run).
#   bench/run-bench.sh [RUNS] [FOLDERS] [ROUNDS] [PARTS]
#     (5 runs per start-up timing; 1600 folders of 10 files removed in 5
#     rounds; PARTS of launcher,box,guard,removal, all by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/mingw-i686"

# Each program's reference is its size at commit 23e0d84, as docs/performance.md
# gave it then, before the uninstaller grew; 64 KiB is the bound both keep under.
echo "sizes (bytes), beside those at 23e0d84 and 64 KiB = 65536"
for pair in launcher.exe:39424 uninstaller.exe:72192; do
  exe="$root/dist/${pair%%:*}" reference=${pair#*:}
  size=$(stat -c %s "$exe")
  printf '  %-18s %8d  (23e0d84: %6d, %+6d; %d%% of 64 KiB)\n' "$(basename "$exe")" "$size" "$reference" \
    $((size - reference)) $((size * 100 / 65536))
done
echo

stage="$root/dist/launcher.exe:$root/dist/uninstaller.exe:$build/tests/e2e/launcher_recorded.exe:$build/bench/minimal_launch_recorded.exe:$build/bench/minimal_launch.exe:$build/bench/minimal_box.exe:$build/bench/bare_delete.exe:$build/tests/helpers/record_start.exe"
source "$root/tests/wine/wine-env.sh"
echo "under $(winapps_wine wine --version)"
# Wine 8's X11 driver waits up to 2 s, each time a box goes away, for a
# window manager to confirm it; the bench's X display runs none, where a
# desktop's answers at once, and Wine 10 does not wait. For the bench's run
# Wine places its windows itself, so that no figure holds that wait; the
# value, which the suite never sets, is taken away when the run ends,
# however it ends.
x11_key='HKCU\Software\Wine\X11 Driver'
winapps_wine wine reg add "$x11_key" /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
trap 'winapps_wine wine reg delete "$x11_key" /v Managed /f >/dev/null 2>&1 || true' EXIT
# The defaults are bench_driver's own.
WINAPPS_STAGE="$stage" "$root/tests/wine/wine-run" "$build/bench/bench_driver.exe" "$@" | tr -d '\r'
