#!/usr/bin/env bash
# A power cut right after a restore (or a patch) that said it was done: the
# folder is on a small ext4 file system of its own (a loop device), the file
# the run starts from written just before it and never flushed by whoever
# wrote it (the backup for a restore, the table for a patch). Right after the
# restore ends, the disk image is copied as it stands, which is what a power
# cut would leave: what the file system has not yet written is not in it. The
# copy's journal is replayed and the table (and the patch's backup) read from it. The file system is
# mounted with a long commit interval and without the heuristic that flushes a
# file renamed over another, so that only the restore's own flushes count.
#
#   power_cut.sh CLI SAMPLE EXPECTED WORKDIR [restore|patch] [ROUNDS]
# Needs root (mount); prints "skipped: ..." and exits 77 where it cannot mount.
set -uo pipefail
cli=$1 sample=$2 expected=$3 work=$4 mode=${5:-restore} rounds=${6:-5}
if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.ext4 >/dev/null || ! command -v debugfs >/dev/null; then
  echo "skipped: needs root, mkfs.ext4 and debugfs"; exit 77
fi
rm -rf "$work" && mkdir -p "$work"
image=$work/disk.img mnt=$work/mnt
mkdir -p "$mnt"
cleanup() { mountpoint -q "$mnt" && umount "$mnt"; }
trap cleanup EXIT

lost=0 whole=0
for ((r = 1; r <= rounds; r++)); do
  rm -f "$image" && truncate -s 32M "$image"
  mkfs.ext4 -q -F "$image" || { echo "mkfs failed"; exit 1; }
  if ! mount -o loop,commit=600,noauto_da_alloc "$image" "$mnt" 2>/dev/null; then
    echo "skipped: cannot mount a loop device here"; exit 77
  fi
  mkdir "$mnt/folder"
  sync -f "$mnt"
  if [ "$mode" = restore ]; then
    # The patched table and, written just now, the original as its backup.
    cp "$expected" "$mnt/folder/liu-uni.tab"
    sync -f "$mnt"
    cp "$sample" "$mnt/folder/liu-uni.tab.bak"
    run=("$cli" restore --yes "$mnt/folder")
  else
    cp "$sample" "$mnt/folder/liu-uni.tab"
    run=("$cli" "$mnt/folder")
  fi
  if ! "${run[@]}" </dev/null >"$work/out" 2>&1; then
    echo "round $r: the $mode failed: $(cat "$work/out")"; exit 1
  fi
  # The power cut: the disk as it is now.
  cp --sparse=never "$image" "$work/cut.img"
  umount "$mnt"
  e2fsck -fy "$work/cut.img" >/dev/null 2>&1
  rm -f "$work/after" "$work/after.bak"
  debugfs -R "dump /folder/liu-uni.tab $work/after" "$work/cut.img" >/dev/null 2>&1
  debugfs -R "dump /folder/liu-uni.tab.bak $work/after.bak" "$work/cut.img" >/dev/null 2>&1
  if [ "$mode" = restore ] && cmp -s "$work/after" "$sample"; then
    whole=$((whole + 1))
  elif [ "$mode" = patch ] && cmp -s "$work/after" "$expected" && cmp -s "$work/after.bak" "$sample"; then
    whole=$((whole + 1))
  else
    echo "round $r: after the cut liu-uni.tab is $(stat -c %s "$work/after" 2>/dev/null || echo no) bytes, the backup $(stat -c %s "$work/after.bak" 2>/dev/null || echo no)"
    lost=$((lost + 1))
  fi
done
echo "${mode} runs cut off by a power cut right after they ended: $rounds, tables as the run said: $whole, lost: $lost"
[ $lost -eq 0 ]
