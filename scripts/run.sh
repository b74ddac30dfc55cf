#!/usr/bin/env bash
# Builds the program and runs it on a scratch copy of the bundled sample table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target ombrix-cli
scratch=$(mktemp -d /tmp/ombrix-sample.XXXXXX)
cp tests/fixtures/sample/liu-uni.tab "$scratch/"
chmod u+w "$scratch/liu-uni.tab"
echo "Patching $scratch/liu-uni.tab"
build/native/ombrix-cli "$scratch" </dev/null
ls -l "$scratch"
