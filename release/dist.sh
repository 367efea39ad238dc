#!/usr/bin/env bash
# Makes the release folder dist/release-<version>/ (called by ./run dist):
# a Release build of the two programs and the sample server in build/release,
# laid out by the install rules of cmake/Release.cmake, optionally signed,
# and SHA256SUMS over every file, written last.
#
#   release/dist.sh [--sign-cert FILE] [--sign-key FILE] [--sign-pass-file FILE]
#                   [--sign-pkcs11-module FILE] [--sign-pkcs11-key URI]
#                   [--sign-ca FILE] [--sign-timestamp URL]
#
# Each flag sets the environment variable of release/sign.sh that is named
# beside it there (SIGN_CERT, SIGN_KEY, ...); either form may be used. With no
# certificate nothing is signed. SOURCE_DATE_EPOCH, when set, becomes the
# programs' PE time stamp; without it the stamp is 0. The version is the
# CMake project's (CMakeLists.txt).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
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

build=build/release
jobs=$(nproc 2>/dev/null || echo 2)
# The time stamp is read at configure time: configure every time, with the
# value of this run.
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DSOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-}" >/dev/null
cmake --build "$build" -j"$jobs" --target launcher uninstaller sample_server >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "dist: no project version in $build/CMakeCache.txt" >&2; exit 1; }

out="dist/release-$version"
rm -rf "$out"
cmake --install "$build" --prefix "$out" >/dev/null

if [ -n "${SIGN_CERT:-}" ]; then
  release/sign.sh "$out/launcher.exe" "$out/uninstaller.exe"
fi

# Checksums of the files as shipped, the signed programs included.
(cd "$out" && find . -type f ! -name SHA256SUMS -printf '%P\n' | LC_ALL=C sort |
  while IFS= read -r file; do sha256sum -- "$file"; done > SHA256SUMS)

echo "release $version in $out (PE time stamp ${SOURCE_DATE_EPOCH:-0}$([ -n "${SIGN_CERT:-}" ] && echo ', signed'))"
(cd "$out" && find . -type f -printf '  %P\n' | LC_ALL=C sort)
