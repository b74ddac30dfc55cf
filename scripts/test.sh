#!/usr/bin/env bash
# Builds everything and runs every test, in five stages: the formatting check,
# the native suite, the same suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, each fuzz target for a minute, and the Windows
# build with its window tests, its signing test and its release package under
# Wine. Every stage runs even when an earlier one failed; the end of the output
# has one line a stage (passed, failed with the failing tests' names, or
# skipped and why) and the time it took, and the script exits non-zero when
# any stage failed.
#
# A stage whose tools are missing is skipped with its reason, except where
# OMBRIX_REQUIRE_ALL_STAGES=1 (.ci/run sets it): there it fails. OMBRIX_WERROR=ON
# makes every compiler warning an error (CI sets it too). OMBRIX_STAGES (say
# "native windows") runs only the stages it names.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test || echo "scripts/setup.sh failed: stages whose tools are missing will say so"
jobs=$(nproc)
require=${OMBRIX_REQUIRE_ALL_STAGES:-0}
logs=$(mktemp -d /tmp/ombrix-test-logs.XXXXXX)
started=$(date +%s)

declare -a summary=()
passed=0 failed=0 skipped=0

# missing TOOL... : prints the tools that are not on PATH.
missing() {
  local tool out=()
  for tool in "$@"; do command -v "$tool" >/dev/null 2>&1 || out+=("$tool"); done
  echo "${out[*]}"
}

# The failing (and, where every stage is required, the skipped) tests of a
# ctest run, from its log.
ctest_failures() {
  sed -n '/^The following tests FAILED:/,/^Errors while running/p' "$1" |
    sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) .*/\1/p' | tr '\n' ' '
}
ctest_skipped() {
  sed -n '/^The following tests did not run:/,/^$/p' "$1" |
    sed -n 's/^[[:space:]]*[0-9]\+ - \([^ ]*\) .*/\1/p' | tr '\n' ' '
}

# run_ctest LOG COMMAND...: runs a ctest command, its output both shown and
# kept; fails on a failing test, and on a skipped one where every stage is
# required.
run_ctest() {
  local log=$1
  shift
  "$@" 2>&1 | tee "$log"
  local status=${PIPESTATUS[0]}
  local names
  names=$(ctest_failures "$log")
  if [ "$status" -ne 0 ]; then
    stage_detail="failing tests: ${names:-see the log above}"
    return 1
  fi
  names=$(ctest_skipped "$log")
  if [ -n "$names" ] && [ "$require" = 1 ]; then
    stage_detail="skipped tests, which CI does not allow: $names"
    return 1
  fi
  [ -n "$names" ] && stage_detail="skipped tests: $names"
  return 0
}

stage_format() {
  local gone
  gone=$(missing clang-format)
  [ -z "$gone" ] || { stage_skip="$gone not installed"; return 2; }
  # The project's sources: from git in a clone, from the tree in an unpacked
  # source archive (no build folders there).
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
    git ls-files -z '*.cpp' '*.h'
  else
    find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0
  fi | xargs -0 clang-format --dry-run --Werror 2>"$logs/format.log"
  local status=$?
  cat "$logs/format.log" >&2
  if [ "$status" -ne 0 ]; then
    stage_detail="files not formatted: $(sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error.*/\1/p' "$logs/format.log" | sort -u | tr '\n' ' ')"
    return 1
  fi
}

# suite PRESET COMPILER: builds a preset and runs its tests.
suite() {
  local gone
  gone=$(missing cmake ninja "$2")
  [ -z "$gone" ] || { stage_skip="$gone not installed"; return 2; }
  cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" ||
    { stage_detail="the build failed"; return 1; }
  run_ctest "$logs/$1.log" ctest --preset "$1" -j "$jobs"
}

stage_native() { suite native g++; }
stage_sanitizers() { suite sanitize clang++; }

stage_fuzzing() {
  local gone
  gone=$(missing cmake ninja clang++)
  [ -z "$gone" ] || { stage_skip="$gone not installed"; return 2; }
  bash scripts/fuzz.sh "${OMBRIX_FUZZ_SECONDS:-60}" 2>&1 | tee "$logs/fuzz.log"
  if [ "${PIPESTATUS[0]}" -ne 0 ]; then
    stage_detail="findings or a failed build: $(sed -n 's/^\(fuzz_[a-z]*\): FINDING/\1/p' "$logs/fuzz.log" | tr '\n' ' ')"
    return 1
  fi
}

stage_windows() {
  local gone
  gone=$(missing cmake ninja x86_64-w64-mingw32-g++-posix wine xvfb-run)
  [ -z "$gone" ] || { stage_skip="$gone not installed"; return 2; }
  # shellcheck source=scripts/wine-env.sh
  source scripts/wine-env.sh
  cmake --preset windows >/dev/null && cmake --build --preset windows -j "$jobs" ||
    { stage_detail="the build failed"; return 1; }
  # The window tests on a virtual X display of their own.
  run_ctest "$logs/windows.log" xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" ctest --preset windows
}

run_stage() {
  local name=$1 function=$2 begun status
  if [ -n "${OMBRIX_STAGES:-}" ] && [[ " $OMBRIX_STAGES " != *" $name "* ]]; then
    summary+=("$(printf '%-11s skipped: not in OMBRIX_STAGES' "$name")")
    skipped=$((skipped + 1))
    return
  fi
  echo "== $name"
  begun=$(date +%s)
  stage_detail="" stage_skip=""
  # Each stage in a subshell of its own, so that one stage's environment
  # (Wine's, say) reaches no other; what it says comes back through a file.
  (
    "$function"
    status=$?
    printf '%s\n%s\n' "$stage_detail" "$stage_skip" >"$logs/$name.result"
    exit $status
  )
  status=$?
  stage_detail="" stage_skip=""
  { read -r stage_detail; read -r stage_skip; } <"$logs/$name.result" 2>/dev/null
  local took=$(($(date +%s) - begun))
  local line
  case $status in
    0) line="passed"
       passed=$((passed + 1)) ;;
    2) if [ "$require" = 1 ]; then
         line="failed: $stage_skip (every stage is required here)"
         failed=$((failed + 1))
       else
         line="skipped: $stage_skip"
         skipped=$((skipped + 1))
       fi ;;
    *) line="failed${stage_detail:+: $stage_detail}"
       failed=$((failed + 1)) ;;
  esac
  [ "$status" -eq 0 ] && [ -n "$stage_detail" ] && line="passed ($stage_detail)"
  summary+=("$(printf '%-11s %s (%d s)' "$name" "$line" "$took")")
}

run_stage format stage_format
run_stage native stage_native
run_stage sanitizers stage_sanitizers
run_stage fuzzing stage_fuzzing
run_stage windows stage_windows

echo
echo "== summary ($(($(date +%s) - started)) s in all)"
printf '%s\n' "${summary[@]}"
rm -rf "$logs"
echo "stages: $passed passed, $failed failed, $skipped skipped"
[ "$failed" -eq 0 ]
