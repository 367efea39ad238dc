#!/usr/bin/env bash
# Runs the Windows test kit as a user would, under the Wine that WINAPPS_WINE
# picks (under Wine 10 through trixie-root.sh run): a fresh prefix of its own,
# cut off from the host as the suite's prefixes are (cut-prefix.sh, and none
# of the suite's settings: run-tests.cmd makes its own), nothing but the
# extracted kit copied into drive C, into a folder whose name holds cmd's
# special characters (C:\kit & ^ % ! 1), and the runner started with the
# line a user types at the prompt, "<kit>\run-tests.cmd" /disposable ...
# (from a batch file beside drive C's root, which is how Wine's cmd gives
# back the exit code: its "%" doubled there, as a batch file needs).
# First it tries the runner's refusals, each of which must exit with code 2,
# say why and change nothing (no work folder, no handler, no results): no
# /disposable outside the Sandbox (also with USERNAME and the kit's folder
# as in the Sandbox), another code page, a results folder that cannot be
# written, one that holds the user's files and no mark of the kit, a
# kit_report that cannot run (a damaged file: only 0 and 1 are a check's
# verdict), the kit extracted inside the work folder C:\winapps-tests (which
# must still be there after). They end with the line "the runner's
# refusals: N passed, N failed, N skipped".
# Then the kit itself, into a results folder of an earlier run that also
# holds a file of the user's, whose output follows, and the check that the
# kit replaced its own files there and kept the user's ("the runner's
# results folder: N passed, N failed, N skipped"), and the list of programs
# it prints before the first case, also where a program cannot start
# (damaged): that one fails, named in the summary, and the run goes on
# ("the runner's list of programs: N passed, N failed, N skipped").
#   tests/kit/run-kit.sh KIT.zip [ARGUMENTS OF run-tests.cmd...]
# The kit's closing line "N passed, N failed, N skipped" is the last line of
# that form. Exit code 0 only when the kit's is, the closing line says
# nothing failed and none of the runner's own cases failed. The kit's output
# is kept in build/kit-output[-wine10].txt and the results folder in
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

folder_name='kit & ^ % ! 1'
folder="$WINEPREFIX/drive_c/$folder_name"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
kit=$(find "$folder" -mindepth 1 -maxdepth 1 -type d -name 'windows-tests-*' | head -n 1)
[ -n "$kit" ] || { echo "run-kit: no windows-tests-* folder in $zip" >&2; exit 1; }
"$here/../wine/cut-prefix.sh"

# The prefix's own services start with the first program and keep its output
# open: started here, they hold /dev/null, not the pipe read below.
winapps_wine wineserver -p 30
winapps_wine wine cmd /c exit </dev/null >/dev/null 2>&1
kit_windows="C:\\$folder_name\\$(basename "$kit")"

# Starts the runner from C:\ as a user types "<kit>\run-tests.cmd" ARGS...,
# each argument in quotes; ENVIRONMENT... (NAME=VALUE) go before wine.
# Prints its output (CR removed); its exit code is the runner's.
start_kit() {
  local -a environment=()
  while [ $# -gt 0 ] && [[ "$1" == *=* ]] && [[ "$1" != /* ]]; do environment+=("$1"); shift; done
  local line="@\"${kit_windows//%/%%}\\run-tests.cmd\"" argument
  for argument in "$@"; do line+=" \"${argument//%/%%}\""; done
  printf '%s\r\n' "${set_by_hand:-}$line" >"$WINEPREFIX/drive_c/start-kit.cmd"
  (for setting in "${environment[@]}"; do export "${setting?}"; done
    cd "$WINEPREFIX/drive_c" && winapps_wine wine cmd /c 'C:\start-kit.cmd' </dev/null 2>&1) |
    tr -d '\r'
  return "${PIPESTATUS[0]}"
}

# What a refusal must not have changed: empty when nothing (with
# work_folder_kept=1, the work folder is there and must hold the kit still).
changes() {
  local found=""
  if [ -n "${work_folder_kept:-}" ]; then
    [ -f "$WINEPREFIX/drive_c/winapps-tests/kit/run-tests.cmd" ] || found+=" the kit in the work folder was deleted;"
  else
    [ ! -e "$WINEPREFIX/drive_c/winapps-tests" ] || found+=" the work folder C:\\winapps-tests;"
  fi
  [ ! -e "$folder/results" ] && [ ! -e "$WINEPREFIX/drive_c/results" ] || found+=" a results folder;"
  local key
  for key in 'HKCU\Software\Classes' 'HKLM\Software\Classes\http' 'HKLM\Software\Classes\VBSFile'; do
    if (cd "$WINEPREFIX/drive_c" && winapps_wine wine reg query "$key" /s </dev/null 2>/dev/null) |
      grep -qi 'record_browser\|record_open'; then
      found+=" a handler under $key;"
    fi
  done
  printf '%s' "$found"
}

refusals_passed=0 refusals_failed=0 refusals_skipped=0
listed_passed=0 listed_failed=0
# row PART NAME PROBLEM [OUTPUT]: "PASS NAME", or "FAIL NAME:PROBLEM" and
# the runner's OUTPUT, for one of its own cases, counted in PART_passed or
# PART_failed.
row() {
  local -n row_passed="$1_passed" row_failed="$1_failed"
  if [ -z "$3" ]; then
    echo "PASS $2"
    row_passed=$((row_passed + 1))
  else
    echo "FAIL $2:$3"
    [ -z "${4:-}" ] || sed 's/^/    /' <<<"$4"
    row_failed=$((row_failed + 1))
  fi
}
# refusal NAME MESSAGE [ENVIRONMENT...] [ARGUMENTS...]: the runner must exit
# with 2, print MESSAGE (each of its parts, separated by "|") and change
# nothing.
refusal() {
  local name=$1 out rc=0 problem="" part
  local -a parts
  IFS='|' read -r -a parts <<<"$2"
  shift 2
  out=$(start_kit "$@") || rc=$?
  [ "$rc" -eq 2 ] || problem+=" exit code $rc, not 2;"
  for part in "${parts[@]}"; do
    grep -qF -- "$part" <<<"$out" || problem+=" no \"$part\";"
  done
  problem+=$(changes)
  row refusals "refusal: $name" "$problem" "$out"
}

refusal "without /disposable outside the Sandbox" "run-tests: refused, nothing was changed."
# The Sandbox's account by hand and the kit in the Sandbox's folder: only the
# token's user is left to tell.
cp -r "$kit" "$WINEPREFIX/drive_c/winapps-kit"
kit_windows='C:\winapps-kit' set_by_hand='@set USERNAME=WDAGUtilityAccount'$'\r\n' \
  refusal "without /disposable, with USERNAME and the kit's folder as in the Sandbox" "only in part: USERNAME is"
rm -rf "$WINEPREFIX/drive_c/winapps-kit"
# The code page found, and the setting that forces 65001, named.
refusal "under another code page" \
  "the code page for non-Unicode programs is 1252|is not 936 (its number is above); nothing was changed.|\"Beta: Use Unicode UTF-8 for worldwide language support\" NOT ticked" \
  LC_ALL=C.UTF-8 LANG=C.UTF-8 /disposable
# A folder that even root cannot write into: immutable, inside drive C.
locked="$WINEPREFIX/drive_c/locked results"
mkdir -p "$locked"
if chattr +i "$locked" 2>/dev/null; then
  refusal "with a results folder that cannot be written" "cannot be written; nothing was changed." \
    /disposable '/results:C:\locked results'
  chattr -i "$locked"
else
  echo "SKIP refusal: with a results folder that cannot be written: chattr +i is not permitted here"
  refusals_skipped=$((refusals_skipped + 1))
fi
rmdir "$locked"
# A folder of the user's: its files stay, and it is not used.
mkdir -p "$WINEPREFIX/drive_c/my files"
printf 'mine\r\n' >"$WINEPREFIX/drive_c/my files/notes.xml"
refusal "with a results folder that holds other files and no mark of the kit" "is not the kit's: it already holds" \
  /disposable '/results:C:\my files'
if [ ! -f "$WINEPREFIX/drive_c/my files/notes.xml" ] || [ -n "$(ls "$WINEPREFIX/drive_c/my files" | grep -vx notes.xml)" ]; then
  echo "FAIL refusal: the folder of the user's was changed: $(ls "$WINEPREFIX/drive_c/my files" | tr '\n' ' ')"
  refusals_failed=$((refusals_failed + 1))
fi
rm -rf "$WINEPREFIX/drive_c/my files"
# A kit_report that cannot run at all: its code (9009 here, where cmd cannot
# start it) is no verdict, whichever check it was asked for.
cp -r "$kit" "$WINEPREFIX/drive_c/damaged kit"
printf 'not a program\r\n' >"$WINEPREFIX/drive_c/damaged kit/bin/kit_report.exe"
kit_windows='C:\damaged kit' refusal "with a kit_report that cannot run" "run-tests: kit_report could not run (code " \
  /disposable
rm -rf "$WINEPREFIX/drive_c/damaged kit"
# Extracted inside the work folder, which the set-up empties first.
mkdir -p "$WINEPREFIX/drive_c/winapps-tests"
cp -r "$kit" "$WINEPREFIX/drive_c/winapps-tests/kit"
kit_windows='C:\winapps-tests\kit' work_folder_kept=1 refusal "with the kit inside the work folder" \
  "the run would delete the kit itself. Nothing was changed." /disposable
rm -rf "$WINEPREFIX/drive_c/winapps-tests"
echo "the runner's refusals: $refusals_passed passed, $refusals_failed failed, $refusals_skipped skipped"

# A program that cannot start (damaged) is found by the list before the
# first case: it fails, named in the summary, and the others still run.
cp -r "$kit" "$WINEPREFIX/drive_c/damaged kit"
printf 'not a program\r\n' >"$WINEPREFIX/drive_c/damaged kit/bin/win_files_test.exe"
mkdir -p "$WINEPREFIX/drive_c/damaged results"
rc=0
out=$(kit_windows='C:\damaged kit' start_kit /disposable '/results:C:\damaged results' /only:win_files_test \
  /only:win_unpin_walk_test '/filter:NoSuchCase.*') || rc=$?
summary_text=$(tr -d '\r' <"$WINEPREFIX/drive_c/damaged results/summary.txt" 2>/dev/null || true)
problem=""
[ "$rc" -eq 1 ] || problem+=" exit code $rc, not 1;"
grep -q '^  win_files_test: cannot start (error ' <<<"$out" || problem+=" no line that it cannot start;"
grep -qx 'NONE win_unpin_walk_test (no case matches the filter)' <<<"$out" || problem+=" the other program did not go on;"
grep -q '^  failed:  win_files_test: cannot start' <<<"$summary_text" || problem+=" the summary does not name it;"
grep -q '^set-up (changes to this machine):' <<<"$summary_text" || problem+=" the summary lacks the set-up's lines;"
row listed "list of programs: a program that cannot start fails, named in the summary, and the run goes on" \
  "$problem" "$out"
rm -rf "$WINEPREFIX/drive_c/damaged kit" "$WINEPREFIX/drive_c/damaged results"

# The results folder of an earlier run, which the user also put a file in:
# the run replaces the kit's own files there and leaves the user's.
mkdir -p "$folder/results"
printf 'earlier\r\n' >"$folder/results/winapps-kit-results.txt"
printf 'stale\r\n' >"$folder/results/counts.txt"
printf 'mine\r\n' >"$folder/results/my notes.xml"

set +e
start_kit /disposable "$@" | tee "$output"
rc=${PIPESTATUS[0]}
set -e
rm -rf "$kept"
[ -d "$folder/results" ] && cp -r "$folder/results" "$kept"
last=$(tail -n 1 "$output")
if ! [[ "$last" =~ ^([0-9]+)\ passed,\ ([0-9]+)\ failed,\ ([0-9]+)\ skipped$ ]]; then
  echo "run-kit: the kit did not close with its counts (exit code $rc)" >&2
  exit 1
fi
kit_failed=${BASH_REMATCH[2]}
kept_files=0
# The summary in UTF-8 with its byte order mark, the kit's folder named in it.
summary_start=$(printf '\357\273\277Windows test kit: %s' "$kit_windows")
if [ -f "$folder/results/my notes.xml" ] && ! grep -q stale "$folder/results/counts.txt" 2>/dev/null &&
  [ "$(head -n 1 "$folder/results/summary.txt" | tr -d '\r')" = "$summary_start" ]; then
  echo "PASS results folder: the kit's earlier files replaced, the user's file kept, the summary in UTF-8"
else
  echo "FAIL results folder: $(ls "$folder/results" | tr '\n' ' ')"
  kept_files=1
fi
echo "the runner's results folder: $((1 - kept_files)) passed, $kept_files failed, 0 skipped"
# Every program of the run listed, with what it will do, before the first
# program's verdict.
problem=""
list_at=$(grep -n -m 1 '^The programs, each started once to list its cases:$' "$output" | cut -d: -f1)
first_at=$(grep -n -m 1 -E '^(PASS|FAIL|NONE) ' "$output" | cut -d: -f1)
if [ -z "$list_at" ] || [ -z "$first_at" ] || [ "$list_at" -ge "$first_at" ]; then
  problem+=" no list before the first program's line;"
else
  for argument in "$@"; do
    [[ "$argument" == /only:* ]] || continue
    sed -n "${list_at},${first_at}p" "$output" | grep -q "^  ${argument#/only:}: " ||
      problem+=" ${argument#/only:} not listed;"
  done
fi
row listed "list of programs: each program and what it will do, before the first case" "$problem"
echo "the runner's list of programs: $listed_passed passed, $listed_failed failed, 0 skipped"
[ "$rc" -eq 0 ] && [ "$kit_failed" -eq 0 ] && [ "$refusals_failed" -eq 0 ] && [ "$kept_files" -eq 0 ] &&
  [ "$listed_failed" -eq 0 ]
