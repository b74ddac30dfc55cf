#!/usr/bin/env bash
# Runs the window fit test of the GUI tests with FAMILY standing in for the
# dialog fonts: Wine's font replacements for the faces a dialog asks for are
# set before the test and the program it starts, and taken away after.
#
#   fit_with_font.sh GUI_TESTS_EXE FAMILY
set -euo pipefail
tests=$1 family=$2
key='HKCU\Software\Wine\Fonts\Replacements'
faces=("MS Shell Dlg" "MS Shell Dlg 2" "Tahoma" "Segoe UI" "PMingLiU" "MingLiU" "新細明體" "細明體"
       "Microsoft JhengHei" "微軟正黑體" "SimSun" "Microsoft YaHei")
cleanup() {
  for face in "${faces[@]}"; do wine reg delete "$key" /v "$face" /f >/dev/null 2>&1 || true; done
}
trap cleanup EXIT
# A registry write can fail while the last test's wineserver is still going
# away: wait for it and try again before giving up, and say which one failed.
replace() {
  local try
  for try in 1 2 3; do
    wine reg add "$key" /v "$1" /t REG_SZ /d "$family" /f >/dev/null && return 0
    timeout 120 wineserver -w || true
  done
  echo "fit_with_font.sh: could not set the font replacement for \"$1\"" >&2
  return 1
}
for face in "${faces[@]}"; do replace "$face"; done
OMBRIX_FIT_FONT="$family" wine "$tests" --gtest_filter='Gui.EveryTextIsWholeAtEachDpi'
