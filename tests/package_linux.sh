#!/usr/bin/env bash
# ombrix-cli installed as a Linux tool: cmake --install into a scratch prefix
# and cpack -G DEB, the package unpacked with dpkg -x and its control data read
# with dpkg -I; the installed program patches the sample, its manual page (read
# with man -l) and its bash completion name every command and option --help
# lists. With OMBRIX_TEST_DPKG_INSTALL=1 (as root) the package is also
# installed on this machine with dpkg -i and removed with dpkg -r.
# Arguments: BUILD SAMPLE EXPECTED WORKDIR VERSION CMAKE CPACK.
# Exit 77 (skipped) when dpkg or man is missing.
set -uo pipefail
build=$1 sample=$2 expected=$3 work=$4 version=$5 cmake=$6 cpack=$7

for tool in dpkg dpkg-deb man; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (Debian packages dpkg, man-db)"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$work"
mkdir -p "$work/empty"
prefix=$work/prefix

# --- cmake --install: the program, its manual page, its completion, nothing else
"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || die "cmake --install failed: $(cat "$work/install.log")"
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' '); }
want="bin/ombrix-cli share/bash-completion/completions/ombrix-cli share/doc/ombrix-cli/copyright share/man/man1/ombrix-cli.1 "
[ "$(files "$prefix")" = "$want" ] || fail "the prefix holds $(files "$prefix"), not $want"
if readelf -d "$prefix/bin/ombrix-cli" 2>/dev/null | grep -q NEEDED; then
  fail "ombrix-cli loads shared libraries: $(readelf -d "$prefix/bin/ombrix-cli" | grep NEEDED)"
fi

# --- cpack -G DEB: package ombrix-cli, no dependencies, the input methods suggested
(cd "$work" && "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 ||
  die "cpack -G DEB failed: $(cat "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/pkg/ombrix-cli_${version}_${arch}.deb
[ -f "$deb" ] || die "no $deb: $(ls "$work/pkg")"
control=$(dpkg -I "$deb" control) || die "dpkg -I cannot read $deb"
field() { printf '%s\n' "$control" | sed -n "s/^$1: //p"; }
[ "$(field Package)" = ombrix-cli ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture: $(field Architecture)"
for relation in Depends Pre-Depends Recommends; do
  [ -z "$(field "$relation")" ] || fail "$relation: $(field "$relation")"
done
suggests=" $(field Suggests | tr -d ' ' | tr ',' ' ') "
for p in hime gcin fcitx5 fcitx5-table libime-bin ibus-table librime-bin ibus-rime fcitx5-rime; do
  [[ $suggests == *" $p "* ]] || fail "Suggests does not name $p: $(field Suggests)"
done
dpkg -c "$deb" | awk '$2 != "root/root" { bad = 1; print "not root/root: " $0 } END { exit bad }' >&2 ||
  fail "the package holds files not owned by root"
root=$work/root
dpkg -x "$deb" "$root" || die "dpkg -x failed"
[ "$(files "$root/usr")" = "$want" ] || fail "the package holds $(files "$root/usr"), not $want"
for f in share/bash-completion/completions/ombrix-cli share/doc/ombrix-cli/copyright share/man/man1/ombrix-cli.1; do
  cmp -s "$prefix/$f" "$root/usr/$f" || fail "the package's $f is not the installed one"
done
[ -x "$root/usr/bin/ombrix-cli" ] || die "the package's ombrix-cli is not executable"

# --- the installed program runs: its version, and a patch of the sample
bin=$root/usr/bin/ombrix-cli
[ "$("$bin" --version)" = "Ombrix Ver $version" ] || fail "--version says '$("$bin" --version)'"
mkdir "$work/table"
cp "$sample" "$work/table/liu-uni.tab"
"$bin" --no-add "$work/table" </dev/null >"$work/patch.log" 2>&1 || fail "the patch failed: $(cat "$work/patch.log")"
cmp -s "$work/table/liu-uni.tab" "$expected" || fail "the patched table is not $expected"
cmp -s "$work/table/liu-uni.tab.bak" "$sample" || fail "the backup is not the sample"

# --- what --help lists: commands, options, and the choices of --format= and --for=
help=$("$bin" --help) || die "--help failed"
# The usage lines, each with the lines that continue it.
usage=$(printf '%s\n' "$help" | awk '/^(Usage:)? +ombrix-cli / { if (line != "") print line; line = $0; next }
  /^ +\[/ && line != "" { line = line $0; next } { if (line != "") print line; line = "" }')
commands=$(printf '%s\n' "$usage" | sed -nE 's/^(Usage:)? +ombrix-cli \[?([a-z]+).*/\2/p' | sort -u)
options_in() { grep -oE -- '(^|[^[:alnum:]-])--?[a-z][a-z-]*=?' | sed -E 's/^[^-]+//' | sort -u; }
options=$(printf '%s\n' "$help" | options_in)
choices_of() { printf '%s\n' "$help" | grep -oE -- "$1[a-z0-9|-]+" | head -1 | sed "s/^$1//" | tr '|' '\n' | sort; }
formats=$(choices_of --format=)
methods=$(choices_of --for=)
[ "$(echo "$commands" | wc -w)" -ge 6 ] || die "--help lists only these commands: $commands"
[ "$(echo "$options" | wc -w)" -ge 13 ] || die "--help lists only these options: $options"
[ -n "$formats" ] && [ -n "$methods" ] || die "--help lists no formats or no input methods"

# --- the manual page, as man reads it: every command, option, choice and exit status
page=$root/usr/share/man/man1/ombrix-cli.1
MANWIDTH=200 LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" ||
  fail "man -l failed: $(cat "$work/man.err")"
[ -s "$work/man.err" ] && fail "man -l warns: $(cat "$work/man.err")"
section() { awk -v name="$1" '/^[A-Z]/ { on = ($0 == name) } on' "$work/man.txt"; }
man_commands=$(section COMMANDS) man_options=$(section OPTIONS) man_exit=$(section "EXIT STATUS")
for c in $commands; do
  grep -qE "^ {7}$c( |$)" <<<"$man_commands" || fail "the manual page's COMMANDS has no $c"
done
# Each option is a tag of its own there (--add=FILE, "--help, -h"), not only named in a text.
for o in $options; do
  value=""
  [[ $o == *= ]] && value='[A-Z-]+'
  grep -qE -- "^ {7}([-a-zA-Z=]+, )*$o$value(,| |$)" <<<"$man_options" || fail "the manual page's OPTIONS has no $o"
done
for word in $formats $methods; do
  grep -qw -- "$word" <<<"$man_options" || fail "the manual page's OPTIONS names no $word"
done
for status in 0 1 2; do
  grep -qE "^ {7}$status( |$)" <<<"$man_exit" || fail "the manual page's EXIT STATUS has no $status"
done
for needed in FILES EXAMPLES ENVIRONMENT; do
  grep -qx "$needed" "$work/man.txt" || fail "the manual page has no $needed"
done

# --- the completion: sourced alone, and loaded by bash-completion from the package's folder
completion=$root/usr/share/bash-completion/completions/ombrix-cli
framework=/usr/share/bash-completion/bash_completion
# Prints the answers to the words given, the last being the word completed.
answers() {
  (cd "$work/empty" && bash --norc --noprofile -c '
    mode=$1 completion=$2 framework=$3 root=$4; shift 4
    if [ "$mode" = framework ]; then
      source "$framework" || exit 3
      # Only the folder of completions of the package, as if it were /usr/share.
      BASH_COMPLETION_USER_DIR=$PWD XDG_DATA_DIRS=$root/usr/share __load_completion ombrix-cli || { echo "bash-completion did not find the completion" >&2; exit 3; }
    else
      source "$completion" || exit 3
    fi
    fn=$(complete -p ombrix-cli 2>/dev/null | sed -nE "s/.*-F ([^ ]+) .*/\1/p")
    [ -n "$fn" ] || { echo "no completion function for ombrix-cli" >&2; exit 3; }
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    "$fn" ombrix-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$mode" "$completion" "$framework" "$root" "$@")
}
modes=alone
if [ -f "$framework" ]; then modes="alone framework"; else echo "bash-completion is not installed: the completion is tried alone"; fi
for mode in $modes; do
  got=$(answers ombrix-cli ex) || fail "$mode: the completion failed"
  [ "$got" = export ] || fail "$mode: 'ombrix-cli ex' completes to '$got', not export"
  got=$(answers ombrix-cli "")
  for c in $commands; do grep -qx "$c" <<<"$got" || fail "$mode: the completion does not offer the command $c"; done
  all=$(answers ombrix-cli -)
  # Each command's usage line: its options are among the command's answers.
  while IFS= read -r line; do
    c=$(sed -nE 's/^(Usage:)? +ombrix-cli \[?([a-z]+).*/\2/p' <<<"$line")
    if [ "$c" = patch ]; then got=$(answers ombrix-cli -); else got=$(answers ombrix-cli "$c" -); fi
    all+=$'\n'$got
    for o in $(options_in <<<"${line#*ombrix-cli}"); do
      grep -qx -- "$o" <<<"$got" || fail "$mode: 'ombrix-cli $c -' does not offer $o"
    done
  done <<<"$usage"
  for o in $options; do
    grep -qx -- "$o" <<<"$all" || fail "$mode: the completion never offers $o"
  done
  got=$(answers ombrix-cli export --format = "" | sort)
  [ "$got" = "$formats" ] || fail "$mode: --format= completes to '$got', not '$formats'"
  got=$(answers ombrix-cli install --for = "" | sort)
  [ "$got" = "$methods" ] || fail "$mode: --for= completes to '$got', not '$methods'"
  got=$(answers ombrix-cli uninstall --for = i)
  [ "$got" = ibus-table ] || fail "$mode: uninstall --for=i completes to '$got'"
done

# --- dpkg -i and dpkg -r on this machine, only when asked
if [ "${OMBRIX_TEST_DPKG_INSTALL:-}" = 1 ]; then
  [ "$(id -u)" -eq 0 ] || die "OMBRIX_TEST_DPKG_INSTALL=1 needs root"
  if dpkg-query -W -f='${Status}' ombrix-cli 2>/dev/null | grep -q 'install ok installed'; then
    die "ombrix-cli is installed on this machine already: remove it first"
  fi
  dpkg -i "$deb" >"$work/dpkg-i.log" 2>&1 || die "dpkg -i failed: $(cat "$work/dpkg-i.log")"
  [ "$(/usr/bin/ombrix-cli --version)" = "Ombrix Ver $version" ] || fail "the installed /usr/bin/ombrix-cli does not run"
  [ "$(man -w ombrix-cli)" = /usr/share/man/man1/ombrix-cli.1 ] || fail "man finds no ombrix-cli page: $(man -w ombrix-cli 2>&1)"
  listed=$(dpkg -L ombrix-cli)
  dpkg -r ombrix-cli >"$work/dpkg-r.log" 2>&1 || die "dpkg -r failed: $(cat "$work/dpkg-r.log")"
  for f in $listed; do
    [ -f "$f" ] && fail "dpkg -r left $f"
  done
  dpkg-query -W -f='${Status}' ombrix-cli 2>/dev/null | grep -q 'install ok installed' && fail "ombrix-cli is still installed"
  echo "dpkg -i, dpkg -r: done"
fi

[ "$failures" -eq 0 ] || die "$failures checks failed"
echo "installed, packaged and checked: $deb"
