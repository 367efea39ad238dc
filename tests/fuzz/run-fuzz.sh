#!/usr/bin/env bash
# Builds the fuzz targets and runs each for SECONDS (default 60), all at once,
# from the committed seeds plus what earlier runs found. Prints per target the
# executions reached and any finding; exits non-zero on a finding.
#   tests/fuzz/run-fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:-60}
case "$seconds" in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac

"$root/tests/fuzz/build.sh" >/dev/null
out="$root/build/fuzz"
targets=(cut_arguments texts manifest_scripts)

pids=()
for t in "${targets[@]}"; do
  work="$out/corpus-work/$t"
  findings="$out/findings/$t"
  mkdir -p "$work"
  rm -rf "$findings" && mkdir -p "$findings"
  # The seeds join the working corpus; the repository's copy stays small.
  cp -f "$root/tests/fuzz/corpus/$t/"* "$work/"
  (
    cd "$findings"
    # Inputs longer than any path or manifest line the programs meet add
    # nothing but time.
    "$out/$t" -max_total_time="$seconds" -max_len=1024 -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$findings/" "$work" >"$out/$t.log" 2>&1
  ) &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  log="$out/$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  found=$(find "$out/findings/$t" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
          -o -name 'oom-*' \) | sort)
  printf '%-18s %12s executions in %ss\n' "$t" "${runs:-?}" "$seconds"
  if [ -n "$found" ] || [ "$rc" -ne 0 ]; then
    status=1
    grep -m1 -E 'property failed|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" \
      | sed 's/^/    /' || true
    if [ -n "$found" ]; then
      sed 's/^/    finding: /' <<<"$found"
    else
      echo "    exited with $rc without a finding file; see ${log#"$root"/}"
    fi
  fi
done
[ "$status" -eq 0 ] && echo "fuzz: no findings" || echo "fuzz: FINDINGS (logs in ${out#"$root"/}/*.log)"
exit "$status"
