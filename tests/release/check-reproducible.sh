#!/usr/bin/env bash
# The released programs are reproducible: the same sources, copied into two
# folders of different depth and built in two build folders, give the same
# bytes. One of the builds also writes link maps, which shows that the runtime
# parts linked in are the ones docs/THIRD-PARTY-NOTICES.txt covers.
# Usage: tests/release/check-reproducible.sh   (from anywhere; a few seconds per build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
programs=(launcher/launcher.exe uninstaller/uninstaller.exe samples/webapp/sample_server.exe tools/uninstall-check.exe)
jobs=$(nproc 2>/dev/null || echo 2)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
first="$work/a/src"
second="$work/second/deeper folder/src"
mkdir -p "$first" "$second" "$work/maps"
for tree in "$first" "$second"; do
  tar -C "$root" --exclude=./build --exclude=./dist --exclude=./.git -cf - . | tar -C "$tree" -xf -
done

build() {
  local src=$1 out=$2
  shift 2
  cmake -S "$src" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$src/cmake/toolchain-mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@" >"$out.log" 2>&1 &&
  cmake --build "$out" -j"$jobs" --target launcher uninstaller sample_server uninstall_check >>"$out.log" 2>&1 ||
  { echo "build in $out failed:"; tail -n 20 "$out.log"; return 1; }
}
# The time stamp comes from the environment at configure time, as in ./run dist.
SOURCE_DATE_EPOCH=1700000000 build "$first" "$work/build-a" "-DCMAKE_EXE_LINKER_FLAGS=-static -Wl,-Map=$work/maps/"
SOURCE_DATE_EPOCH=1700000000 build "$second" "$work/other build" &
second_pid=$!
build "$first" "$work/build-zero"
wait "$second_pid"

status=0
for program in "${programs[@]}"; do
  a="$work/build-a/$program" b="$work/other build/$program"
  if cmp -s "$a" "$b"; then
    echo "same bytes: $(basename "$program") ($(stat -c %s "$a") bytes, sha256 $(sha256sum "$a" | cut -c1-16)…)"
  else
    echo "DIFFERENT: $program built in two folders"; cmp "$a" "$b" | head -n 3; status=1
  fi
  # The PE time stamp (4 bytes at the COFF header's offset 8) is the epoch
  # given, or 0 without one.
  for pair in "$a 1700000000" "$work/build-zero/$program 0"; do
    set -- $pair
    pe=$(od -An -tu4 -j 60 -N 4 "$1" | tr -d ' ')
    stamp=$(od -An -tu4 -j $((pe + 8)) -N 4 "$1" | tr -d ' ')
    [ "$stamp" = "$2" ] || { echo "time stamp of $1 is $stamp, not $2"; status=1; }
  done
  # No build folder anywhere in the file.
  for folder in "$work" "$root"; do
    if grep -aqF "$folder" "$a"; then echo "$program holds the path $folder"; status=1; fi
  done
done

# Every archive member linked in must be the project's own, a system DLL's
# import library, the mingw-w64 runtime or libgcc; anything else (libstdc++'s
# compiled library, winpthreads, libgcc_eh) needs its notice first.
unknown=$(grep -hoE '^[^ ]+\.a\(' "$work"/maps/*.map | sed -E 's#\($##; s#.*/##' | sort -u |
  grep -vxE 'lib(common_core|common_win|launcher_sequence|uninstaller_core|uninstaller_steps|objects)\.a|objects\.a' |
  grep -vxE 'lib(mingw32|mingwex|msvcrt|gcc)\.a' |
  grep -vxE 'lib(kernel32|user32|shell32|shlwapi|ole32|oleaut32|ws2_32|advapi32)\.a' || true)
if [ -n "$unknown" ]; then
  echo "linked in, but not covered by docs/THIRD-PARTY-NOTICES.txt: $unknown"; status=1
else
  echo "linked runtime parts: $(grep -hoE '^[^ ]+\.a\(' "$work"/maps/*.map | sed -E 's#\($##; s#.*/##' | sort -u |
    grep -E 'lib(mingw32|mingwex|msvcrt|gcc)\.a' | tr '\n' ' ')"
fi
exit "$status"
