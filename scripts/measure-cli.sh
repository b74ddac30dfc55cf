#!/usr/bin/env bash
# Peak resident memory and wall time of one ombrix-cli run on the sample table
# (with the import), against a plain copy of the same file.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/native/ombrix-cli
[ -x "$cli" ] || { echo "build first: cmake --preset native && cmake --build --preset native"; exit 1; }
work=$(mktemp -d /tmp/ombrix-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
fresh() { rm -f "$work/liu-uni.tab" "$work/liu-uni.tab.bak" "$work/copy.tab"; cp tests/fixtures/sample/liu-uni.tab "$work/"; chmod u+w "$work/liu-uni.tab"; }

fresh
echo "peak resident memory (GNU time, KB):"
/usr/bin/time -f "  ombrix-cli: %M KB" "$cli" "$work" </dev/null >/dev/null
fresh
/usr/bin/time -f "  cp:         %M KB" cp "$work/liu-uni.tab" "$work/copy.tab"

if command -v hyperfine >/dev/null; then
  export -f fresh
  export work
  hyperfine -N --warmup 5 --runs 100 \
    --prepare "bash -c 'rm -f $work/liu-uni.tab.bak $work/copy.tab; cp tests/fixtures/sample/liu-uni.tab $work/liu-uni.tab; chmod u+w $work/liu-uni.tab'" \
    "$cli $work" "cp $work/liu-uni.tab $work/copy.tab"
fi
