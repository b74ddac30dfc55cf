#!/usr/bin/env bash
# Installs what building and testing need on a Debian machine, from Debian's
# packages: compilers (g++, clang, MinGW-w64), CMake and Ninja, GoogleTest and
# Google Benchmark, Wine with Xvfb and the CJK fonts users have (the window
# tests fit every text with each), clang-format, osslsigncode
# and OpenSSL for the signing test, the input methods' own table converters
# (gcin, hime, libime, ibus-table, librime with its deployer and library, and
# sqlite3 to read ibus-table's database) that the export tests run, what the
# typing tests need to type through hime, gcin, fcitx5, fcitx5-rime and
# ibus-table as a desktop does (their GTK input modules, fcitx5's table add-on,
# gdbus to reach fcitx5's controller, ibus-rime for its user folder, ibus with
# dconf, where ibus-table keeps its page size, a GTK text field in Python,
# xdotool, a D-Bus session bus, and the tray library without which gcin stops
# at a dialog), man-db and bash-completion for the test of the installed manual
# page and completion, and the zh_TW.UTF-8 locale that makes Wine's ANSI code
# page 950.
set -euo pipefail

packages=(cmake ninja-build g++ clang libclang-rt-dev libgtest-dev googletest libbenchmark-dev
          g++-mingw-w64-x86-64 wine wine64 xvfb xauth fonts-wqy-microhei fonts-noto-cjk fonts-arphic-uming
          locales time hyperfine python3
          clang-format osslsigncode openssl strace util-linux e2fsprogs
          gcin hime libime-bin ibus-table librime-bin librime-data librime-dev sqlite3
          hime-gtk3-immodule gcin-gtk3-immodule python3-gi gir1.2-gtk-3.0 xdotool dbus-daemon
          libayatana-appindicator3-1 fcitx5 fcitx5-table fcitx5-frontend-gtk3 libglib2.0-bin
          fcitx5-rime ibus-rime ibus ibus-gtk3 dconf-gsettings-backend dconf-service
          man-db bash-completion)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^zh_TW\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo sed -i 's/^# *zh_TW.UTF-8 UTF-8/zh_TW.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^zh_TW.UTF-8 UTF-8' /etc/locale.gen || echo 'zh_TW.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
