#!/usr/bin/env bash
# A patch run killed at every system call it makes, one run for each: strace
# counts the calls of a clean run, then sends SIGKILL at the entry of the Nth
# call of each kind. After every kill the table's name must hold a whole table
# (the original, or the new table with the original as its backup) and the
# next run must finish the patch with nothing else left in the folder.
#
#   kill_sweep.sh CLI SAMPLE EXPECTED WORKDIR
set -uo pipefail
cli=$1 sample=$2 expected=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
dir=$work/folder
fresh() { rm -rf "$dir" && mkdir -p "$dir" && cp "$sample" "$dir/liu-uni.tab"; }

fresh
if ! strace -f -c -o "$work/counts" "$cli" "$dir" </dev/null >/dev/null 2>&1; then
  echo "strace cannot trace here"; exit 1
fi
# The columns: % time, seconds, usecs/call, calls, [errors,] syscall.
mapfile -t calls < <(awk '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {print $NF, $4}' "$work/counts")

killed=0 lost=0 broken=0 unfinished=0
for entry in "${calls[@]}"; do
  name=${entry% *} count=${entry#* }
  for ((k = 1; k <= count; k++)); do
    fresh
    { strace -o /dev/null -e trace="$name" -e inject="$name":signal=SIGKILL:when=$k "$cli" "$dir" </dev/null >/dev/null 2>&1; } 2>/dev/null
    status=$?
    [ $status -ge 128 ] && killed=$((killed + 1))
    what="$name #$k"
    if cmp -s "$dir/liu-uni.tab" "$sample"; then
      :
    elif cmp -s "$dir/liu-uni.tab" "$expected" && cmp -s "$dir/liu-uni.tab.bak" "$sample"; then
      :
    else
      echo "not whole after a kill at $what"; broken=$((broken + 1))
    fi
    if ! cmp -s "$dir/liu-uni.tab" "$sample" && ! cmp -s "$dir/liu-uni.tab.bak" "$sample"; then
      echo "original lost after a kill at $what"; lost=$((lost + 1))
    fi
    # The next run: No to the restore, Yes to overwriting a backup the killed
    # run made; on a table already patched it writes nothing.
    printf 'n\ny\n' | "$cli" "$dir" >/dev/null 2>&1
    names=$(cd "$dir" && ls -A | tr '\n' ' ')
    if ! cmp -s "$dir/liu-uni.tab" "$expected" || ! cmp -s "$dir/liu-uni.tab.bak" "$sample" ||
       [ "$names" != "liu-uni.tab liu-uni.tab.bak " ]; then
      echo "the next run did not finish after a kill at $what: $names"; unfinished=$((unfinished + 1))
    fi
  done
done
echo "runs killed at each of their system calls: $killed killed, tables not whole: $broken, originals lost: $lost, next runs that did not finish: $unfinished"
[ $killed -gt 100 ] && [ $broken -eq 0 ] && [ $lost -eq 0 ] && [ $unfinished -eq 0 ]
