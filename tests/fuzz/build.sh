#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer into build/fuzz/.
# Kept out of the CMake build, which compiles the core with gcc.
#   tests/fuzz/build.sh        -> build/fuzz/<target>
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="$root/build/fuzz"
obj="$out/obj"
mkdir -p "$obj"

cxx=${CXX_FUZZ:-clang++}
flags=(-std=c++17 -g -O1 -fno-omit-frame-pointer
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
       -Wall -Wextra
       -I"$root/common" -I"$root/uninstaller/core" -I"$root/tests/fuzz")

core=(
  common/text/ansi_text.cpp
  common/process/command_line.cpp
  uninstaller/core/manifest.cpp
  uninstaller/core/removal_scripts.cpp
  uninstaller/core/folder_rules.cpp
)
targets=(cut_arguments texts manifest_scripts)

# The core once, in parallel; each target then links what it needs.
pids=()
objects=()
for src in "${core[@]}"; do
  o="$obj/$(echo "$src" | tr '/' '_').o"
  objects+=("$o")
  "$cxx" "${flags[@]}" -c "$root/$src" -o "$o" & pids+=($!)
done
for t in "${targets[@]}"; do
  "$cxx" "${flags[@]}" -c "$root/tests/fuzz/${t}_fuzz.cpp" -o "$obj/${t}_fuzz.o" & pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done
[ "$status" -eq 0 ] || { echo "fuzz build failed" >&2; exit 1; }

for t in "${targets[@]}"; do
  "$cxx" -fsanitize=fuzzer,address,undefined "$obj/${t}_fuzz.o" "${objects[@]}" -o "$out/$t"
done
echo "built: ${targets[*]} in ${out#"$root"/}"
