#include "imsetup/transaction.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "fileops/file_ops.h"
#include "formats/sha256.h"
#include "formats/table_name.h"
#include "imsetup/catalogue.h"
#include "imsetup/fcitx5.h"
#include "imsetup/ibus.h"
#include "imsetup/record.h"
#include "imsetup/rime.h"
#include "imsetup/run_program.h"
#include "imsetup/texts.h"
#include "imsetup/user_files.h"
#include "text/utf.h"

namespace ombrix::imsetup {

namespace {

std::string Sha(const std::vector<std::uint8_t>& bytes) { return formats::Sha256Hex(bytes); }

// Where the run stands: the user's folders in this environment, and the
// records' folder with the lock and the record of the input method.
struct Env {
    const InputMethod* m = nullptr;
    std::string id = "liu";  // the table's id: its files and its record
    std::string home, data, config, cache, records, recordPath, lockPath;
    // "installed-IM" for liu, "installed-IM-ID" for another id: the record's
    // name and the files kept beside it.
    std::string Stem() const { return StemOf(id); }
    std::string StemOf(const std::string& other) const {
        return std::string("installed-") + m->name + (other == "liu" ? "" : "-" + other);
    }
};

// The checks every install and uninstall makes first: an input method this
// command knows, the user's own account and home.
bool Prepare(const std::string& target, const std::string& id, Env& env) {
    env.m = Find(target);
    env.id = id.empty() ? "liu" : id;
    if (!env.m) {
        Complain("install --for=" + target + " is not available: hime, gcin, fcitx5, ibus-table and rime are");
        return false;
    }
    if (::geteuid() == 0 && std::getenv("SUDO_USER") && *std::getenv("SUDO_USER")) {
        Complain("請以一般使用者身分執行（不要用 sudo）：輸入法的字根檔屬於每位使用者自己。");
        return false;
    }
    const char* h = std::getenv("HOME");
    if (!h || !*h) {
        Complain("找不到使用者的家目錄（HOME 未設定）。");
        return false;
    }
    env.home = h;
    env.data = XdgHome("XDG_DATA_HOME", env.home, ".local/share");
    env.config = XdgHome("XDG_CONFIG_HOME", env.home, ".config");
    env.cache = XdgHome("XDG_CACHE_HOME", env.home, ".cache");
    env.records = env.data + "/ombrix";
    env.recordPath = env.records + "/" + env.Stem() + ".txt";
    env.lockPath = env.records + "/install.lock";
    return true;
}

// The folders the catalogue gives the input method here, resolved.
std::vector<std::string> AllowedFolders(const Env& env) {
    std::vector<std::string> folders;
    switch (env.m->kind) {
        case Kind::Gtab:
            folders = {env.home + "/" + env.m->folder};
            break;
        case Kind::Fcitx5:
            folders = {env.data + "/fcitx5/table", env.data + "/fcitx5/inputmethod", env.config + "/fcitx5",
                       env.data + "/icons/hicolor"};
            break;
        case Kind::IbusTable:
            folders = {env.data + "/ibus-table/byo-tables", env.home + "/.ibus/byo-tables",
                       env.data + "/icons/hicolor"};
            break;
        case Kind::Rime:
            for (const RimeFrontEnd& f : RimeFrontEnds()) {
                folders.push_back(XdgHome(f.xdg, env.home, f.fallback) + "/" + f.folder);
            }
            break;
    }
    for (std::string& f : folders) f = Resolved(f);
    return folders;
}

bool Inside(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder + "/");
}

// The first path of the record that is not one install writes for this
// input method here; "" when every one is.
std::string Foreign(const Record& r, const Env& env) {
    const std::vector<std::string> allowed = AllowedFolders(env);
    const std::string records = Resolved(env.records);
    const std::vector<std::string> roots = {Resolved(env.home), Resolved(env.data), Resolved(env.config)};
    const auto inAllowed = [&](const std::string& p) {
        const std::string r = Resolved(p);
        return std::any_of(allowed.begin(), allowed.end(), [&](const std::string& f) { return Inside(r, f); });
    };
    const auto saved = [&](const std::string& p) {
        return p.empty() ||
               (Folder(Resolved(p)) == records && Resolved(p).substr(records.size() + 1).starts_with(env.Stem() + "."));
    };
    if (!saved(r.previous)) return r.previous;
    for (const Change& c : r.changes) {
        switch (c.type) {
            case Change::Type::Folder: {
                // A folder in one of them, or above one (made for it) within the user's own folders.
                const std::string f = Resolved(c.path);
                const bool above =
                    (Inside(records, f) ||
                     std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return Inside(a, f); })) &&
                    std::any_of(roots.begin(), roots.end(),
                                [&](const std::string& root) { return Inside(f, root) && f != Resolved(env.home); });
                if (!inAllowed(c.path) && !above && f != records) return c.path;
                break;
            }
            case Change::Type::File:
                if (!inAllowed(c.path)) return c.path;
                if (!c.aside.empty() && c.aside != c.path + ".bak") return c.aside;
                if (!saved(c.saved)) return c.saved;
                break;
            case Change::Type::Edit: {
                const bool fits =
                    env.m->kind == Kind::Fcitx5
                        ? c.kind == "profile" && Resolved(c.path) == Resolved(env.config + "/fcitx5/profile")
                        : env.m->kind == Kind::Rime &&
                              ((c.kind == "menu" && c.path.ends_with("/default.custom.yaml")) ||
                               (c.kind == "selected" && c.path.ends_with("/user.yaml")));
                if (!fits || !inAllowed(c.path)) return c.path;
                if (!saved(c.saved)) return c.saved;
                break;
            }
            case Change::Type::Setting:
                if (env.m->kind != Kind::IbusTable && !(env.m->kind == Kind::Rime && c.path == "preload")) {
                    return c.path;
                }
                break;
        }
    }
    return {};
}

// The record read whole and checked; false, having said why, when there is
// one that cannot be read or is not install's. `record` stays empty when
// there is none.
bool ReadRecord(const Env& env, std::optional<Record>& record) {
    const UserFile file = ReadUserFile(env.recordPath);
    if (file.state == UserFile::State::Missing) return true;
    if (!file) {
        SayUnreadable(env.recordPath, file);
        return false;
    }
    record = ParseRecord(Text(file.bytes));
    const std::string foreign = record ? Foreign(*record, env) : env.recordPath;
    if (!record || !foreign.empty()) {
        Complain(texts::kForeign1 + env.recordPath + texts::kForeign2 + foreign + texts::kForeign3);
        record.reset();
        return false;
    }
    return true;
}

bool WriteRecord(const Env& env, const Record& r) { return Write(env.recordPath, Bytes(RecordText(env.m->name, r))); }

// The other ids of the input method with a record here, in the order of
// their names, each with its record (nothing where it cannot be read).
std::vector<std::pair<std::string, std::optional<Record>>> OtherTables(const Env& env) {
    std::vector<std::pair<std::string, std::optional<Record>>> others;
    std::vector<std::string> ids;
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(env.records, ignored)) {
        const std::string name = e.path().filename().string(), stem = env.StemOf("liu");
        if (!name.starts_with(stem) || !name.ends_with(".txt")) continue;
        std::string id = name.substr(stem.size(), name.size() - stem.size() - 4);
        if (id.empty()) {
            id = "liu";
        } else if (id[0] == '-' && formats::IsTableId(id.substr(1)) && id != "-liu") {
            id = id.substr(1);
        } else {
            continue;
        }
        if (id != env.id) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    for (const std::string& id : ids) {
        const auto bytes = ReadWhole(env.records + "/" + env.StemOf(id) + ".txt");
        others.emplace_back(id, bytes ? ParseRecord(Text(*bytes)) : std::nullopt);
    }
    return others;
}

// The change of another table's record to the file `path`, or nothing.
std::optional<Change> OtherEdit(const Env& env, const std::string& path, std::string* id = nullptr) {
    for (const auto& [other, record] : OtherTables(env)) {
        if (!record) continue;
        for (const Change& c : record->changes) {
            if (c.type == Change::Type::Edit && c.path == path) {
                if (id) *id = other;
                return c;
            }
        }
    }
    return std::nullopt;
}

void MakeLinkAgain(const std::string& path, const std::string& target) {
    ::unlink(path.c_str());
    if (::symlink(target.c_str(), path.c_str()) == 0) FlushFolderOf(FromUtf8(path));
}

// Takes back, from its record, what a run that did not finish changed, in
// reverse order: each change only where what stands there is what the run
// wrote; an earlier install's record comes back.
// The records' folder and those above it stay until the lock is let go:
// they go to `later`.
void RollBack(const Env& env, const Record& r, std::vector<std::string>& later) {
    for (auto it = r.changes.rbegin(); it != r.changes.rend(); ++it) {
        const Change& c = *it;
        if (c.type == Change::Type::Setting) {
            GiveBackSetting(c);
            continue;
        }
        if (c.type == Change::Type::Folder) {
            if (Inside(env.records, c.path)) {
                later.insert(later.begin(), c.path);
            } else {
                ::rmdir(c.path.c_str());  // only when empty
            }
            continue;
        }
        RemoveTemporaries(c.path);
        const UserFile now = ReadUserFile(c.path);
        const bool ours = now && now.link.empty() && Sha(now.bytes) == c.sha;
        if (ours || (now.state == UserFile::State::Missing && !c.link.empty())) {
            const auto saved = c.saved.empty() ? std::nullopt : ReadWhole(c.saved);
            if (!c.link.empty()) {
                MakeLinkAgain(c.path, c.link);
            } else if (saved && Sha(*saved) == c.savedSha) {
                Write(c.path, *saved);
            } else if (c.saved.empty()) {
                ::unlink(c.path.c_str());
            }
        }
        if (c.type == Change::Type::File && c.movedNow && !c.aside.empty()) {
            struct stat info {};
            if (::lstat(c.path.c_str(), &info) != 0 && ::lstat(c.aside.c_str(), &info) == 0) {
                ::rename(c.aside.c_str(), c.path.c_str());
            }
        }
    }
    const auto previous = r.previous.empty() ? std::nullopt : ReadWhole(r.previous);
    if (previous) {
        Write(env.recordPath, *previous);
    } else {
        ::unlink(env.recordPath.c_str());
    }
    for (const Change& c : r.changes) {
        if (!c.saved.empty()) ::unlink(c.saved.c_str());
    }
    if (!r.previous.empty()) ::unlink(r.previous.c_str());
}

// The lock of every install and uninstall of the account, held for the run.
class InstallLock {
public:
    explicit InstallLock(const Env& env) : env_(env) {}
    ~InstallLock() {
        if (handle_ != kInvalidHandle) ReleaseLock(FromUtf8(env_.lockPath), handle_);
        SetWorkBase({});
        RemoveFolders(made_);
        ::rmdir(env_.records.c_str());  // only when empty
    }
    InstallLock(const InstallLock&) = delete;
    InstallLock& operator=(const InstallLock&) = delete;
    // The folders made for the records' folder, the outermost first.
    const std::vector<std::string>& Made() const { return made_; }
    // Folders to remove, each when empty, once the lock is let go.
    void RemoveAfter(const std::vector<std::string>& folders) {
        made_.insert(made_.begin(), folders.begin(), folders.end());
    }
    // False, having said why, when the lock is held or cannot be taken.
    bool Take() {
        if (!MakeFolders(env_.records, made_)) {
            Complain("無法建立資料夾 " + env_.records + "：" + std::strerror(errno) + "，" + texts::kNothingChanged);
            return false;
        }
        const LockResult taken = TakeLock(FromUtf8(env_.lockPath), handle_);
        if (taken == LockResult::Busy) {
            Complain(texts::kLockHeld);
            return false;
        }
        if (taken == LockResult::Failed) {
            Complain("無法鎖定 " + env_.lockPath + "：" + ToUtf8(SystemMessage(LastOsError())) + "，" +
                     texts::kNothingChanged);
            return false;
        }
        // What a killed run left in the records' folder.
        RemoveStaleWork(env_.records);
        RemoveTemporaries(env_.recordPath);
        SetWorkBase(env_.records);
        return true;
    }

private:
    const Env& env_;
    FileHandle handle_ = kInvalidHandle;
    std::vector<std::string> made_;
};

// The record of an unfinished run is taken back before anything else; the
// record there after that (an earlier finished install's, or none).
bool FinishEarlierRun(const Env& env, InstallLock& lock, std::optional<Record>& record) {
    if (!ReadRecord(env, record)) return false;
    if (record && !record->done) {
        std::vector<std::string> later;
        RollBack(env, *record, later);
        lock.RemoveAfter(later);
        Say(texts::kUnfinished + env.recordPath);
        record.reset();
        if (!ReadRecord(env, record)) return false;
    }
    return true;
}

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

// What looking a code up while typing needs beyond the input method: for
// each piece not installed, which package adds it; the rest is installed.
void SayMissingLookups(const InputMethod& m) {
    struct Need {
        Kind kind;
        const char* file;  // under a system data folder, or a pattern of paths
        const char* what;
        const char* package;
    };
    const Need needs[] = {
        {Kind::Fcitx5, "libime/sc.dict", "以拼音查字根（按 ` 再打拼音）要有 libime 的拼音字典", "libime-data"},
        {Kind::Rime, "rime-data/luna_pinyin.dict.yaml", "以拼音查字根（按 ` 再打拼音）要有 RIME 的 luna_pinyin 字典",
         "rime-data-luna-pinyin"},
        {Kind::Rime, "/usr/lib/*/rime-plugins/librime-lua.so",
         "快打提示（候選字的字根比它最短的字根長時，顯示最短的字根）要有 RIME 的 Lua 外掛", "librime-plugin-lua"},
    };
    for (const Need& n : needs) {
        if (n.kind != m.kind) continue;
        glob_t found{};
        const bool there = *n.file == '/' ? ::glob(n.file, 0, nullptr, &found) == 0 : AddonThere(n.file);
        if (*n.file == '/') ::globfree(&found);
        if (!there) {
            Complain(std::string(n.what) + "：請安裝 Debian 套件 " + n.package + "（sudo apt install " + n.package +
                     "），其餘照常安裝。");
        }
    }
}

// What an install will change, worked out before anything is changed: the
// record's changes in the order they are made, each file's new bytes, and
// the bytes kept in the records' folder for taking the run back.
struct InstallPlan {
    Record record;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> saves;  // written before any change
    std::vector<std::vector<std::uint8_t>> bytes;                          // each change's new bytes
    std::vector<std::string> said;                                         // what each change says when made
    std::string group;                                                     // fcitx5: the group 嘸蝦米 joins
    bool running = false;                                                  // fcitx5 runs, and is told
    std::string engine;                                                    // ibus: the engine to load
    std::vector<std::string> commands;  // settings that cannot be made here: the commands to run
    int savedCount = 0;
};

std::string SaveName(const Env& env, int k) {
    return env.records + "/" + env.Stem() + "." + std::to_string(::getpid()) + "-" + std::to_string(k) + ".before";
}

// Keeps `bytes` for taking the run back; the name they are kept under.
std::string Keep(const Env& env, InstallPlan& plan, const std::vector<std::uint8_t>& bytes) {
    const std::string name = SaveName(env, ++plan.savedCount);
    plan.saves.emplace_back(name, bytes);
    return name;
}

const Change* EarlierChange(const std::optional<Record>& before, const std::string& path) {
    if (!before) return nullptr;
    for (const Change& c : before->changes) {
        if (c.path == path && (c.type == Change::Type::File || c.type == Change::Type::Edit)) return &c;
    }
    return nullptr;
}

void AddFolders(const std::string& folder, InstallPlan& plan, std::vector<std::string>& planned) {
    std::vector<std::string> more;
    PlanFolders(folder, more);
    for (const std::string& f : more) {
        if (std::find(planned.begin(), planned.end(), f) != planned.end()) continue;
        planned.push_back(f);
        Change c;
        c.type = Change::Type::Folder;
        c.path = f;
        plan.record.changes.push_back(c);
        plan.bytes.emplace_back();
        plan.said.emplace_back();
    }
}

// An edit of a file of the user's (or one install makes): its new text
// from what it holds now. False, having said why, when it cannot be read.
bool PlanEdit(const Env& env, InstallPlan& plan, const std::optional<Record>& before, const std::string& path,
              const std::string& kind, const std::function<std::optional<std::string>(const UserFile&, Change&)>& edit,
              std::vector<std::string>& folders, const std::string& said) {
    const UserFile now = ReadUserFile(path);
    if (now.state == UserFile::State::Unreadable) {
        SayUnreadable(path, now);
        return false;
    }
    Change c;
    c.type = Change::Type::Edit;
    c.path = path;
    c.kind = kind;
    c.made = !now;
    c.link = now.link;
    const auto text = edit(now, c);
    if (!text) return false;
    // Nothing to change, unless an earlier install's change stays in the record.
    if (now && *text == Text(now.bytes) && now.link.empty() && !EarlierChange(before, path)) return true;
    if (const Change* earlier = EarlierChange(before, path)) {
        c.made = earlier->made, c.extra = earlier->extra;
    } else if (const auto other = OtherEdit(env, path)) {
        // Another table's install edited it first: whether that made it, and
        // what stood before that table, go to whichever is taken out last.
        c.made = c.made || other->made;
        for (const auto& [id, record] : OtherTables(env)) {
            if (c.extra == id) c.extra = other->extra;
        }
    }
    if (now) c.saved = Keep(env, plan, now.bytes), c.savedSha = Sha(now.bytes);
    c.sha = Sha(Bytes(*text));
    AddFolders(Folder(path), plan, folders);
    plan.record.changes.push_back(c);
    plan.bytes.push_back(Bytes(*text));
    plan.said.push_back(said);
    return true;
}

// fcitx5: its profile, with 嘸蝦米 in the group it starts in. A running
// fcitx5 keeps its groups in memory and writes them over the file when it
// ends: its group is the one to add to, and it is told.
bool PlanProfile(const Env& env, InstallPlan& plan, const std::optional<Record>& before,
                 const Fcitx5Controller& controller, std::vector<std::string>& folders) {
    plan.running = controller.Running();
    const std::string path = env.config + "/fcitx5/profile";
    return PlanEdit(
        env, plan, before, path, "profile",
        [&](const UserFile& now, Change& c) -> std::optional<std::string> {
            std::string text = now ? Text(now.bytes) : std::string();
            if (now && (ProfileGroups(text).empty() || !IsExactUtf8(text))) {
                Complain(texts::kProfileNoGroups1 + path + texts::kProfileNoGroups2);
                return std::nullopt;
            }
            if (const auto live = plan.running ? controller.Current() : std::nullopt) {
                bool inFile = false;
                for (const ProfileGroup& g : ProfileGroups(text)) inFile = inFile || g.name == live->name;
                if (!inFile && !live->items.empty()) text = GroupProfile(*live);
            }
            return AddToProfile(text, env.id, plan.group, c.extra);
        },
        folders, "");
}

// RIME: each front end's default.custom.yaml puts 嘸蝦米 first on the menu,
// and its user.yaml, where it keeps the schema it last had, selects it.
bool PlanRimePatches(const Env& env, InstallPlan& plan, const std::optional<Record>& before,
                     std::vector<std::string>& folders) {
    for (const std::string& folder : RimeFolders(env.home)) {
        const std::string path = folder + "/default.custom.yaml";
        const bool menu = PlanEdit(
            env, plan, before, path, "menu",
            [&](const UserFile& now, Change&) -> std::optional<std::string> {
                const auto added = AddSchemaPatch(now ? Text(now.bytes) : std::string(), env.id);
                if (!added) Complain(path + " 的 patch: 不是可以加入一行的寫法：" + texts::kNothingChanged);
                return added;
            },
            folders, "已把嘸蝦米排在 RIME 方案選單的第一個：" + path);
        if (!menu) return false;
        const std::string user = folder + "/user.yaml";
        const bool selected = PlanEdit(
            env, plan, before, user, "selected",
            [&](const UserFile& now, Change& c) -> std::optional<std::string> {
                if (!now) return std::string();  // none: nothing to select
                const auto selected = SelectSchema(Text(now.bytes), env.id, c.extra);
                return selected ? *selected : Text(now.bytes);
            },
            folders, "已選用嘸蝦米：" + user);
        if (!selected) return false;
        // A user.yaml that is not there stays so.
        if (!plan.record.changes.empty() && plan.record.changes.back().path == user &&
            plan.record.changes.back().made) {
            plan.record.changes.pop_back(), plan.bytes.pop_back(), plan.said.pop_back();
        }
    }
    return true;
}

// The files install writes whole, each user's file of that name kept aside
// as NAME.bak; a file an earlier install wrote is kept in the records'
// folder instead. False, having said why, when one cannot be.
bool PlanPlaced(const Env& env, InstallPlan& plan, const std::optional<Record>& before,
                const std::vector<Placed>& placed, std::vector<std::string>& folders) {
    for (const Placed& p : placed) {
        AddFolders(Folder(p.path), plan, folders);
        Change c;
        c.type = Change::Type::File;
        c.path = p.path;
        c.sha = Sha(p.bytes);
        const Change* earlier = EarlierChange(before, p.path);
        struct stat info {};
        if (earlier) c.aside = earlier->aside;
        if (::lstat(p.path.c_str(), &info) == 0) {
            bool ours = false;
            if (earlier) {
                const UserFile now = ReadUserFile(p.path);
                if (now.state == UserFile::State::Unreadable) {
                    SayUnreadable(p.path, now);
                    return false;
                }
                ours = now && now.link.empty() && Sha(now.bytes) == earlier->sha;
                if (ours) c.saved = Keep(env, plan, now.bytes), c.savedSha = earlier->sha;
            }
            if (!ours) {
                // A file of that name this command did not write is the user's.
                const std::string aside = p.path + ".bak";
                if (::lstat(aside.c_str(), &info) == 0) {
                    Complain(p.path + " 不是 ombrix-cli 安裝的檔案，而 " + aside + " 已經存在：" +
                             texts::kNothingChanged);
                    return false;
                }
                if (earlier && !earlier->aside.empty()) {
                    Complain(p.path + " 在安裝後已被修改，而原有的檔案在 " + earlier->aside + "：" +
                             texts::kNothingChanged);
                    return false;
                }
                c.aside = aside;
                c.movedNow = true;
            }
        }
        plan.record.changes.push_back(c);
        plan.bytes.push_back(p.bytes);
        plan.said.push_back(p.icon ? std::string() : std::string("已安裝嘸蝦米到 ") + env.m->name + "：" + p.path);
    }
    return true;
}

// ibus: the page size of ibus-table's 嘸蝦米 and the engines ibus loads,
// each read first so that uninstall gives it back; where they cannot be,
// the commands to run.
void PlanSettings(const Env& env, InstallPlan& plan) {
    std::vector<std::string> names;
    if (env.m->kind == Kind::IbusTable) names = {PageSizeSetting(env.id), "preload"}, plan.engine = "table:" + env.id;
    if (env.m->kind == Kind::Rime && AddonThere(RimeFrontEnds()[0].marker)) names = {"preload"}, plan.engine = "rime";
    for (const std::string& name : names) {
        if (auto c = PlanSetting(name, plan.engine)) {
            plan.record.changes.push_back(*c);
            plan.bytes.emplace_back();
            plan.said.push_back(name != "preload" ? "已把 ibus-table 的嘸蝦米設為一頁 10 個候選字。"
                                                  : "已把嘸蝦米加入 ibus 載入的輸入法：" + plan.engine);
        } else if (name != "preload") {
            Say("無法在使用者設定中存入一頁 10 個候選字（沒有桌面工作階段的 D-Bus 或 dconf）：請在桌面中執行 " +
                SettingCommand(name, plan.engine));
        } else {
            Say("無法把嘸蝦米加入 ibus 載入的輸入法（沒有桌面工作階段的 D-Bus 或 dconf）：請在桌面中執行 " +
                SettingCommand(name, plan.engine));
        }
    }
}

// Makes one change; false, having said why, when it cannot be made.
bool Apply(const Change& c, const std::vector<std::uint8_t>& bytes, const std::string& engine) {
    switch (c.type) {
        case Change::Type::Folder:
            if (::mkdir(c.path.c_str(), 0755) != 0 && errno != EEXIST) {
                Complain("無法建立資料夾 " + c.path + "：" + std::strerror(errno));
                return false;
            }
            FlushFolderOf(FromUtf8(c.path));
            return true;
        case Change::Type::File:
            if (c.movedNow && ::rename(c.path.c_str(), c.aside.c_str()) != 0) {
                Complain("無法保留原有的 " + c.path + "：" + std::strerror(errno));
                return false;
            }
            return Write(c.path, bytes);
        case Change::Type::Edit:
            // A link is replaced by a file, never written through.
            if (!c.link.empty() && ::unlink(c.path.c_str()) != 0) {
                Complain("無法取代連結 " + c.path + "：" + std::strerror(errno));
                return false;
            }
            return Write(c.path, bytes);
        case Change::Type::Setting:
            if (!ApplySetting(c, engine)) {
                Complain("無法變更設定 " + c.path);
                return false;
            }
            return true;
    }
    return false;
}

bool Stopped() { return StopRequested(); }

}  // namespace

int Install(const InstallRequest& request, const Console& console) {
    const UseConsole use(console);
    Env env;
    if (!Prepare(request.target, request.name.id, env)) return 1;
    const InputMethod& m = *env.m;
    const auto converter = OnPath(m.converter);
    if (!converter) {
        Complain(std::string("找不到 ") + m.converter + "：請先安裝 Debian 套件 " + m.package + "（sudo apt install " +
                 m.package + "），未做任何修改。");
        return 1;
    }
    const Fcitx5Controller controller;
    if (!ReadyToInstall(m, env.home, controller)) return 1;
    SayMissingLookups(m);
    InstallLock lock(env);
    if (!lock.Take()) return 1;
    std::optional<Record> before;
    if (!FinishEarlierRun(env, lock, before)) return 1;
    auto rows = request.rows();
    if (!rows) return 1;
    auto placed = Build(m, *converter, env.home, *rows, request.source, request.name);
    if (!placed) return 1;

    InstallPlan plan;
    std::vector<std::string> folders;
    // The folders made for the records' folder, for uninstall to take out.
    for (const std::string& f : lock.Made()) {
        Change c;
        c.type = Change::Type::Folder;
        c.path = f;
        plan.record.changes.push_back(c), plan.bytes.emplace_back(), plan.said.emplace_back();
        folders.push_back(f);
    }
    if (before) plan.record.previous = Keep(env, plan, Bytes(RecordText(m.name, *before)));
    // The folders an earlier install made stay in the record, for uninstall;
    // so do those another table's install made, for whichever is taken out last.
    std::vector<Record> earlier;
    if (before) earlier.push_back(*before);
    for (const auto& [id, other] : OtherTables(env)) {
        if (other) earlier.push_back(*other);
    }
    for (const Record& r : earlier) {
        for (const Change& c : r.changes) {
            if (c.type == Change::Type::Folder && std::find(folders.begin(), folders.end(), c.path) == folders.end()) {
                plan.record.changes.push_back(c), plan.bytes.emplace_back(), plan.said.emplace_back();
                folders.push_back(c.path);
            }
        }
    }
    if (!PlanPlaced(env, plan, before, *placed, folders)) return 1;
    if (m.kind == Kind::Rime && !PlanRimePatches(env, plan, before, folders)) return 1;
    if (m.kind == Kind::Fcitx5 && !PlanProfile(env, plan, before, controller, folders)) return 1;
    PlanSettings(env, plan);
    // A signal before the first change ends the run with nothing changed.
    if (Stopped()) {
        Complain(texts::kStopped);
        return 1;
    }

    // The record first, flushed, then the bytes it keeps, then the changes.
    Record& record = plan.record;
    const auto fail = [&](bool stopped) {
        std::vector<std::string> later;
        RollBack(env, record, later);
        lock.RemoveAfter(later);
        if (stopped) Complain(texts::kStopped);
        return 1;
    };
    if (!WriteRecord(env, record)) {
        ::unlink(env.recordPath.c_str());
        return 1;
    }
    for (const auto& [name, bytes] : plan.saves) {
        if (!Write(name, bytes)) return fail(false);
    }
    for (std::size_t k = 0; k < record.changes.size(); ++k) {
        if (Stopped()) return fail(true);
        if (!Apply(record.changes[k], plan.bytes[k], plan.engine)) return fail(false);
    }
    if (Stopped()) return fail(true);
    record.done = true;
    if (!WriteRecord(env, record)) return fail(false);
    // The earlier install's record and the bytes kept for taking this run back are no longer needed.
    for (const auto& [name, bytes] : plan.saves) ::unlink(name.c_str());
    record.previous.clear();
    for (Change& c : record.changes) c.saved.clear(), c.savedSha.clear();
    WriteRecord(env, record);

    for (std::size_t k = 0; k < record.changes.size(); ++k) {
        if (!plan.said[k].empty()) Say(plan.said[k]);
    }
    for (const Change& c : record.changes) {
        if (c.type == Change::Type::File && c.path.find("/48x48/") != std::string::npos) {
            Say("圖示：" + c.path + "（及 32、64、128 px）");
        }
    }
    for (const Change& c : record.changes) {
        if (c.movedNow) Say("原有的 " + c.path + " 已保留為 " + c.aside + "，uninstall 時會還原。");
    }
    if (m.kind == Kind::Fcitx5) {
        const std::string profile = env.config + "/fcitx5/profile";
        Say("已將嘸蝦米加入 fcitx5 的輸入法群組「" + plan.group + "」：" + profile);
        ProfileGroup told;
        if (const auto text = ReadWhole(profile)) {
            for (const ProfileGroup& g : ProfileGroups(Text(*text))) {
                if (g.name == plan.group) told = g;
            }
        }
        if (!plan.running) {
            Say("請重新啟動 fcitx5（或登出再登入）。");
        } else if (controller.Tell(told) && controller.SetCurrent(env.id)) {
            Say("已通知執行中的 fcitx5，並切換到嘸蝦米。");
        } else {
            Say("無法通知執行中的 fcitx5：請執行 fcitx5-remote -r 後 fcitx5-remote -s " + env.id + "。");
        }
    }
    if (!plan.engine.empty()) RefreshIbus(env.cache, env.config);
    WriteOut(std::u16string(m.switchOn) + u"\r\n");
    return 0;
}

namespace {

// The files of the user the input methods made from what they typed: named, kept.
std::vector<std::string> TypingFiles(const Env& env) {
    switch (env.m->kind) {
        case Kind::IbusTable:
            return {env.data + "/ibus-table/tables/" + env.id + "-user.db"};
        case Kind::Fcitx5:
            return {env.data + "/fcitx5/table/" + env.id + ".user.dict",
                    env.data + "/fcitx5/table/" + env.id + ".history"};
        case Kind::Rime: {
            std::vector<std::string> files;
            for (const std::string& f : RimeFolders(env.home)) files.push_back(f + "/" + env.id + ".userdb");
            return files;
        }
        case Kind::Gtab:
            break;
    }
    return {};
}

// RIME's compiled files of the schema, made by the front end when it deployed.
void RemoveCompiled(const Env& env) {
    if (env.m->kind != Kind::Rime) return;
    for (const RimeFrontEnd& f : RimeFrontEnds()) {
        const std::string build = XdgHome(f.xdg, env.home, f.fallback) + "/" + f.folder + "/build";
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(build, ignored)) {
            const std::string name = e.path().filename().string();
            struct stat info {};
            if (!name.starts_with(env.id + ".") || ::lstat(e.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
                continue;
            }
            if (::unlink(e.path().c_str()) == 0) Say(texts::kCompiledRemoved + e.path().string());
        }
    }
}

}  // namespace

int Uninstall(const std::string& target, const std::string& id, const Console& console) {
    const UseConsole use(console);
    Env env;
    if (!Prepare(target, id, env)) return 1;
    const InputMethod& m = *env.m;
    InstallLock lock(env);
    if (!lock.Take()) return 1;
    std::optional<Record> record;
    if (!FinishEarlierRun(env, lock, record)) return 1;
    // Without --id: liu's, and each other table still installed named.
    const auto nameOthers = [&] {
        if (!id.empty()) return;
        for (const auto& [other, r] : OtherTables(env)) {
            Say("另一個字根檔 " + other + " 仍安裝在 " + m.name + "：以 ombrix-cli uninstall --for=" + m.name +
                " --id=" + other + " 移除。");
        }
    };
    if (!record) {
        Complain(std::string("沒有 ") + m.name + (env.id == "liu" ? "" : " 的 " + env.id) + " 的安裝紀錄（" +
                 env.recordPath + "），未做任何修改。");
        nameOthers();
        return 1;
    }
    // The engine ibus loads for this table, and whether another table's install loads it too.
    const std::string engine = m.kind == Kind::IbusTable ? "table:" + env.id : "rime";
    const bool shared = m.kind == Kind::Rime && !OtherTables(env).empty();
    // Every file read whole first: one that cannot be read changes nothing.
    std::vector<UserFile> now;
    for (const Change& c : record->changes) {
        now.push_back(c.type == Change::Type::File || c.type == Change::Type::Edit ? ReadUserFile(c.path) : UserFile{});
        if (now.back().state == UserFile::State::Unreadable) {
            SayUnreadable(c.path, now.back());
            return 1;
        }
        if (c.type == Change::Type::File || c.type == Change::Type::Edit) RemoveTemporaries(c.path);
    }
    std::string previousDefault;
    std::vector<ProfileGroup> groupsLeft;  // fcitx5's groups as uninstall leaves them, for a running fcitx5
    bool preload = false;
    for (std::size_t k = record->changes.size(); k-- > 0;) {
        const Change& c = record->changes[k];
        const UserFile& file = now[k];
        switch (c.type) {
            case Change::Type::Setting:
                preload = preload || c.path == "preload";
                if (!(c.path == "preload" ? GiveBackPreload(c, engine, shared) : GiveBackSetting(c))) {
                    Say("無法還原設定 " + c.path + "：請在桌面中執行 " + (c.wasSet ? "dconf write " : "dconf reset ") +
                        SettingPath(c.path) + (c.wasSet ? " \"" + c.value + "\"" : std::string()));
                }
                break;
            case Change::Type::Folder:
                break;
            case Change::Type::File:
                if (file && file.link.empty() && Sha(file.bytes) == c.sha) {
                    if (::unlink(c.path.c_str()) != 0) {
                        Complain("無法移除 " + c.path + "：" + std::strerror(errno));
                        return 1;
                    }
                    Say("已移除 " + c.path);
                } else if (file.state != UserFile::State::Missing) {
                    Say(c.path +
                        (c.aside.empty() ? texts::kChangedNoOriginal : texts::kChanged1 + c.aside + texts::kChanged2));
                    break;
                }
                if (!c.aside.empty() && ::rename(c.aside.c_str(), c.path.c_str()) == 0) {
                    Say("已還原原有的 " + c.path);
                }
                break;
            case Change::Type::Edit: {
                if (!file) break;
                const std::string text = Text(file.bytes);
                std::string back = text;
                if (c.kind == "profile") {
                    previousDefault = c.extra;
                    back = RemoveFromProfile(text, env.id, c.extra);
                    const std::vector<ProfileGroup> groups = ProfileGroups(back);
                    groupsLeft = groups;
                    const bool onlyKeyboard =
                        groups.size() == 1 && groups[0].items.size() == 1 && groups[0].items[0].first == "keyboard-us";
                    if (c.made && onlyKeyboard) back.clear();
                } else if (c.kind == "menu") {
                    back = RemoveSchemaPatch(text, env.id, c.made);
                } else {
                    std::string selected;
                    const auto again = SelectSchema(text, c.extra, selected);
                    if (again && selected == env.id) back = *again;
                }
                if (back == text) break;  // its lines are no longer there
                const auto target = c.link.empty() ? std::nullopt : ReadWhole(Folder(c.path) + "/" + c.link);
                const auto linked = c.link.starts_with("/") ? ReadWhole(c.link) : target;
                if (back.empty() && c.made) {
                    ::unlink(c.path.c_str());
                } else if (linked && Text(*linked) == back) {
                    MakeLinkAgain(c.path, c.link);  // the link back, its target as it was
                } else if (!Write(c.path, Bytes(back))) {
                    return 1;
                }
                Say((c.kind == "profile" ? "已從 fcitx5 的輸入法群組移除嘸蝦米："
                     : c.kind == "menu"  ? "已從 RIME 的方案選單移除嘸蝦米："
                                         : "已改回原來的方案 " + c.extra + "：") +
                    c.path);
                break;
            }
        }
    }
    RemoveCompiled(env);
    for (const std::string& f : TypingFiles(env)) {
        struct stat info {};
        if (::lstat(f.c_str(), &info) == 0) Say(texts::kKeptTyping + f);
    }
    ::unlink(env.recordPath.c_str());
    std::vector<std::string> later, gone;
    for (auto it = record->changes.rbegin(); it != record->changes.rend(); ++it) {
        if (it->type != Change::Type::Folder) continue;
        if (Inside(env.records, it->path)) {
            later.insert(later.begin(), it->path);
        } else {
            gone.push_back(it->path);
        }
    }
    // The deepest first: folders of two tables' installs come in no one order.
    std::stable_sort(gone.begin(), gone.end(), [](const std::string& a, const std::string& b) {
        return std::count(a.begin(), a.end(), '/') > std::count(b.begin(), b.end(), '/');
    });
    for (const std::string& f : gone) ::rmdir(f.c_str());  // only when empty
    lock.RemoveAfter(later);
    if (m.kind == Kind::Fcitx5) {
        const Fcitx5Controller controller;
        if (controller.Running()) {
            for (const ProfileGroup& g : groupsLeft) controller.Tell(g);
            if (!previousDefault.empty()) controller.SetCurrent(previousDefault);
        }
    }
    if (preload || m.kind == Kind::IbusTable) RefreshIbus(env.cache, env.config);
    Say(m.kind == Kind::Rime ? std::string("已從 RIME 移除嘸蝦米；請重新部署 RIME。")
                             : std::string("已從 ") + m.name + " 移除嘸蝦米；請重新啟動 " + m.name + "。");
    nameOthers();
    return 0;
}

}  // namespace ombrix::imsetup
