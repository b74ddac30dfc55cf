#!/usr/bin/env bash
# Runs the six typing tests ROUNDS times in a row (default 10) while
# stress-ng keeps every core busy, and prints each round's result and time:
# the measurement behind the README's figures for typing on a busy machine.
# It is not a CI stage. usage: typing-under-load.sh [ROUNDS] [BUILD_DIR]
set -uo pipefail
cd "$(dirname "$0")/.."
rounds=${1:-10}
build=${2:-build/native}
command -v stress-ng >/dev/null || { echo "stress-ng is not installed (scripts/setup.sh installs it)"; exit 2; }
cmake --preset native >/dev/null && cmake --build --preset native -j "$(nproc)" --target ombrix-cli || exit 1
stress-ng --cpu "$(nproc)" --timeout 0 --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; wait $stress 2>/dev/null' EXIT
sleep 5
echo "load while the tests ran: stress-ng --cpu $(nproc) on $(nproc) cores ($(uptime | sed 's/.*load average/load average/'))"
passed_rounds=0
for round in $(seq 1 "$rounds"); do
  begun=$(date +%s)
  if ctest --test-dir "$build" -R '^typing_' -j 6 --output-on-failure >"/tmp/ombrix-typing-round-$round.log" 2>&1; then
    result=passed
    passed_rounds=$((passed_rounds + 1))
  else
    result="FAILED (log: /tmp/ombrix-typing-round-$round.log)"
  fi
  summary=$(sed -n 's/^\(.*tests passed.*\)$/\1/p' "/tmp/ombrix-typing-round-$round.log")
  echo "round $round: $result, $summary, $(($(date +%s) - begun)) s, $(uptime | sed 's/.*load average/load average/')"
done
echo "$passed_rounds of $rounds rounds passed"
[ "$passed_rounds" -eq "$rounds" ]
