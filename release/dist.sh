#!/usr/bin/env bash
# Makes the release folder dist/release-<version>/ (called by ./run dist):
# a Release build of the two programs and the sample server in build/release,
# laid out by the install rules of cmake/Release.cmake, optionally signed,
# BUILDINFO.txt saying how it was made, and SHA256SUMS over every file,
# written last.
#
#   release/dist.sh [--sign-cert FILE] [--sign-key FILE] [--sign-pass-file FILE]
#                   [--sign-pkcs11-module FILE] [--sign-pkcs11-key URI]
#                   [--sign-ca FILE] [--sign-timestamp URL]
#
# Each flag sets the environment variable of release/sign.sh that is named
# beside it there (SIGN_CERT, SIGN_KEY, ...); either form may be used. A
# relative path, in a flag or a variable, is read from the folder this is
# started in. With no certificate nothing is signed. SOURCE_DATE_EPOCH becomes
# the programs' PE time stamp; without it, the commit's time is used. The
# version is the CMake project's (CMakeLists.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case "$1" in
    --sign-cert) export SIGN_CERT=$2 ;;
    --sign-key) export SIGN_KEY=$2 ;;
    --sign-pass-file) export SIGN_PASS_FILE=$2 ;;
    --sign-pkcs11-module) export SIGN_PKCS11_MODULE=$2 ;;
    --sign-pkcs11-key) export SIGN_PKCS11_KEY=$2 ;;
    --sign-ca) export SIGN_CA=$2 ;;
    --sign-timestamp) export SIGN_TIMESTAMP_URL=$2 ;;
    *) usage ;;
  esac
  shift 2
done

# The caller's relative paths, made absolute before moving to the clone. A
# module or engine given by a bare name is the loader's to find.
from_here() { case $1 in '' | /*) printf '%s' "$1" ;; *) printf '%s/%s' "$PWD" "$1" ;; esac; }
for name in SIGN_CERT SIGN_KEY SIGN_PASS_FILE SIGN_CA SIGN_PKCS11_MODULE SIGN_PKCS11_ENGINE; do
  value=${!name:-}
  if [ -n "$value" ] && { [[ "$name" != SIGN_PKCS11_* ]] || [[ "$value" == */* ]]; }; then
    export "$name=$(from_here "$value")"
  fi
done
cd "$root"

# The commit the release is made of; its time is the default time stamp.
commit=$(git rev-parse --verify HEAD 2>/dev/null || echo unknown)
[ "$commit" = unknown ] || [ -z "$(git status --porcelain --untracked-files=no)" ] ||
  commit="$commit, with uncommitted changes"
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || echo 0)
  epoch_from="the commit's time"
else
  epoch_from="given"
fi
export SOURCE_DATE_EPOCH

build=build/release
jobs=$(nproc 2>/dev/null || echo 2)
# The time stamp is read at configure time: configure every time, with the
# value of this run.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" >/dev/null
cmake --build "$build" -j"$jobs" --target launcher uninstaller uninstall_check sample_server >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }

out="dist/release-$version"
rm -rf "$out"
cmake --install "$build" --prefix "$out" >/dev/null

if [ -n "${SIGN_CERT:-}" ]; then
  release/sign.sh "$out/launcher.exe" "$out/uninstaller.exe"
fi

# What must match for a rebuild to give the same bytes: the commit, the time
# stamp and the toolchain.
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER \(.*\))$/\1/p' cmake/toolchain-mingw-i686.cmake)
package_version() { dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not a Debian package"; }
runtime=$(printf '#include <_mingw.h>\n__MINGW64_VERSION_STR\n' | "$compiler" -E -P - | tr -d '" ' | tail -n 1)
{
  echo "commit:             $commit"
  echo "SOURCE_DATE_EPOCH:  $SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S UTC'), $epoch_from)"
  echo "compiler:           $("$compiler" --version | head -n 1) (package gcc-mingw-w64-i686-posix $(package_version gcc-mingw-w64-i686-posix))"
  echo "binutils:           $("${compiler%g++*}ld" --version | head -n 1) (package binutils-mingw-w64-i686 $(package_version binutils-mingw-w64-i686))"
  echo "mingw-w64 runtime:  $runtime (package mingw-w64-i686-dev $(package_version mingw-w64-i686-dev))"
  echo "CMake:              $(cmake --version | head -n 1)"
} > "$out/BUILDINFO.txt"

# Checksums of the files as shipped, the signed programs included.
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  while IFS= read -r file; do sha256sum -- "$file"; done > SHA256SUMS)

echo "release $version in $root/$out (PE time stamp $SOURCE_DATE_EPOCH, $epoch_from$([ -n "${SIGN_CERT:-}" ] && echo ', signed'))"
(cd "$out" && find . -type f -printf '  %P\n' | LC_ALL=C sort)
