#!/usr/bin/env bash
# Runs the Windows test kit as a user would, under the Wine that WINAPPS_WINE
# picks (under Wine 10 through trixie-root.sh run): a fresh prefix of its own,
# cut off from the host as the suite's prefixes are (cut-prefix.sh, and none
# of the suite's settings: run-tests.cmd makes its own), nothing but the
# extracted kit copied into drive C (into a folder whose name holds a space),
# "wine cmd /c run-tests.cmd /disposable", and its closing line read.
#   tests/kit/run-kit.sh KIT.zip [ARGUMENTS OF run-tests.cmd...]
# Prints the kit's output; its last line is the kit's closing line
# "N passed, N failed, N skipped". Exit code 0 only when the kit's is, and
# the closing line says nothing failed. The output is kept in
# build/kit-output[-wine10].txt and the results folder in
# build/kit-results[-wine10] (WINAPPS_KIT_NAME=NAME: build/NAME-...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: run-kit.sh KIT.zip [ARGUMENTS...]" >&2; exit 2; }
zip=$(realpath "$1")
shift
source "$here/../wine/wine-env.sh"
name=${WINAPPS_KIT_NAME:-kit}
suffix=${WINAPPS_WINE:+-wine$WINAPPS_WINE}
export WINAPPS_PREFIX="$winapps_root/build/$name-prefix$suffix"
source "$here/../wine/wine-env.sh"
kept="$winapps_root/build/$name-results$suffix"
output="$winapps_root/build/$name-output$suffix.txt"

# WINAPPS_KIT_KEEP=1 keeps the prefix, to look into.
cleanup() {
  winapps_wine wineserver -k 2>/dev/null || true
  [ -n "${WINAPPS_KIT_KEEP:-}" ] || rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
winapps_wine wineserver -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
winapps_wine wineboot -i >/dev/null 2>&1
winapps_wine wineserver -w
"$here/../wine/cut-prefix.sh"

folder="$WINEPREFIX/drive_c/winapps kit"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
kit=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'windows-tests-*' | head -n 1)
[ -n "$kit" ] || { echo "run-kit: no windows-tests-* folder in $zip" >&2; exit 1; }
"$here/../wine/cut-prefix.sh"

# The prefix's own services start with the first program and keep its output
# open: started here, they hold /dev/null, not the pipe read below.
winapps_wine wineserver -p 30
winapps_wine wine cmd /c exit </dev/null >/dev/null 2>&1
set +e
(cd "$kit" && winapps_wine wine cmd /c run-tests.cmd /disposable "$@" </dev/null 2>&1) | tr -d '\r' | tee "$output"
rc=${PIPESTATUS[0]}
set -e
rm -rf "$kept"
[ -d "$folder/results" ] && cp -r "$folder/results" "$kept"
last=$(tail -n 1 "$output")
if ! [[ "$last" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped$ ]]; then
  echo "run-kit: the kit did not close with its counts (exit code $rc)" >&2
  exit 1
fi
[ "$rc" -eq 0 ] && [ "${BASH_REMATCH[2]}" -eq 0 ]
