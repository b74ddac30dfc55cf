#!/usr/bin/env bash
# Builds the program and starts it on a scratch copy of the bundled sample
# table: ombrix.exe under Wine when there is a display, ombrix-cli otherwise.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
scratch=$(mktemp -d /tmp/ombrix-sample.XXXXXX)
cp tests/fixtures/sample/liu-uni.tab "$scratch/"
chmod u+w "$scratch/liu-uni.tab"

if [ -n "${DISPLAY:-}" ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows -j "$(nproc)" --target ombrix
  cp build/windows/ombrix.exe "$scratch/"
  source scripts/wine-env.sh
  echo "Starting ombrix.exe in $scratch: press Patch, then look at liu-uni.tab and liu-uni.tab.bak there."
  cd "$scratch" && wine ombrix.exe
else
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)" --target ombrix-cli
  echo "No display: running the console program on $scratch/liu-uni.tab instead of the window."
  build/native/ombrix-cli "$scratch" </dev/null
fi
ls -l "$scratch"
