#!/usr/bin/env bash
# A run killed at every system call it makes, one run for each: strace counts
# the calls of a clean run, then sends the signal at the entry of the Nth call
# of each kind.
#
# patch: after every kill the table's name must hold a whole table (the
# original, or the new table with the original as its backup) and the next run
# must finish the patch with nothing else left in the folder.
# restore: the folder starts with the patched table and the original as its
# backup. After every kill the table's name must hold one of the two and the
# original must be at one of the names; the next restore (or the one already
# done) must leave just the original as the table. SIGKILL ends the run where
# it stands; SIGTERM must either finish or change nothing and say so.
# install: the user's own table of hime stands where install puts its own;
# after every kill, uninstall must give it back as it was.
# install-fcitx5: the same with the user's own fcitx5 dictionary of that name
# and their profile, which install edits: both must come back byte for byte,
# and nothing of install's may stay.
# install-rime: the user's own default.custom.yaml of ibus-rime, which install
# adds a line to, must come back byte for byte; nothing of install's may stay.
#
#   kill_sweep.sh CLI SAMPLE EXPECTED WORKDIR [patch|restore|install|install-fcitx5|install-rime] [SIGKILL|SIGTERM|SIGINT|SIGHUP]
set -uo pipefail
cli=$1 sample=$2 expected=$3 work=$4 mode=${5:-patch} signal=${6:-SIGKILL}
rm -rf "$work" && mkdir -p "$work"
dir=$work/folder
home=$work/home
mine=$work/mine.gtab
profile=$work/profile
leftovers=()
unset DBUS_SESSION_BUS_ADDRESS XDG_DATA_HOME XDG_CONFIG_HOME XDG_DATA_DIRS
if [ "$mode" = install ]; then
  # The user's own table of hime's 嘸蝦米 entry stands there; the table to
  # install is the sample beside.
  printf 'the user'"'"'s own table\n' >"$mine"
  im=hime
  own=("$home/.config/hime/noseeing.gtab=$mine")
  fresh() {
    rm -rf "$dir" "$home" && mkdir -p "$dir" "$home/.config/hime" && cp "$sample" "$dir/liu-uni.tab"
    cp "$mine" "$home/.config/hime/noseeing.gtab"
  }
  run() { HOME="$home" "$@" install --for=hime "$dir"; }
elif [ "$mode" = install-fcitx5 ]; then
  printf 'the user'"'"'s own dictionary\n' >"$mine"
  printf '[Groups/0]\nName=Default\nDefault Layout=us\nDefaultIM=pinyin\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[GroupOrder]\n0=Default\n' >"$profile"
  im=fcitx5
  own=("$home/.local/share/fcitx5/table/liu.main.dict=$mine" "$home/.config/fcitx5/profile=$profile")
  fresh() {
    rm -rf "$dir" "$home" && mkdir -p "$dir" "$home/.config/fcitx5" "$home/.local/share/fcitx5/table"
    cp "$sample" "$dir/liu-uni.tab"
    cp "$mine" "$home/.local/share/fcitx5/table/liu.main.dict" && cp "$profile" "$home/.config/fcitx5/profile"
  }
  run() { HOME="$home" "$@" install --for=fcitx5 "$dir"; }
  leftovers=("$home/.local/share/fcitx5/inputmethod")
elif [ "$mode" = install-rime ]; then
  printf '# mine\npatch:\n  switcher/hotkeys:\n    - F4\n' >"$profile"
  im=rime
  own=("$home/.config/ibus/rime/default.custom.yaml=$profile")
  fresh() {
    rm -rf "$dir" "$home" && mkdir -p "$dir" "$home/.config/ibus/rime" && cp "$sample" "$dir/liu-uni.tab"
    cp "$profile" "$home/.config/ibus/rime/default.custom.yaml"
  }
  run() { HOME="$home" "$@" install --for=rime "$dir"; }
  leftovers=("$home/.config/ibus/rime/liu.schema.yaml" "$home/.config/ibus/rime/liu.dict.yaml" "$home/.local/share/fcitx5")
elif [ "$mode" = restore ]; then
  fresh() { rm -rf "$dir" && mkdir -p "$dir" && cp "$expected" "$dir/liu-uni.tab" && cp "$sample" "$dir/liu-uni.tab.bak"; }
  run() { "$@" restore --yes "$dir"; }
else
  fresh() { rm -rf "$dir" && mkdir -p "$dir" && cp "$sample" "$dir/liu-uni.tab"; }
  run() { "$@" "$dir"; }
fi

fresh
# install runs the converter as a child of its own: only install's calls count.
follow=-f
[[ "$mode" = install* ]] && follow=
if ! run strace $follow -c -o "$work/counts" "$cli" </dev/null >/dev/null 2>&1; then
  echo "strace cannot trace here"; exit 1
fi
# The columns: % time, seconds, usecs/call, calls, [errors,] syscall.
mapfile -t calls < <(awk '$1 ~ /^[0-9.]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" {print $NF, $4}' "$work/counts")

killed=0 lost=0 broken=0 unfinished=0 untold=0
for entry in "${calls[@]}"; do
  name=${entry% *} count=${entry#* }
  for ((k = 1; k <= count; k++)); do
    fresh
    out=$( { run strace -o /dev/null -e trace="$name" -e inject="$name":signal="$signal":when=$k "$cli" </dev/null 2>&1; } 2>/dev/null)
    status=$?
    [ $status -ge 128 ] && killed=$((killed + 1))
    what="$name #$k"
    if [[ "$mode" = install* ]]; then
      # Whatever the moment, uninstall gives the user's files back where they were.
      HOME="$home" "$cli" uninstall --for=$im </dev/null >/dev/null 2>&1
      for pair in "${own[@]}"; do
        file=${pair%%=*} original=${pair#*=}
        if ! cmp -s "$file" "$original"; then
          echo "the user's $(basename "$file") not back after a signal at $what"; lost=$((lost + 1))
        fi
        if [ -e "$file.bak" ]; then
          echo "uninstall left $(basename "$file").bak after a signal at $what"; unfinished=$((unfinished + 1))
        fi
      done
      for left in "$home/.local/share/ombrix/installed-$im.txt" "${leftovers[@]}"; do
        if [ -e "$left" ]; then
          echo "uninstall left $left after a signal at $what"; unfinished=$((unfinished + 1))
        fi
      done
      if [ $status -lt 128 ] && [ $status -ne 0 ] && ! grep -q 'stopped; nothing changed' <<<"$out"; then
        echo "stopped at $what without saying so (exit $status)"; untold=$((untold + 1))
      fi
      continue
    fi
    if [ "$mode" = restore ]; then
      if cmp -s "$dir/liu-uni.tab" "$sample"; then
        :
      elif cmp -s "$dir/liu-uni.tab" "$expected" && cmp -s "$dir/liu-uni.tab.bak" "$sample"; then
        # Not restored: a run that was not killed outright must have said so.
        if [ $status -lt 128 ] && ! grep -q 'stopped; nothing changed' <<<"$out"; then
          echo "stopped at $what without saying so (exit $status)"; untold=$((untold + 1))
        fi
      else
        echo "not whole after a signal at $what"; broken=$((broken + 1))
      fi
      if ! cmp -s "$dir/liu-uni.tab" "$sample" && ! cmp -s "$dir/liu-uni.tab.bak" "$sample"; then
        echo "original lost after a signal at $what"; lost=$((lost + 1))
      fi
      # The next restore (or, when the backup is gone, the one that finds
      # none) cleans up what a killed one left.
      run "$cli" </dev/null >/dev/null 2>&1
      names=$(cd "$dir" && ls -A | tr '\n' ' ')
      if ! cmp -s "$dir/liu-uni.tab" "$sample" || [ "$names" != "liu-uni.tab " ]; then
        echo "the next restore did not finish after a signal at $what: $names"; unfinished=$((unfinished + 1))
      fi
      continue
    fi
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
echo "${mode} runs sent ${signal} at each of their system calls: $killed ended by it, tables not whole: $broken, originals lost: $lost, next runs that did not finish: $unfinished, stops not told: $untold"
# A signal that the run handles ends it with exit 1, not by the signal itself.
least=100
[ "$mode" = restore ] || [[ "$mode" = install* ]] && least=20
[ "$signal" != SIGKILL ] && least=0
[ $killed -ge $least ] && [ $broken -eq 0 ] && [ $lost -eq 0 ] && [ $unfinished -eq 0 ] && [ $untold -eq 0 ]
