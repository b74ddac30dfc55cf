#!/usr/bin/env bash
# The figures of a whole ombrix-cli process on the sample table (with the
# import) against a plain copy of the same file: peak resident memory and page
# faults (GNU time), wall time (hyperfine, ten rounds) of a patch, of a check, of
# an export in each format and of
# the floor of a safe patch (ombrix_safe_floor: the same file steps, no table work)
# (the same stages in a fresh process, without the disk flushes), the
# pipeline's time in the first run of a fresh process, stage by stage, and
# against the table's size (the benchmark on tables cut from the sample).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=build/native/ombrix-cli
bench=build/native/bench/ombrix_bench
[ -x "$cli" ] || { echo "build first: cmake --preset native && cmake --build --preset native"; exit 1; }
work=$(mktemp -d /tmp/ombrix-measure.XXXXXX)
trap 'rm -rf "$work"' EXIT
fresh() { rm -f "$work/liu-uni.tab" "$work/liu-uni.tab.bak" "$work/copy.tab"; cp tests/fixtures/sample/liu-uni.tab "$work/"; chmod u+w "$work/liu-uni.tab"; }

fresh
echo "peak resident memory and page faults (GNU time):"
/usr/bin/time -f "  ombrix-cli patch: %M KB, %R minor and %F major faults" "$cli" "$work" </dev/null >/dev/null
fresh
/usr/bin/time -f "  ombrix-cli check: %M KB, %R minor and %F major faults" "$cli" check "$work" </dev/null >/dev/null
for format in cin fcitx5 ibus-table rime; do
  # The count of entries no keys type goes to standard error: time writes
  # its figures to a file of its own instead.
  /usr/bin/time -o "$work/time.txt" -f "  ombrix-cli export --format=$format: %M KB, %R minor and %F major faults" \
    "$cli" export --format="$format" "$work" "$work/export.$format" </dev/null >/dev/null 2>&1
  cat "$work/time.txt"
done
/usr/bin/time -f "  cp:               %M KB, %R minor and %F major faults" cp "$work/liu-uni.tab" "$work/copy.tab"

if command -v hyperfine >/dev/null; then
  # Ten rounds, each running every command 30 times in turn: a virtual
  # machine's speed drifts within a minute, so each ratio is taken within a
  # round and the median over the rounds is given, with the range.
  names=(patch check "export cin" "export rime" cp floor)
  for round in $(seq 1 10); do
    hyperfine -N --warmup 3 --runs 30 --export-json "$work/round-$round.json" \
      --prepare "bash -c 'rm -f $work/liu-uni.tab.bak $work/copy.tab; cp tests/fixtures/sample/liu-uni.tab $work/liu-uni.tab; chmod u+w $work/liu-uni.tab'" \
      "$cli $work" "$cli check $work" "$cli export --format=cin $work $work/export.cin" \
      "$cli export --format=rime $work $work/export.rime" "cp $work/liu-uni.tab $work/copy.tab" \
      "build/native/bench/ombrix_safe_floor $work" >/dev/null 2>>"$work/hyperfine-warnings.txt"
  done
  python3 - "$work" "${names[@]}" <<'PY'
import json, statistics, sys
work, names = sys.argv[1], sys.argv[2:]
rounds = [[r["mean"] * 1000 for r in json.load(open(f"{work}/round-{k}.json"))["results"]] for k in range(1, 11)]
print("whole processes (hyperfine, 10 rounds of 30 runs each; medians over the rounds, range in brackets):")
for i, name in enumerate(names):
    means = [r[i] for r in rounds]
    print(f"  {name}: {statistics.median(means):.2f} ms [{min(means):.2f}-{max(means):.2f}]")
def ratio(label, a, b):
    values = [r[names.index(a)] / r[names.index(b)] for r in rounds]
    print(f"  {label}: {statistics.median(values):.2f} [{min(values):.2f}-{max(values):.2f}]")
print("ratios within a round:")
ratio("patch / floor", "patch", "floor")
ratio("check / patch", "check", "patch")
ratio("export cin / patch", "export cin", "patch")
ratio("export rime / patch", "export rime", "patch")
ratio("patch / cp", "patch", "cp")
PY
fi

first=build/native/bench/ombrix_first_run
if [ -x "$first" ]; then
  # Each run a process of its own, writing a file of its own: cold caches and
  # fresh pages, as the console's and the window's first run meet them.
  echo "the first run in a fresh process, load to save (medians of 31 runs: microseconds, and page faults):"
  for i in $(seq 1 31); do "$first" tests/fixtures/sample/liu-uni.tab "$work/first-$i.tab"; done | python3 -c '
import statistics, sys
runs = [dict(f.split("=") for f in line.split()) for line in sys.stdin]
print("  " + " ".join(k + "=" + str(round(statistics.median(float(r[k]) for r in runs))) for k in runs[0]))
'
fi

if [ -x "$bench" ]; then
  echo "the pipeline, load to save, against the number of entries (benchmark medians):"
  for entries in 5000 10000 20000 25069; do
    python3 - "$entries" "$work/cut-$entries.tab" <<'PY'
import struct, sys
# The first N entries of the sample as a table of their own (no homophone block).
n, out = int(sys.argv[1]), sys.argv[2]
b = open('tests/fixtures/sample/liu-uni.tab', 'rb').read()
index, high, count, flags = struct.unpack_from('<hhhh', b, 0)
at = lambda q: 0 if q < 4 else struct.unpack_from('<H', b, 2 * q)[0]
entry0 = index + high + 2 * flags
nh, nf = (n - 1) // 4 + 1, (n - 1) // 8 + 1
t = bytearray(2050 + nh + 2 * nf + 3 * n)
for p in range(4, 1025):
    struct.pack_into('<H', t, 2 * p, min(at(p), n))
struct.pack_into('<hhhh', t, 0, 2050, nh, n, nf)
for i in range(n):
    t[2050 + i // 4] |= ((b[index + i // 4] >> (2 * (3 - i % 4))) & 3) << (2 * (3 - i % 4))
    t[2050 + nh + i // 8] |= b[index + high + i // 8] & (0x80 >> (i % 8))
    t[2050 + nh + 2 * nf + 3 * i:2050 + nh + 2 * nf + 3 * i + 3] = b[entry0 + 3 * i:entry0 + 3 * i + 3]
open(out, 'wb').write(t)
PY
    "$bench" --benchmark_filter=BM_Pipeline --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      "$work/cut-$entries.tab" 2>/dev/null | awk -v n="$entries" '/_median/ {print "  " n " entries: " $2 " " $3 " wall, " $4 " " $5 " CPU"}'
  done
fi
