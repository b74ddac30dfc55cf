#!/usr/bin/env bash
# Prints the figures of the README's "Reliability" table from a fresh run:
# malformed tables refused, file faults survived, killed runs recovered, the
# sanitizer suite, and the fuzz runs per target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake --preset native >/dev/null && cmake --build --preset native -j "$jobs" >/dev/null
cmake --preset sanitize >/dev/null && cmake --build --preset sanitize -j "$jobs" >/dev/null
faults=$(build/native/tests/app_tests --gtest_filter='Reliability.*' 2>&1)
kills=$(build/native/tests/cli_tests --gtest_filter='*Killed*:*Pairs*:*Signal*' 2>&1)
sweep=$(bash tests/kill_sweep.sh build/native/ombrix-cli tests/fixtures/sample/liu-uni.tab \
          tests/fixtures/sample/expected/import.tab "$(mktemp -d)" 2>&1 | tail -1)
restore_sweep=$(for signal in SIGKILL SIGTERM SIGINT SIGHUP; do
  bash tests/kill_sweep.sh build/native/ombrix-cli tests/fixtures/sample/liu-uni.tab \
    tests/fixtures/sample/expected/import.tab "$(mktemp -d)" restore "$signal" 2>&1 | tail -1; done)
cuts=$(for mode in patch restore; do
  bash tests/power_cut.sh build/native/ombrix-cli tests/fixtures/sample/liu-uni.tab \
    tests/fixtures/sample/expected/import.tab "$(mktemp -d)" "$mode" 16 2>&1 | tail -1; done)
restore=$( { build/native/tests/cli_tests --gtest_filter='*Restore*:*NoTable*' 2>&1;
            build/native/tests/app_tests --gtest_filter='SafeRun.*Restore*' 2>&1; } | grep -c '^\[       OK \]' )
sanitized=$(ctest --preset sanitize -j "$jobs" 2>&1 | grep 'tests passed' || true)
fuzz=$(bash scripts/fuzz.sh "${1:-60}" 2>&1 | grep '^fuzz_')
echo "| check | figure |"
echo "|---|---|"
echo "| malformed tables through the patch command | $(grep -o 'malformed tables tried: .*' <<<"$faults") |"
echo "| file operations failed in turn, in a patch and in a restore through its offer (open, read, short read, create, write, short write, a write the disk keeps changed, close, each of the three flushes, link, owner, move, replace, delete, lock) | $(grep -o 'file faults injected: .*' <<<"$faults") |"
echo "| runs of ombrix-cli killed (SIGKILL through strace) at each of their system calls | ${sweep} |"
while read -r line; do echo "| ombrix-cli restore, ${line%% at *} at each system call | ${line#*: } |"; done <<<"$restore_sweep"
while read -r line; do echo "| ${line%%: *} (ext4 on a loop device, root only) | ${line#*: } |"; done <<<"$cuts"
echo "| runs of ombrix-cli sent SIGINT or SIGTERM at random moments | $(grep -o 'runs stopped by a signal.*' <<<"$kills") |"
echo "| runs killed at a stage boundary | $(grep -o 'runs killed at a stage boundary: .*' <<<"$kills") |"
echo "| runs of ombrix-cli killed (SIGKILL) at random moments | $(grep -o 'runs killed at random moments: .*' <<<"$kills") |"
echo "| two runs of ombrix-cli started together on one table, both answering Yes | $(grep -o 'runs started in pairs on one table: .*' <<<"$kills") |"
echo "| restore: a backup that is no table, odd files at either name, a signal before the rename, the backup flushed before it, the folder flush failing, a backup swapped after its check (tests passed) | ${restore} |"
echo "| whole suite under ASan and UBSan | ${sanitized} |"
while read -r line; do echo "| ${line%%:*} | ${line#*: } |"; done <<<"$fuzz"
