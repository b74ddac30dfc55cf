#!/usr/bin/env bash
# Builds everything and runs every test: the formatting check, the native
# suite, the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# each fuzz target for a minute, and the Windows build with its window tests,
# its signing test and its release package under Wine. OMBRIX_WERROR=ON makes
# every compiler warning an error (CI sets it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)

echo "== formatting"
# The project's sources: from git in a clone, from the tree in an unpacked
# source archive (no build folders there).
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  git ls-files -z '*.cpp' '*.h'
else
  find . -path ./build -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 clang-format --dry-run --Werror

echo "== native"
cmake --preset native >/dev/null
cmake --build --preset native -j "$jobs"
ctest --preset native -j "$jobs"

echo "== native with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

echo "== fuzzing"
bash scripts/fuzz.sh "${OMBRIX_FUZZ_SECONDS:-60}"

echo "== windows (under Wine, windows on a virtual X display)"
source scripts/wine-env.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j "$jobs"
xvfb-run -a -s "-screen 0 1280x1024x24 -dpi 96" ctest --preset windows
