#!/usr/bin/env bash
# Takes the README's screenshots of the windows under Xvfb into docs/: at 96
# dpi (with the window menu and the lookup window), and the main window and
# About at 144 dpi (Wine's LogPixels setting).
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in xwd convert xdotool; do
  command -v "$tool" >/dev/null || { apt-get install -y -q x11-apps imagemagick xdotool >/dev/null; break; }
done
source scripts/wine-env.sh
mkdir -p docs
set_dpi() {
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
  wineserver -k || true
  sleep 1
}
trap 'set_dpi 96' EXIT
shots() {  # dpi, suffix
  local dpi=$1 suffix=$2 scratch display xvfb window
  scratch=$(mktemp -d /tmp/ombrix-shots.XXXXXX)
  cp build/windows/ombrix.exe tests/fixtures/sample/liu-uni.tab "$scratch/"
  chmod u+w "$scratch/liu-uni.tab"
  # A file of the user's own characters, so that the log shows its stage.
  printf '\xef\xbb\xbf# \xe6\x88\x91\xe7\x9a\x84\xe5\xad\x97\r\nabcd\t\xf0\xa0\x80\x80\r\n' >"$scratch/liu-uni-add.txt"
  set_dpi "$dpi"
  display=:$((100 + RANDOM % 100))
  Xvfb "$display" -screen 0 1200x900x24 -dpi "$dpi" >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$display
  sleep 2
  (cd "$scratch" && wine explorer /desktop=ombrix,1000x800 ombrix.exe >/dev/null 2>&1 &)
  sleep 8
  window=$(xdotool search --name '^Ombrix Ver 1.3$' | head -1)
  xdotool windowfocus "$window" key alt+p
  sleep 4
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xwd -root -silent | convert xwd:- -crop "$((WIDTH + 8))x$((HEIGHT + 30))+0+0" +repage "png:docs/main-window$suffix.png"
  if [ -z "$suffix" ]; then
    # The window menu with the lookup and the undo, the backup now beside the table.
    xdotool key alt+space
    sleep 2
    # Down to the undo, so that it shows highlighted once the menu is drawn.
    xdotool key Up
    sleep 3
    # The menu is a window of its own above the root: the screen as shown.
    import -window root -crop "$((WIDTH + 8))x$((HEIGHT + 30))+0+0" +repage "png:docs/window-menu-undo.png"
    xdotool key Escape
    sleep 1
    # The lookup window with two characters typed.
    xdotool key alt+space
    sleep 2
    xdotool key l
    sleep 3
    lookup=$(xdotool search --name '^查碼$' | head -1)
    xdotool type --delay 300 '泛珃'
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$lookup")"
    xwd -root -silent | convert xwd:- -crop "$((WIDTH + 70))x$((HEIGHT + 60))+$((X > 50 ? X - 50 : 0))+$((Y > 45 ? Y - 45 : 0))" +repage \
      "png:docs/lookup-window.png"
    xdotool key Escape
    sleep 1
  fi
  xdotool key alt+a
  sleep 3
  about=$(xdotool search --name '^關於 Ombrix$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$about")"
  xwd -root -silent | convert xwd:- -crop "$((WIDTH + 70))x$((HEIGHT + 60))+$((X > 50 ? X - 50 : 0))+$((Y > 45 ? Y - 45 : 0))" +repage \
    "png:docs/about-window$suffix.png"
  wineserver -k || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
shots 96 ""
shots 144 "-144dpi"
