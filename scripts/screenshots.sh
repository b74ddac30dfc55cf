#!/usr/bin/env bash
# Takes the README's screenshots of both windows at 96 dpi, under Xvfb, into docs/.
set -euo pipefail
cd "$(dirname "$0")/.."
for tool in xwd convert xdotool; do
  command -v "$tool" >/dev/null || { apt-get install -y -q x11-apps imagemagick xdotool >/dev/null; break; }
done
source scripts/wine-env.sh
scratch=$(mktemp -d /tmp/ombrix-shots.XXXXXX)
cp build/windows/ombrix.exe tests/fixtures/sample/liu-uni.tab "$scratch/"
chmod u+w "$scratch/liu-uni.tab"
mkdir -p docs
display=:$((100 + RANDOM % 100))
Xvfb "$display" -screen 0 800x600x24 -dpi 96 >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; rm -rf "$scratch"' EXIT
export DISPLAY=$display
sleep 2
(cd "$scratch" && wine explorer /desktop=ombrix,480x330 ombrix.exe >/dev/null 2>&1 &)
sleep 8
shot() { xwd -root -silent | convert xwd:- -crop "$1" "png:docs/$2"; }
window=$(xdotool search --name '^Ombrix Ver 1.3$' | head -1)
xdotool windowfocus "$window" key alt+p
sleep 4
shot 400x270+0+0 main-window.png
xdotool key alt+a
sleep 2
shot 400x330+0+0 about-window.png
wineserver -k || true
