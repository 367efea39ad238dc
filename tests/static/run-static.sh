#!/usr/bin/env bash
# Static analysis of the product code (common, launcher, uninstaller, tools and the
# sample server): clang-tidy with the checks of the repository's .clang-tidy, and cppcheck.
# Every file is analysed as the mingw-w64 i686 build compiles it; the
# portable core once more as a native 64-bit build, where sizes differ.
# Exits non-zero on any finding.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
jobs=$(nproc 2>/dev/null || echo 2)

for tool in clang-tidy cppcheck i686-w64-mingw32-g++-posix; do
  command -v "$tool" >/dev/null || { echo "run-static: $tool is missing" >&2; exit 2; }
done

mapfile -t all_sources < <(find common launcher uninstaller tools samples/webapp/server -name '*.cpp' | sort)
# The portable core, as its CMake targets list it.
mapfile -t portable_sources < <(
  sed -n 's|.*\${src}/\([^ )]*\.cpp\).*|common/\1|p' common/core/CMakeLists.txt
  ls uninstaller/core/*.cpp
  sed -n 's|.*\${CMAKE_CURRENT_SOURCE_DIR}/\(server/[^ )]*\.cpp\).*|samples/webapp/\1|p' samples/webapp/CMakeLists.txt
)

includes=(-Icommon -Iuninstaller/core -Iuninstaller -Ilauncher -Itools/uninstall_check -Icommon/resources -Isamples/webapp/server)
# The defines of cmake/Compiler.cmake for the Windows build.
win_defines=(-DWIN32_LEAN_AND_MEAN -DNOMINMAX -D_WIN32_WINNT=0x0601 -DWINVER=0x0601 -D_GLIBCXX_ASSERTIONS)

# clang finds the mingw-w64 C headers for its target by itself; the C++ ones
# are taken from the cross compiler that really builds the programs.
cxx_dirs=()
while read -r dir; do cxx_dirs+=(-isystem "$dir"); done < <(
  i686-w64-mingw32-g++-posix -xc++ -E -v /dev/null 2>&1 |
    sed -n '/#include <...> search starts here:/,/End of search list./p' | sed 's/^ *//' | grep '/include/c++')
mingw_flags=(--target=i686-w64-mingw32 -std=c++17 -nostdinc++ "${cxx_dirs[@]}" "${win_defines[@]}" "${includes[@]}")
native_flags=(-std=c++17 "${includes[@]}")

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
status=0

# One clang-tidy per file, in parallel, each into a file of its own.
tidy() {
  local label=$1
  shift
  local -a flags=()
  while [ "$1" != "--" ]; do flags+=("$1"); shift; done
  shift
  export TIDY_OUT=$out TIDY_LABEL=$label
  printf '%s\n' "$@" | xargs -P "$jobs" -I{} bash -c \
    'f=$1; shift; log=$TIDY_OUT/$(echo "$f" | tr / _).$TIDY_LABEL
     clang-tidy --quiet "$f" -- "$@" >"$log" 2>&1 || echo "$f ($TIDY_LABEL)" >>"$TIDY_OUT/failed"' \
    _ {} "${flags[@]}"
}

tidy mingw "${mingw_flags[@]}" -- "${all_sources[@]}"
tidy native "${native_flags[@]}" -- "${portable_sources[@]}"
tidy_findings=$(cat "$out"/*.mingw "$out"/*.native | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):|^Error while processing' | sort -u || true)
if [ -n "$tidy_findings" ]; then
  status=1
  echo "clang-tidy findings:"
  # With the context lines, once per finding.
  cat "$out"/*.mingw "$out"/*.native | grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings' |
    awk '/^[^ ].*:[0-9]+:[0-9]+: (warning|error):/ { keep = !seen[$0]++ } keep' | sed 's/^/  /'
elif [ -s "$out/failed" ]; then
  status=1
  echo "clang-tidy failed without a finding on:"
  sed 's/^/  /' "$out/failed"
else
  echo "clang-tidy: clean (${#all_sources[@]} files as mingw-w64 i686, ${#portable_sources[@]} portable files natively)"
fi

cppcheck_common=(--enable=warning,performance,portability --error-exitcode=1 --inline-suppr --quiet
                 --std=c++17 --language=c++ -j "$jobs" "${includes[@]}")
cppcheck_ok=1
cppcheck "${cppcheck_common[@]}" --platform=win32A --library=windows -D_WIN32 "${win_defines[@]}" \
  "${all_sources[@]}" 2>"$out/cppcheck.win32" || cppcheck_ok=0
cppcheck "${cppcheck_common[@]}" --platform=unix64 "${portable_sources[@]}" 2>"$out/cppcheck.native" || cppcheck_ok=0
if [ "$cppcheck_ok" -eq 0 ] || [ -s "$out/cppcheck.win32" ] || [ -s "$out/cppcheck.native" ]; then
  status=1
  echo "cppcheck findings:"
  cat "$out/cppcheck.win32" "$out/cppcheck.native" | sed 's/^/  /'
else
  echo "cppcheck: clean (${#all_sources[@]} files as win32, ${#portable_sources[@]} portable files as unix64)"
fi
exit "$status"
