/*
 * Holds the fixed tables of input methods and RIME front ends, and finds where a user's files for
 * them go. RimeFolders joins the rest: for each front end AddonThere looks for its marker file,
 * then XdgHome gives the base of its user folder. The environment is read afresh on each call.
 */
#include "imsetup/catalogue.h"

#include <sys/stat.h>

#include <cstdlib>
#include <sstream>

namespace ombrix::imsetup {

namespace {

// Filled by position, in the order of InputMethod's fields. Only the Gtab rows name a folder and a
// file, which Build joins under HOME, as in ~/.gcin/noseeing.gtab.
const InputMethod kMethods[] = {
    {"hime", Kind::Gtab, "hime-cin2gtab", "hime", "", "", ".config/hime", "noseeing.gtab", false,
     u"請重新啟動 hime（或登出再登入），在 hime 的輸入法中選「嘸蝦米」；選字鍵 0–9 選第 2 到第 11 "
     u"個候選字，空白鍵選第一個。"},
    {"gcin", Kind::Gtab, "gcin2tab", "gcin", "", "", ".gcin", "noseeing.gtab", true,
     u"請重新啟動 gcin（或登出再登入），在 gcin 的輸入法中選「嘸蝦米」；選字鍵 0–9 選第 2 到第 11 "
     u"個候選字，空白鍵選第一個。"},
    {"fcitx5", Kind::Fcitx5, "libime_tabledict", "libime-bin", "fcitx5/addon/table.conf", "fcitx5-table", "", "", false,
     u"按 Ctrl+Space 開啟嘸蝦米；選字鍵 0–9 選一頁 10 個候選字的第 1 到第 10 個，空白鍵選第一個，"
     u"Page Down／Page Up 翻頁。"},
    {"ibus-table", Kind::IbusTable, "ibus-table-createdb", "ibus-table", "", "", "", "", false,
     u"按 ibus 的切換鍵（Super+Space）換到嘸蝦米；選字鍵 0–9 選一頁 10 個候選字的第 1 到第 10 個，"
     u"空白鍵選第一個，Page Down／Page Up 翻頁。"},
    // The add-on is either RIME front end; each one installed gets the schema.
    {"rime", Kind::Rime, "rime_deployer", "librime-bin", "", "ibus-rime 或 fcitx5-rime", "", "", false,
     u"請重新部署 RIME（ibus-rime：在 RIME 的選單中選「部署」或重新啟動 ibus；fcitx5-rime：重新啟動 "
     u"fcitx5），嘸蝦米是方案選單的第一個；選字鍵 0–9 選一頁 10 個候選字的第 1 到第 10 個，空白鍵選第一個，"
     u"Page Down／Page Up 翻頁。"},
};

}  // namespace

// Points into kMethods, so the result stays valid for the whole run and is not to be freed.
const InputMethod* Find(const std::string& name) {
    for (const InputMethod& m : kMethods) {
        if (name == m.name) return &m;
    }
    return nullptr;
}

const std::vector<RimeFrontEnd>& RimeFrontEnds() {
    static const std::vector<RimeFrontEnd> frontEnds = {
        {"ibus-rime", "ibus/component/rime.xml", "XDG_CONFIG_HOME", ".config", "ibus/rime"},
        {"fcitx5-rime", "fcitx5/addon/rime.conf", "XDG_DATA_HOME", ".local/share", "fcitx5/rime"},
    };
    return frontEnds;
}

std::string XdgHome(const char* variable, const std::string& home, const char* fallback) {
    const char* set = std::getenv(variable);
    if (set && *set == '/') return set;
    return home + "/" + fallback;
}

bool AddonThere(const std::string& file) {
    const char* set = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(set && *set ? set : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        struct stat info {};
        // An empty piece, as in "/a::/b", is skipped; it would otherwise search from the root
        // folder. stat follows links, so a link to a regular file counts.
        if (!dir.empty() && ::stat((dir + "/" + file).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }
    return false;
}

std::vector<std::string> RimeFolders(const std::string& home) {
    std::vector<std::string> folders;
    // With no front end installed the list is empty, and Build then places no RIME files.
    for (const RimeFrontEnd& f : RimeFrontEnds()) {
        if (AddonThere(f.marker)) folders.push_back(XdgHome(f.xdg, home, f.fallback) + "/" + f.folder);
    }
    return folders;
}

}  // namespace ombrix::imsetup
