#!/usr/bin/env bash
# Installs from Debian's packages what the project needs, and says which
# packages it is about to install before it does.
#
#   setup.sh run   what building and starting the program need: CMake, Ninja,
#                  g++ and python3; where there is a display, MinGW-w64 and Wine
#                  with a CJK font and the zh_TW.UTF-8 locale (Wine's ANSI code
#                  page 950) for the window.
#   setup.sh test  (the default) all of that and what the tests need: clang and
#                  its sanitizer runtimes, GoogleTest and Google Benchmark, Xvfb,
#                  the fonts the window tests fit every text with,
#                  clang-format, osslsigncode and OpenSSL for the signing test,
#                  the input methods' own table converters (gcin, hime, libime,
#                  ibus-table, librime with its deployer and library, sqlite3 to
#                  read ibus-table's database) that the export tests run, what
#                  the typing tests need to type through hime, gcin, fcitx5,
#                  fcitx5-rime, ibus-table and ibus-rime as a desktop does (their
#                  GTK input modules, fcitx5's table add-on and pinyin, gdbus,
#                  ibus with dconf and dconf-cli (install reads settings with it
#                  first), a GTK text field in Python, xdotool, a D-Bus
#                  session bus, the tray library without which gcin stops at a
#                  dialog), stress-ng to keep every core busy while they type,
#                  strace, util-linux and e2fsprogs for the fault tests, and man-db
#                  and bash-completion for the test of the installed manual page
#                  and completion, and the screen grabbers of
#                  scripts/screenshots.sh (x11-apps, ImageMagick).
set -euo pipefail
what=${1:-test}

build=(cmake ninja-build g++ python3)
window=(g++-mingw-w64-x86-64 wine wine64 fonts-wqy-microhei locales)
tests=(clang libclang-rt-dev libgtest-dev googletest libbenchmark-dev
       g++-mingw-w64-x86-64 wine wine64 xvfb xauth fonts-wqy-microhei fonts-noto-cjk fonts-arphic-uming
       locales time hyperfine stress-ng
       clang-format osslsigncode openssl strace util-linux e2fsprogs
       gcin hime libime-bin ibus-table librime-bin librime-data librime-dev sqlite3
       hime-gtk3-immodule gcin-gtk3-immodule python3-gi gir1.2-gtk-3.0 xdotool dbus-daemon
       libayatana-appindicator3-1 fcitx5 fcitx5-table fcitx5-pinyin fcitx5-frontend-gtk3 libglib2.0-bin
       fcitx5-rime ibus-rime ibus ibus-gtk3 dconf-gsettings-backend dconf-service dconf-cli
       rime-data-luna-pinyin librime-plugin-lua
       man-db bash-completion x11-apps imagemagick)

case $what in
  run)
    packages=("${build[@]}")
    [ -z "${DISPLAY:-}" ] || packages+=("${window[@]}") ;;
  test) packages=("${build[@]}" "${tests[@]}") ;;
  *) echo "usage: setup.sh [run|test]" >&2; exit 2 ;;
esac

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "scripts/setup.sh: installing ${#missing[@]} Debian packages: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

needs_locale=no
if [ "$what" = test ] || [ -n "${DISPLAY:-}" ]; then needs_locale=yes; fi
if [ $needs_locale = yes ] && ! locale -a 2>/dev/null | grep -qi '^zh_TW\.utf-\?8$'; then
  echo "scripts/setup.sh: generating the zh_TW.UTF-8 locale"
  $sudo sed -i 's/^# *zh_TW.UTF-8 UTF-8/zh_TW.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_TW.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_TW.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
