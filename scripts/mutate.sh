#!/usr/bin/env bash
# Applies each single-edit mutant of scripts/mutants.tsv to a copy of the tree,
# builds it and runs the test suite of the mutant's preset. A mutant the suite
# does not notice "survives"; each survivor needs a test or a reason in the
# list why it cannot be told apart. Prints one line per mutant and exits 1 when
# any survived.
#
#   bash scripts/mutate.sh [NAME-SUBSTRING]
set -euo pipefail
cd "$(dirname "$0")/.."
only=${1:-}
work=${OMBRIX_MUTATE_DIR:-/tmp/ombrix-mutate}
mkdir -p "$work"
# The copy: the tracked files as they stand in the work tree.
rm -rf "$work/src"
mkdir -p "$work/src"
git ls-files -z | xargs -0 cp --parents -t "$work/src"
jobs=$(nproc)
survivors=0
declare -A configured=()
# Tabs are whitespace to read, which would merge an empty field with the next:
# the lines go through a unit separator instead.
while IFS=$'\x1f' read -r preset file old new why; do
  [[ -n "$only" && "$why" != *"$only"* ]] && continue
  if [[ "$preset" == equivalent ]]; then
    echo "equivalent   $why"
    continue
  fi
  build="$work/build-$preset"
  # The Windows build's tests run under Wine, in the project's own prefix.
  [[ "$preset" == windows ]] && source scripts/wine-env.sh
  if [[ -z "${configured[$preset]:-}" ]]; then
    cmake --preset "$preset" -S "$work/src" -B "$build" >/dev/null
    cmake --build "$build" -j "$jobs" >/dev/null
    configured[$preset]=1
  fi
  target="$work/src/$file"
  cp "$target" "$work/original"
  if ! python3 - "$target" "$old" "$new" <<'PY'
import sys
path, old, new = sys.argv[1], sys.argv[2].replace('\\n', '\n'), sys.argv[3].replace('\\n', '\n')
text = open(path, encoding='utf-8').read()
if text.count(old) != 1:
    sys.exit(f'{path}: the text to replace occurs {text.count(old)} times')
open(path, 'w', encoding='utf-8').write(text.replace(old, new))
PY
  then
    echo "NOT APPLIED  $why"
    survivors=$((survivors + 1))
    continue
  fi
  if ! cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1; then
    echo "killed (does not build)  $why"
  elif (cd "$build" && ctest -j "$jobs" --timeout 900 -E 'gui_|fuzz' >"$work/test.log" 2>&1); then
    echo "SURVIVED     $why"
    survivors=$((survivors + 1))
  else
    # A test that ran out of time tells nothing of the mutant: only a test
    # that failed kills it.
    failed=$(sed -n '/The following tests FAILED/,$p' "$work/test.log" | grep ' - ' | grep -vc '(Timeout)' || true)
    if [[ "$failed" -eq 0 ]]; then
      echo "SURVIVED (only timeouts)  $why"
      survivors=$((survivors + 1))
    else
      echo "killed ($failed tests)  $why"
    fi
  fi
  cp "$work/original" "$target"
done < <(python3 -c '
import sys
for line in open("scripts/mutants.tsv", encoding="utf-8"):
    line = line.rstrip("\n")
    if line and not line.startswith("#"):
        print("\x1f".join(line.split("\t")))')
# The copy's build is left as the tree is, for the next run.
echo "survivors: $survivors"
[[ $survivors -eq 0 ]]
