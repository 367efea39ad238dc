#!/usr/bin/env bash
# Makes the Windows test kit (called by ./run windows-tests): the folder
# dist/windows-tests-<version>/ and dist/windows-tests-<version>.zip, built
# reproducibly from the same commit. The kit holds every Windows-side test
# program of the suite, their helpers and staged files (as CMake lists them
# in build/mingw-i686/windows-tests.list), the programs under test as
# ./run dist builds them (the release's bytes, the sample installer made
# from the release folder), run-tests.cmd, run-bench.cmd, windows-tests.wsb
# and the guide docs/windows-testing.md.
#   release/windows-tests.sh
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

# The release first: its programs are the ones the kit tests.
release/dist.sh >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
release="dist/release-$version"
[ -d "$release" ] || { echo "windows-tests: no $release" >&2; exit 1; }

# The test programs, from the suite's cross build.
build=build/mingw-i686
[ -f "$build/CMakeCache.txt" ] || cmake --preset mingw-i686 >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
list="$build/windows-tests.list"
[ -s "$list" ] || { echo "windows-tests: no $list" >&2; exit 1; }

out="dist/windows-tests-$version"
rm -rf "$out" "$out.zip"
mkdir -p "$out/bin"
: >"$out/tests.txt"
while IFS='|' read -r test program stage; do
  [ "$test" = kit ] || printf '%s\r\n' "$test" >>"$out/tests.txt"
  [ -z "$program" ] || cp -f "$program" "$out/bin/"
  IFS=':' read -r -a files <<<"$stage"
  for file in "${files[@]}"; do
    [ -n "$file" ] || continue
    # Host programs (the fault table's planter under Wine) stay behind.
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] && continue
    cp -f "$file" "$out/bin/"
  done
done <"$list"
# The programs under test as released, and the sample installer made from
# the release folder the way the suite makes it from its own build.
cp -f "$release/launcher.exe" "$release/uninstaller.exe" "$release/tools/uninstall-check.exe" "$out/bin/"
makensis -V2 -DRELEASE_DIR="$root/$release" -DOUTFILE="$root/$out/bin/sample-app-setup.exe" -DVERSION="$version" \
  "$release/installer/sample-app.nsi" >/dev/null

# The runners in CRLF, as cmd reads them; the guide and the sandbox's
# configuration in CRLF too, for Notepad.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf tests/kit/run-tests.cmd "$out/run-tests.cmd"
crlf tests/kit/run-bench.cmd "$out/run-bench.cmd"
sed "s/@VERSION@/$version/g" tests/kit/windows-tests.wsb | sed 's/\r*$/\r/' >"$out/windows-tests.wsb"
crlf docs/windows-testing.md "$out/windows-testing.md"
commit=$(git rev-parse --verify HEAD 2>/dev/null || echo unknown)
[ "$commit" = unknown ] || [ -z "$(git status --porcelain --untracked-files=no)" ] ||
  commit="$commit, with uncommitted changes"
printf 'Windows test kit %s\r\ncommit: %s\r\nprograms under test: those of release-%s (its SHA256SUMS: %s)\r\n' \
  "$version" "$commit" "$version" "$(sha256sum "$release/SHA256SUMS" | cut -c1-16)" >"$out/KIT-INFO.txt"
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  while IFS= read -r file; do sha256sum -- "$file"; done >SHA256SUMS)

# Reproducible: sorted names, the commit's time, fixed modes (cmake's zip
# writer also stores each file's change time, which cannot be set).
epoch=$(git log -1 --format=%ct 2>/dev/null || echo 0)
(cd dist && python3 - "windows-tests-$version" "$epoch" <<'PY'
import os, sys, time, zipfile
folder, epoch = sys.argv[1], int(sys.argv[2])
# A zip's times are local calendar fields from 1980 on: the commit's, in UTC.
stamp = max(time.gmtime(epoch)[:6], (1980, 1, 1, 0, 0, 0))
names = sorted(os.path.join(d, f).replace(os.sep, "/") for d, _, files in os.walk(folder) for f in files)
with zipfile.ZipFile(folder + ".zip", "w", zipfile.ZIP_DEFLATED) as archive:
    for name in names:
        entry = zipfile.ZipInfo(name, stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o100644 << 16
        with open(name, "rb") as source:
            archive.writestr(entry, source.read(), compresslevel=9)
PY
)
echo "Windows test kit $version in $root/$out and $out.zip ($(grep -c . "$out/tests.txt") test programs, $(ls "$out/bin" | wc -l) files in bin)"
