#!/usr/bin/env bash
# Runs each fuzz target for a bounded time (seconds, default 60) from the
# committed seed corpus, and fails on any finding. Prints the runs per target.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_table fuzz_import
work=$(mktemp -d /tmp/ombrix-fuzz.XXXXXX)
trap 'rm -rf "$work"' EXIT
status=0
for target in table import; do
  mkdir -p "$work/$target"
  log="$work/$target.log"
  if TMPDIR="$work" build/fuzz/tests/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=4096 \
       -artifact_prefix="$work/" -print_final_stats=1 "$work/$target" "tests/fuzz/corpus/$target" >"$log" 2>&1; then
    runs=$(sed -n 's/^Done \([0-9]*\) runs.*/\1/p' "$log")
    echo "fuzz_$target: $runs runs in ${seconds} s, 0 findings"
  else
    echo "fuzz_$target: FINDING"; tail -n 40 "$log"; ls "$work" | grep -E '^(crash|leak|timeout|oom)-' || true
    status=1
  fi
done
exit $status
