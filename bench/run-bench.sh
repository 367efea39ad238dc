#!/usr/bin/env bash
# Prints the figures: sizes here, timings from bench_driver under Wine (the
# Wine that WINAPPS_WINE picks; under Wine 10 through trixie-root.sh run).
#   bench/run-bench.sh [RUNS] [FOLDERS] [ROUNDS] [PARTS] [FILES]
#     (5 runs per start-up timing; 1600 folders of 10 files removed in 5
#     rounds; PARTS of launcher,box,guard,removal,memory, all but memory by
#     default; FILES in each of the memory part's two trees, 200000)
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
# The memory part's trees, made here from the host side: Wine looks up each
# new name by reading its folder whole, so 200,000 files made through Wine in
# one folder would take hours. bench_driver uses a tree whose mark (tree.txt,
# written last) names its shape and count, and makes any other itself; the
# names and the layout are its own (MakeLargeTree).
make_large_tree() {
  local shape=$1 files=$2 drive_c bench tree
  drive_c=$(source "$root/tests/wine/wine-env.sh" && realpath -e "$WINEPREFIX/drive_c")
  bench="$drive_c/winapps-tests/bench"
  mkdir -p "$bench"
  tree="$bench/memory-$shape"
  # Only ever below the prefix's drive C.
  case "$(realpath -m "$tree")" in "$drive_c"/winapps-tests/bench/memory-*) ;; *) return 1 ;; esac
  rm -rf --one-file-system "$tree"
  mkdir -p "$tree/program" "$tree/second"
  if [ "$shape" = flat ]; then
    (cd "$tree/program" && seq 0 $((files - 1)) | xargs touch)
  else
    (cd "$tree/program" &&
      awk -v n="$files" 'BEGIN { for (f = 0; f * 100 < n; f++) print "d" f }' | xargs mkdir &&
      awk -v n="$files" 'BEGIN { for (i = 0; i < n; i++) printf "d%d/%d\n", int(i / 100), i }' | xargs touch)
  fi
  echo "$shape $files" >"$tree/tree.txt"
}
if [[ ",${4:-}," == *,memory,* ]]; then
  for shape in flat wide; do make_large_tree "$shape" "${5:-200000}"; done
fi

source "$root/tests/wine/wine-env.sh"
echo "under $(winapps_wine wine --version)"
# Wine places its windows itself (tests/wine/setup-prefix.sh): no figure
# holds Wine 8's wait for a window manager that the X display does not run.
# The defaults are bench_driver's own.
WINAPPS_STAGE="$stage" "$root/tests/wine/wine-run" "$build/bench/bench_driver.exe" "$@" | tr -d '\r'
