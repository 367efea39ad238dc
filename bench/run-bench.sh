#!/usr/bin/env bash
# Prints the figures: sizes here, timings from bench_driver under Wine.
#   bench/run-bench.sh [RUNS] [FOLDERS]   (5 runs, 2000 folders of 10 files)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/mingw-i686"

echo "sizes (bytes), beside 96 KiB = 98304, about a common open-source installer system's x86 uninstaller stub"
for exe in "$root"/dist/*.exe; do
  size=$(stat -c %s "$exe")
  printf '  %-40s %8d  (%d%% of 96 KiB)\n' "$(basename "$exe")" "$size" $((size * 100 / 98304))
done
echo

stage="$root/dist/launcher.exe:$root/dist/uninstaller.exe:$build/bench/minimal_launch.exe:$build/bench/minimal_box.exe:$build/tests/helpers/record_start.exe"
WINAPPS_STAGE="$stage" "$root/tests/wine/wine-run" "$build/bench/bench_driver.exe" "${1:-5}" "${2:-2000}" | tr -d '\r'
