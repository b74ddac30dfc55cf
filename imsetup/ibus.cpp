#include "imsetup/ibus.h"

#include <string>
#include <vector>

#include "imsetup/console.h"
#include "imsetup/run_program.h"

namespace ombrix::imsetup {

namespace {

// ibus-table keeps each engine's settings in the user's GSettings (dconf,
// reached over the session bus): the page size of 嘸蝦米 is set there.
const std::vector<std::string> kPageSizeSetting = {
    "org.freedesktop.ibus.engine.table:/org/freedesktop/ibus/engine/table/liu/", "lookuptablepagesize"};

}  // namespace

bool SetPageSize(Record& record) {
    const auto gsettings = OnPath("gsettings");
    std::vector<std::string> set = {"set", kPageSizeSetting[0], kPageSizeSetting[1], "10"};
    if (SessionBus() && gsettings && Captured(*gsettings, set)) {
        record.pageSize = true;
        Say("已把 ibus-table 的嘸蝦米設為一頁 10 個候選字。");
        return true;
    }
    Say("無法在使用者設定中存入一頁 10 個候選字（沒有桌面工作階段的 D-Bus 或 gsettings）：請在桌面中執行 "
        "gsettings set " +
        kPageSizeSetting[0] + " " + kPageSizeSetting[1] + " 10");
    return false;
}

void ResetPageSize() {
    const auto gsettings = OnPath("gsettings");
    if (!SessionBus() || !gsettings || !Captured(*gsettings, {"reset", kPageSizeSetting[0], kPageSizeSetting[1]})) {
        Say("無法重設 ibus-table 的頁面大小：請在桌面中執行 gsettings reset " + kPageSizeSetting[0] + " " +
            kPageSizeSetting[1]);
    }
}

}  // namespace ombrix::imsetup
