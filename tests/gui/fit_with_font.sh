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
for face in "${faces[@]}"; do wine reg add "$key" /v "$face" /t REG_SZ /d "$family" /f >/dev/null; done
OMBRIX_FIT_FONT="$family" wine "$tests" --gtest_filter='Gui.EveryTextIsWholeAtEachDpi'
