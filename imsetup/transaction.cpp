#include "imsetup/transaction.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "formats/sha256.h"
#include "imsetup/catalogue.h"
#include "imsetup/fcitx5.h"
#include "imsetup/ibus.h"
#include "imsetup/record.h"
#include "imsetup/rime.h"
#include "imsetup/run_program.h"
#include "imsetup/user_files.h"

namespace ombrix::imsetup {

namespace {

std::optional<Record> ReadRecord(const std::string& path) {
    const auto bytes = ReadWhole(path);
    if (!bytes) return std::nullopt;
    return ParseRecord(Text(*bytes));
}

// The checks every install and uninstall makes first: an input method this
// command knows, the user's own account and home.
const InputMethod* Prepare(const std::string& target, std::string& home) {
    const InputMethod* m = Find(target);
    if (!m) {
        Complain("install --for=" + target + " is not available: hime, gcin, fcitx5, ibus-table and rime are");
        return nullptr;
    }
    if (::geteuid() == 0 && std::getenv("SUDO_USER") && *std::getenv("SUDO_USER")) {
        Complain("請以一般使用者身分執行（不要用 sudo）：輸入法的字根檔屬於每位使用者自己。");
        return nullptr;
    }
    const char* h = std::getenv("HOME");
    if (!h || !*h) {
        Complain("找不到使用者的家目錄（HOME 未設定）。");
        return nullptr;
    }
    home = h;
    return m;
}

// Puts back what a cut-off install changed: its own files out, the user's
// kept files back, the record as it was, the folders it made.
struct Undo {
    const InputMethod& m;
    const std::string& recordPath;
    const std::optional<Record>& before;
    const Record& record;
    std::vector<std::string> written;
    std::vector<std::pair<std::string, std::string>> movedAside;
    std::vector<std::pair<std::string, std::optional<std::vector<std::uint8_t>>>> patched;  // as they were
    void operator()() const {
        for (const auto& [file, was] : patched) {
            if (was) {
                Write(file, *was);
            } else {
                ::unlink(file.c_str());
            }
        }
        for (const std::string& f : written) ::unlink(f.c_str());
        for (const auto& [file, aside] : movedAside) ::rename(aside.c_str(), file.c_str());
        if (before) {
            Write(recordPath, Bytes(RecordText(m.name, *before)));
        } else {
            ::unlink(recordPath.c_str());
        }
        RemoveFolders(record.madeFolders);
    }
};

// What an install will change, worked out before anything is changed.
struct InstallPlan {
    std::string home, recordPath;
    std::optional<Record> before;  // the record of an earlier install
    Record record;
    std::vector<Placed> placed;
    // fcitx5: the profile's new text and the group 嘸蝦米 joins; whether
    // fcitx5 runs, and is to be told.
    std::string profileText, group;
    bool running = false;
    // RIME: the files to change (default.custom.yaml, user.yaml), their new
    // texts and what they held before (nothing: there was none).
    std::vector<std::pair<std::string, std::string>> patchTexts;
    std::vector<std::optional<std::vector<std::uint8_t>>> patchesBefore;
    std::vector<std::string> folders;                            // to make, the record's first
    std::vector<std::pair<std::string, std::string>> keepAside;  // the user's files, where they go
};

// The packages and the desktop the input method needs; false, having said
// which is missing, when one is.
bool ReadyToInstall(const InputMethod& m, const std::string& home, const Fcitx5Controller& controller) {
    if ((*m.addon && !AddonThere(m.addon)) || (m.kind == Kind::Rime && RimeFolders(home).empty())) {
        Complain(std::string("找不到 ") + m.name + " 所需的外掛：請先安裝 Debian 套件 " + m.addonPackage +
                 "（sudo apt install " + m.addonPackage + "），未做任何修改。");
        return false;
    }
    if (m.needsDisplay && !(std::getenv("DISPLAY") && *std::getenv("DISPLAY"))) {
        Complain(std::string(m.converter) + " 需要圖形桌面：請在桌面工作階段中執行 install，未做任何修改。");
        return false;
    }
    if (m.kind == Kind::Fcitx5 && controller.HasBus() && !controller.CanAsk()) {
        Complain(
            "找不到 gdbus（用來通知執行中的 fcitx5）：請先安裝 Debian 套件 libglib2.0-bin"
            "（sudo apt install libglib2.0-bin），未做任何修改。");
        return false;
    }
    return true;
}

// fcitx5: its profile, with 嘸蝦米 in the group it starts in. A running
// fcitx5 keeps its groups in memory and writes them over the file when it
// ends: its group is the one to add to, and it is told.
void PlanProfile(InstallPlan& plan, const Fcitx5Controller& controller) {
    Record& record = plan.record;
    record.profile = XdgHome("XDG_CONFIG_HOME", plan.home, ".config") + "/fcitx5/profile";
    const auto current = ReadWhole(record.profile);
    record.profileMade = !current;
    std::string text = current ? std::string(current->begin(), current->end()) : std::string();
    plan.running = controller.Running();
    if (const auto live = plan.running ? controller.Current() : std::nullopt) {
        bool inFile = false;
        for (const ProfileGroup& g : ProfileGroups(text)) inFile = inFile || g.name == live->name;
        if (!inFile && !live->items.empty()) text = GroupProfile(*live);
    }
    plan.profileText = AddToProfile(text, "liu", plan.group, record.previousDefault);
}

// RIME: each front end's default.custom.yaml puts 嘸蝦米 first on the menu,
// and its user.yaml, where it keeps the schema it last had, selects it.
// False, having said why, when a default.custom.yaml cannot take the line.
bool PlanRimePatches(InstallPlan& plan) {
    Record& record = plan.record;
    for (const std::string& folder : RimeFolders(plan.home)) {
        const std::string path = folder + "/default.custom.yaml";
        auto current = ReadWhole(path);
        const auto added =
            AddSchemaPatch(current ? std::string(current->begin(), current->end()) : std::string(), "liu");
        if (!added) {
            Complain(path + " 的 patch: 不是可以加入一行的寫法：未做任何修改。");
            return false;
        }
        bool made = !current;
        if (plan.before) {
            for (const auto& [file, wasMade] : plan.before->patches) made = file == path ? wasMade : made;
        }
        record.patches.emplace_back(path, made);
        plan.patchTexts.emplace_back(path, *added);
        plan.patchesBefore.push_back(std::move(current));
        const std::string user = folder + "/user.yaml";
        auto had = ReadWhole(user);
        std::string previous;
        const auto selected = had ? SelectSchema(std::string(had->begin(), had->end()), "liu", previous) : std::nullopt;
        if (selected && previous != "liu") {
            record.selected.emplace_back(user, previous);
            plan.patchTexts.emplace_back(user, *selected);
            plan.patchesBefore.push_back(std::move(had));
        } else if (selected && plan.before) {
            for (const auto& sel : plan.before->selected) {
                if (sel.first == user) record.selected.push_back(sel);
            }
        }
    }
    return true;
}

// The folders to make and the user's files to keep aside, and what an
// earlier install's record carries over. False, having said why, when a
// folder cannot be made or a file cannot be kept aside.
bool PlanFoldersAndKeptFiles(InstallPlan& plan) {
    Record& record = plan.record;
    const std::optional<Record>& before = plan.before;
    // The record's folder first: the record names them all before any but
    // its own is made, so that uninstall finds each one.
    plan.folders = {Folder(plan.recordPath)};
    for (const Placed& p : plan.placed) plan.folders.push_back(Folder(p.path));
    if (!record.profile.empty()) plan.folders.push_back(Folder(record.profile));
    for (const std::string& folder : plan.folders) {
        if (!PlanFolders(folder, record.madeFolders)) {
            Complain("無法建立資料夾 " + folder + "：路徑中有一個不是資料夾，未做任何修改。");
            return false;
        }
    }
    // A second install keeps what the first kept aside, the folders it made
    // and the profile's state before it.
    if (before) {
        record.kept = before->kept;
        record.madeFolders.insert(record.madeFolders.begin(), before->madeFolders.begin(), before->madeFolders.end());
        if (!before->profile.empty() && before->profile == record.profile) {
            record.previousDefault = before->previousDefault, record.profileMade = before->profileMade;
        }
    }
    // A file of that name this command did not write is the user's: it is
    // kept aside, beside it, and put back by uninstall.
    for (const Placed& p : plan.placed) {
        struct stat info {};
        if (::lstat(p.path.c_str(), &info) != 0) continue;
        const auto current = ReadWhole(p.path);
        const std::string sha = current ? formats::Sha256Hex(*current) : std::string();
        bool ours = false;
        if (before) {
            for (const auto& [file, written] : before->files) ours = ours || (file == p.path && written == sha);
        }
        if (ours) continue;
        const std::string aside = p.path + ".bak";
        if (::lstat(aside.c_str(), &info) == 0) {
            Complain(p.path + " 不是 ombrix-cli 安裝的檔案，而 " + aside + " 已經存在：未做任何修改。");
            return false;
        }
        plan.keepAside.emplace_back(p.path, aside);
        record.kept.emplace_back(p.path, aside);
    }
    return true;
}

// The record first, then the changes it names: a run cut off at any point
// leaves the user's files where uninstall finds them and puts them back.
// The folders, the user's files kept aside, the input method's files and
// RIME's patches, in that order; on a failure `undo` takes back what was
// done. False when the run has to end.
bool PlaceFiles(const InputMethod& m, InstallPlan& plan, Undo& undo) {
    std::vector<std::string> made;
    if (!MakeFolders(Folder(plan.recordPath), made)) {
        Complain("無法建立資料夾 " + Folder(plan.recordPath) + "：" + std::strerror(errno));
        RemoveFolders(made);
        return false;
    }
    if (!Write(plan.recordPath, Bytes(RecordText(m.name, plan.record)))) {
        RemoveFolders(made);
        return false;
    }
    for (const std::string& folder : plan.folders) {
        if (!MakeFolders(folder, made)) {
            Complain("無法建立資料夾 " + folder + "：" + std::strerror(errno));
            undo();
            return false;
        }
    }
    for (const auto& [file, aside] : plan.keepAside) {
        if (::rename(file.c_str(), aside.c_str()) != 0) {
            Complain("無法保留原有的 " + file + "：" + std::strerror(errno));
            undo();
            return false;
        }
        undo.movedAside.emplace_back(file, aside);
    }
    for (const Placed& p : plan.placed) {
        if (!Write(p.path, p.bytes)) {
            undo();
            return false;
        }
        undo.written.push_back(p.path);
    }
    for (const Placed& p : plan.placed) {
        if (!p.icon) Say(std::string("已安裝嘸蝦米到 ") + m.name + "：" + p.path);
    }
    for (const Placed& p : plan.placed) {
        if (p.icon && p.path.find("/48x48/") != std::string::npos) Say("圖示：" + p.path + "（及 32、64、128 px）");
    }
    for (const auto& [file, aside] : plan.keepAside) {
        Say("原有的 " + file + " 已保留為 " + aside + "，uninstall 時會還原。");
    }
    for (std::size_t k = 0; k < plan.patchTexts.size(); ++k) {
        undo.patched.emplace_back(plan.patchTexts[k].first, plan.patchesBefore[k]);
        if (!Write(plan.patchTexts[k].first, Bytes(plan.patchTexts[k].second))) {
            undo();
            return false;
        }
        Say((plan.patchTexts[k].first.ends_with("/user.yaml") ? "已選用嘸蝦米："
                                                              : "已把嘸蝦米排在 RIME 方案選單的第一個：") +
            plan.patchTexts[k].first);
    }
    return true;
}

// fcitx5: the profile last, so that what fcitx5 loads with it is all in
// place, and a running fcitx5 told. False when the profile cannot be written
// (`undo` has then taken back the rest).
bool PlaceProfile(const InstallPlan& plan, const Fcitx5Controller& controller, const Undo& undo) {
    if (!Write(plan.record.profile, Bytes(plan.profileText))) {
        undo();
        return false;
    }
    Say("已將嘸蝦米加入 fcitx5 的輸入法群組「" + plan.group + "」：" + plan.record.profile);
    ProfileGroup told;
    for (const ProfileGroup& g : ProfileGroups(plan.profileText)) {
        if (g.name == plan.group) told = g;
    }
    if (!plan.running) {
        Say("請重新啟動 fcitx5（或登出再登入）。");
    } else if (controller.Tell(told)) {
        Say("已通知執行中的 fcitx5。");
    } else {
        Say("無法通知執行中的 fcitx5：請在 fcitx5 的設定中把「嘸蝦米」加入輸入法群組「" + plan.group + "」。");
    }
    return true;
}

}  // namespace

int Install(const InstallRequest& request, const Console& console) {
    const UseConsole use(console);
    InstallPlan plan;
    const InputMethod* m = Prepare(request.target, plan.home);
    if (!m) return 1;
    const auto converter = OnPath(m->converter);
    if (!converter) {
        Complain(std::string("找不到 ") + m->converter + "：請先安裝 Debian 套件 " + m->package +
                 "（sudo apt install " + m->package + "），未做任何修改。");
        return 1;
    }
    const Fcitx5Controller controller;
    if (!ReadyToInstall(*m, plan.home, controller)) return 1;
    auto rows = request.rows();
    if (!rows) return 1;
    auto placed = Build(*m, *converter, plan.home, *rows, request.source);
    if (!placed) return 1;
    plan.placed = std::move(*placed);

    plan.recordPath = RecordPath(plan.home, *m);
    plan.before = ReadRecord(plan.recordPath);
    for (const Placed& p : plan.placed) plan.record.files.emplace_back(p.path, formats::Sha256Hex(p.bytes));
    if (m->kind == Kind::Fcitx5) PlanProfile(plan, controller);
    if (m->kind == Kind::Rime && !PlanRimePatches(plan)) return 1;
    if (!PlanFoldersAndKeptFiles(plan)) return 1;
    // A signal before the first change ends the run with nothing changed.
    if (StopRequested()) {
        WriteErr(u"ombrix-cli: stopped; nothing changed\r\n");
        return 1;
    }
    Undo undo{*m, plan.recordPath, plan.before, plan.record, {}, {}, {}};
    if (!PlaceFiles(*m, plan, undo)) return 1;
    if (m->kind == Kind::IbusTable && SetPageSize(plan.record)) {
        Write(plan.recordPath, Bytes(RecordText(m->name, plan.record)));
    }
    if (m->kind == Kind::Fcitx5 && !PlaceProfile(plan, controller, undo)) return 1;
    WriteOut(std::u16string(m->switchOn) + u"\r\n");
    return 0;
}

namespace {

// fcitx5's groups without 嘸蝦米, a running fcitx5 told; a profile install
// made goes when nothing but the keyboard is left in it. False when the
// profile cannot be written.
bool TakeOutOfProfile(const Record& record) {
    const auto current = ReadWhole(record.profile);
    if (!current) return true;
    const std::string text =
        RemoveFromProfile(std::string(current->begin(), current->end()), "liu", record.previousDefault);
    const std::vector<ProfileGroup> groups = ProfileGroups(text);
    const bool onlyKeyboard =
        groups.size() == 1 && groups[0].items.size() == 1 && groups[0].items[0].first == "keyboard-us";
    if (record.profileMade && onlyKeyboard) {
        ::unlink(record.profile.c_str());
    } else if (!Write(record.profile, Bytes(text))) {
        return false;
    }
    Say("已從 fcitx5 的輸入法群組移除嘸蝦米：" + record.profile);
    const Fcitx5Controller controller;
    if (controller.Running()) {
        for (const ProfileGroup& g : groups) controller.Tell(g);
    }
    return true;
}

// RIME: the schema each front end had before, where it still has 嘸蝦米, and
// the line install added to each default.custom.yaml (a file it made goes).
// False when a file cannot be written.
bool TakeOutRimePatches(const Record& record) {
    for (const auto& [file, schema] : record.selected) {
        const auto current = ReadWhole(file);
        std::string now;
        const auto back =
            current ? SelectSchema(std::string(current->begin(), current->end()), schema, now) : std::nullopt;
        if (back && now == "liu" && Write(file, Bytes(*back))) Say("已改回原來的方案 " + schema + "：" + file);
    }
    for (const auto& [file, made] : record.patches) {
        const auto current = ReadWhole(file);
        if (!current) continue;
        const std::string text = RemoveSchemaPatch(std::string(current->begin(), current->end()), "liu", made);
        if (text.empty() && made) {
            ::unlink(file.c_str());
        } else if (!Write(file, Bytes(text))) {
            return false;
        }
        Say("已從 RIME 的方案選單移除嘸蝦米：" + file);
    }
    return true;
}

// The files install wrote, each only as it wrote it (one changed since
// stays), and the user's own files back in their places. False when a file
// cannot be removed.
bool RemoveInstalledFiles(const Record& record) {
    for (const auto& [file, sha] : record.files) {
        const auto current = ReadWhole(file);
        if (current && formats::Sha256Hex(*current) == sha) {
            if (::unlink(file.c_str()) != 0) {
                Complain("無法移除 " + file + "：" + std::strerror(errno));
                return false;
            }
            Say("已移除 " + file);
        } else if (current) {
            Say(file + " 在安裝後已被修改，保留不動。");
        }
    }
    for (const auto& [file, aside] : record.kept) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0 && ::rename(aside.c_str(), file.c_str()) == 0) {
            Say("已還原原有的 " + file);
        }
    }
    return true;
}

}  // namespace

int Uninstall(const std::string& target, const Console& console) {
    const UseConsole use(console);
    std::string home;
    const InputMethod* m = Prepare(target, home);
    if (!m) return 1;
    const std::string recordPath = RecordPath(home, *m);
    const std::optional<Record> record = ReadRecord(recordPath);
    // An install cut off while it wrote its record leaves the record's
    // temporary file, and the record's folder it made.
    RemoveTemporaries(recordPath);
    if (!record) {
        ::rmdir(Folder(recordPath).c_str());  // only when empty
        Complain(std::string("沒有 ") + m->name + " 的安裝紀錄（" + recordPath + "），未做任何修改。");
        return 1;
    }
    for (const auto& [file, sha] : record->files) RemoveTemporaries(file);
    for (const auto& [file, made] : record->patches) RemoveTemporaries(file);
    if (!record->profile.empty()) RemoveTemporaries(record->profile);
    // fcitx5's group first, while the files it names are still there.
    if (!record->profile.empty() && !TakeOutOfProfile(*record)) return 1;
    if (record->pageSize) ResetPageSize();
    if (!TakeOutRimePatches(*record) || !RemoveInstalledFiles(*record)) return 1;
    ::unlink(recordPath.c_str());
    RemoveFolders(record->madeFolders);
    Say(m->kind == Kind::Rime ? std::string("已從 RIME 移除嘸蝦米；請重新部署 RIME。")
                              : std::string("已從 ") + m->name + " 移除嘸蝦米；請重新啟動 " + m->name + "。");
    return 0;
}

}  // namespace ombrix::imsetup
