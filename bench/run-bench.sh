#!/usr/bin/env bash
# Prints the figures: sizes here, timings from bench_driver under Wine.
#   bench/run-bench.sh [RUNS] [FOLDERS] [PAIRS]
#     (5 runs per timing, 2000 folders of 10 files removed in 5 pairs)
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

stage="$root/dist/launcher.exe:$root/dist/uninstaller.exe:$build/tests/e2e/launcher_recorded.exe:$build/bench/minimal_launch_recorded.exe:$build/bench/minimal_launch.exe:$build/bench/minimal_box.exe:$build/tests/helpers/record_start.exe"
WINAPPS_STAGE="$stage" "$root/tests/wine/wine-run" "$build/bench/bench_driver.exe" "${1:-5}" "${2:-2000}" "${3:-5}" | tr -d '\r'
