#!/usr/bin/env bash
# Builds the program and starts it on a scratch copy of the bundled sample
# table: ombrix.exe under Wine when there is a display, ombrix-cli otherwise.
# It installs only what building and starting need (scripts/setup.sh run),
# builds without the tests in build/run or build/windows-run, and leaves the
# scratch folder /tmp/ombrix-sample.XXXXXX (and, with a display, the Wine
# prefix ~/.wine-ombrix-zh) for you to look at or delete.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
scratch=$(mktemp -d /tmp/ombrix-sample.XXXXXX)
cp tests/fixtures/sample/liu-uni.tab "$scratch/"
chmod u+w "$scratch/liu-uni.tab"

if [ -n "${DISPLAY:-}" ]; then
  cmake --preset windows -B build/windows-run -DOMBRIX_TESTS=OFF >/dev/null
  cmake --build build/windows-run -j "$(nproc)" --target ombrix
  cp build/windows-run/ombrix.exe "$scratch/"
  source scripts/wine-env.sh
  echo "Starting ombrix.exe in $scratch: press Patch, then look at liu-uni.tab and liu-uni.tab.bak there."
  echo "Wine keeps its settings in $WINEPREFIX."
  cd "$scratch" && wine ombrix.exe
else
  cmake --preset native -B build/run -DOMBRIX_TESTS=OFF -DOMBRIX_BENCH=OFF >/dev/null
  cmake --build build/run -j "$(nproc)" --target ombrix-cli
  echo "No display: running the console program on $scratch/liu-uni.tab instead of the window."
  build/run/ombrix-cli "$scratch" </dev/null
fi
ls -l "$scratch"
echo "The scratch folder $scratch stays; delete it when you are done."
