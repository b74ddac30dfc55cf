# Sourced by the scripts that run Windows programs: a quiet Wine that never
# offers to download its Mono or Gecko add-ons, in a prefix of its own made
# under the zh_TW.UTF-8 locale, so that the ANSI code page is 950 and the user
# interface fonts cover Chinese text, as on a zh-TW desktop.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-ombrix-zh}"
export LC_ALL=zh_TW.UTF-8
if [ ! -f "$WINEPREFIX/.ombrix-ready" ]; then
  timeout 300 wineboot --init >/dev/null 2>&1 || true
  timeout 120 wineserver -w || true
  touch "$WINEPREFIX/.ombrix-ready"
fi
