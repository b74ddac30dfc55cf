# Sourced by the scripts that run Windows programs: a quiet Wine that never
# offers to download its Mono or Gecko add-ons.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX="${WINEPREFIX:-$HOME/.wine-ombrix}"
if [ ! -d "$WINEPREFIX" ]; then
  wineboot --init >/dev/null 2>&1 || true
  wineserver -w || true
fi
