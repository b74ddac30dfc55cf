#include "imsetup/ibus.h"

#include <sys/stat.h>

#include <vector>

#include "imsetup/console.h"
#include "imsetup/fcitx5.h"
#include "imsetup/run_program.h"

namespace ombrix::imsetup {

namespace {

// ibus-table keeps each engine's settings in the user's GSettings (dconf,
// reached over the session bus): the page size of 嘸蝦米 is set there; ibus
// the engines it loads.
// Each table's engine (table:ID) has its own: the setting "pagesize" is
// liu's, "pagesize:ID" another id's.
const char* const kPageSizeKey = "lookuptablepagesize";
const char* const kPreloadPath = "/desktop/ibus/general/preload-engines";

std::string IdOf(const std::string& name) { return name.size() > 9 ? name.substr(9) : std::string("liu"); }
std::string PageSizeSchema(const std::string& name) {
    return "org.freedesktop.ibus.engine.table:/org/freedesktop/ibus/engine/table/" + IdOf(name) + "/";
}
bool IsPageSize(const std::string& name) { return name == "pagesize" || name.starts_with("pagesize:"); }

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The engines' list with `engine` added at its end, as GVariant text.
std::string WithEngine(const std::string& before, const std::string& engine) {
    std::vector<std::string> engines = QuotedStrings(before);
    bool there = false;
    for (const std::string& e : engines) there = there || e == engine;
    if (!there) engines.push_back(engine);
    std::string list = "[";
    for (std::size_t k = 0; k < engines.size(); ++k) list += (k ? ", '" : "'") + engines[k] + "'";
    return list + "]";
}

}  // namespace

std::string PageSizeSetting(const std::string& id) { return id == "liu" ? "pagesize" : "pagesize:" + id; }

std::string SettingPath(const std::string& name) {
    return IsPageSize(name) ? "/org/freedesktop/ibus/engine/table/" + IdOf(name) + "/lookuptablepagesize"
                            : kPreloadPath;
}

bool SettingsReachable() { return SessionBus() && OnPath("dconf") && OnPath("gsettings"); }

std::optional<Change> PlanSetting(const std::string& name, const std::string& engine) {
    (void)engine;
    if (!SettingsReachable()) return std::nullopt;
    const auto read = Captured(*OnPath("dconf"), {"read", SettingPath(name)});
    if (!read) return std::nullopt;
    Change c;
    c.type = Change::Type::Setting;
    c.path = name;
    c.value = Trim(*read);
    c.wasSet = !c.value.empty();
    return c;
}

bool ApplySetting(const Change& change, const std::string& engine) {
    if (IsPageSize(change.path)) {
        return Captured(*OnPath("gsettings"), {"set", PageSizeSchema(change.path), kPageSizeKey, "10"}).has_value();
    }
    const std::string list = WithEngine(change.value, engine);
    return Captured(*OnPath("dconf"), {"write", kPreloadPath, list}).has_value();
}

bool GiveBackSetting(const Change& change) {
    const auto dconf = OnPath("dconf");
    if (!SessionBus() || !dconf) return false;
    if (change.wasSet) return Captured(*dconf, {"write", SettingPath(change.path), change.value}).has_value();
    return Captured(*dconf, {"reset", SettingPath(change.path)}).has_value();
}

bool GiveBackPreload(const Change& change, const std::string& engine, bool shared) {
    const auto dconf = OnPath("dconf");
    if (!SessionBus() || !dconf) return false;
    const auto read = Captured(*dconf, {"read", kPreloadPath});
    if (!read) return false;
    std::vector<std::string> left = QuotedStrings(Trim(*read));
    if (!shared) std::erase(left, engine);
    // As it stood before, the other tables' engines gone too: given back as it was.
    if (left == QuotedStrings(change.value)) return GiveBackSetting(change);
    std::string list = "[";
    for (std::size_t k = 0; k < left.size(); ++k) list += (k ? ", '" : "'") + left[k] + "'";
    return Captured(*dconf, {"write", kPreloadPath, list + "]"}).has_value();
}

std::string SettingCommand(const std::string& name, const std::string& engine) {
    if (IsPageSize(name)) return "gsettings set " + PageSizeSchema(name) + " " + kPageSizeKey + " 10";
    return "gsettings set org.freedesktop.ibus.general preload-engines \"$(gsettings get "
           "org.freedesktop.ibus.general preload-engines | sed -e \"s/^@as \\[\\]$/['" +
           engine + "']/\" -e t -e \"s/]$/, '" + engine + "']/\")\"";
}

void RefreshIbus(const std::string& cacheHome, const std::string& configHome) {
    const auto ibus = OnPath("ibus");
    if (!ibus) return;  // no ibus: nothing offers the engines
    // ibus keeps its cache, and the address of a daemon that runs, in the
    // user's folders: where it has never run there is nothing to refresh.
    struct stat info {};
    const bool hasCache = ::stat((cacheHome + "/ibus").c_str(), &info) == 0;
    const bool hasRun = ::stat((configHome + "/ibus/bus").c_str(), &info) == 0;
    const bool written = !hasCache || Captured(*ibus, {"write-cache"}).has_value();
    const bool restarted = written && hasRun && Captured(*ibus, {"restart"}).has_value();
    if (restarted) {
        Say("已重新整理 ibus 的輸入法清單並重新啟動 ibus。");
    } else if (written) {
        Say("ibus 未在執行：請在桌面中執行 ibus-daemon -drx 啟動 ibus。");
    } else {
        Say("無法重新整理 ibus 的輸入法清單：請在桌面中執行 ibus write-cache && ibus restart");
    }
}

}  // namespace ombrix::imsetup
