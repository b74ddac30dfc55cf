// install and uninstall: the patched table put where the current user's input
// method reads its tables, built by that input method's own converter in a
// private temporary folder, and taken out again exactly as it was put in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/about_texts.h"
#include "app/patch_command.h"
#include "app/texts.h"
#include "cli/commands.h"
#include "cli/fcitx5_profile.h"
#include "cli/rime_patch.h"
#include "cli/terminal.h"
#include "fileops/table_files.h"
#include "formats/cin.h"
#include "formats/fcitx5.h"
#include "formats/ibus_table.h"
#include "formats/rime.h"
#include "formats/sha256.h"
#include "text/utf.h"

extern char** environ;

namespace ombrix {
// The program's icon as PNG files, compiled in at four sizes.
extern const unsigned char kIcon32Bytes[], kIcon48Bytes[], kIcon64Bytes[], kIcon128Bytes[];
extern const std::size_t kIcon32Size, kIcon48Size, kIcon64Size, kIcon128Size;
}  // namespace ombrix

namespace ombrix::cli {

namespace {

// An input method this command can install into: where Debian 12's version
// reads a user's tables, and how its 嘸蝦米 entry is reached.
enum class Kind { Gtab, Fcitx5, Rime, IbusTable };

struct InputMethod {
    const char* name;
    Kind kind;
    const char* converter;     // its own converter, run in the temporary folder
    const char* package;       // the Debian package that brings it
    const char* addon;         // a file its table add-on brings, under a system data folder ("" none)
    const char* addonPackage;  // the Debian package of that add-on
    const char* folder;        // the user's table folder, under HOME
    const char* file;          // the file its 嘸蝦米 entry loads
    bool needsDisplay;         // the converter opens the X display
    const char16_t* switchOn;
};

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
     u"請重新啟動 ibus（ibus restart），在 ibus 的輸入法中加入「嘸蝦米」；選字鍵 0–9 選一頁 10 個候選字的第 1 "
     u"到第 10 個，空白鍵選第一個，Page Down／Page Up 翻頁。"},
    // The add-on is either RIME front end; each one installed gets the schema.
    {"rime", Kind::Rime, "rime_deployer", "librime-bin", "", "ibus-rime 或 fcitx5-rime", "", "", false,
     u"請重新部署 RIME（ibus-rime：在 RIME 的選單中選「部署」或重新啟動 ibus；fcitx5-rime：重新啟動 "
     u"fcitx5），嘸蝦米是方案選單的第一個；選字鍵 0–9 選一頁 10 個候選字的第 1 到第 10 個，空白鍵選第一個，"
     u"Page Down／Page Up 翻頁。"},
};

// A RIME front end: the file its package brings under a system data folder,
// and its user folder.
struct RimeFrontEnd {
    const char* name;
    const char* marker;
    const char* xdg;  // the XDG folder the user folder is in
    const char* fallback;
    const char* folder;
};
const RimeFrontEnd kRimeFrontEnds[] = {
    {"ibus-rime", "ibus/component/rime.xml", "XDG_CONFIG_HOME", ".config", "ibus/rime"},
    {"fcitx5-rime", "fcitx5/addon/rime.conf", "XDG_DATA_HOME", ".local/share", "fcitx5/rime"},
};

const InputMethod* Find(const std::string& name) {
    for (const InputMethod& m : kMethods) {
        if (name == m.name) return &m;
    }
    return nullptr;
}

void Say(const std::string& utf8) { WriteOut(FromUtf8(utf8) + u"\r\n"); }
void Complain(const std::string& utf8) { WriteErr(u"ombrix-cli: " + FromUtf8(utf8) + u"\r\n"); }

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

// The program of that name on PATH, or nothing.
std::optional<std::string> OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

// A private folder of this run (mode 0700), removed with what is in it.
class PrivateFolder {
public:
    PrivateFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ombrix-install.XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~PrivateFolder() {
        if (path_.empty()) return;
        // All of it: a converter may make folders of its own here.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }
    // A file of this folder the run makes (or a program run here does).
    std::string File(const std::string& name) {
        made_.push_back(name);
        return path_ + "/" + name;
    }

private:
    std::string path_;
    std::vector<std::string> made_;
};

// Runs `program` with `arguments` in `folder`, its output to `log`; true when
// it ran and exited 0.
bool RunIn(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
           const std::string& log, const std::vector<std::string>& moreEnvironment = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    // The settings given replace those of the same name.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& more : moreEnvironment) {
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == more.substr(0, more.find('=') + 1);
        }
        if (!replaced) env.push_back(*e);
    }
    for (const std::string& e : moreEnvironment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadTableFile(FromUtf8(path), bytes)) return std::nullopt;
    return bytes;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The user's folder of that XDG kind: $XDG_DATA_HOME or ~/.local/share,
// $XDG_CONFIG_HOME or ~/.config (a relative setting is ignored: such a
// folder would depend on where the program happens to run).
std::string XdgHome(const char* variable, const std::string& home, const char* fallback) {
    const char* set = std::getenv(variable);
    if (set && *set == '/') return set;
    return home + "/" + fallback;
}

// The add-on's file under one of the system data folders ($XDG_DATA_DIRS, or
// /usr/local/share and /usr/share), where fcitx5 looks for its add-ons.
bool AddonThere(const std::string& file) {
    const char* set = std::getenv("XDG_DATA_DIRS");
    std::istringstream dirs(set && *set ? set : "/usr/local/share:/usr/share");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        struct stat info {};
        if (!dir.empty() && ::stat((dir + "/" + file).c_str(), &info) == 0 && S_ISREG(info.st_mode)) return true;
    }
    return false;
}

// What an install wrote, read back from its record: the files and their
// SHA-256, the user's files it kept aside (and where), the folders it made,
// and for fcitx5 the profile it changed.
struct Record {
    std::vector<std::pair<std::string, std::string>> files;     // path, SHA-256
    std::vector<std::pair<std::string, std::string>> kept;      // the user's file, where it went
    std::vector<std::string> madeFolders;                       // the outermost first
    std::string profile, previousDefault;                       // fcitx5's profile, its DefaultIM before
    bool profileMade = false;                                   // there was no profile before
    std::vector<std::pair<std::string, bool>> patches;          // RIME's default.custom.yaml, made by install
    bool pageSize = false;                                      // ibus-table's page size set in the user's settings
    std::vector<std::pair<std::string, std::string>> selected;  // RIME's user.yaml, the schema it had
};

std::string RecordPath(const std::string& home, const InputMethod& m) {
    return home + "/.local/share/ombrix/installed-" + m.name + ".txt";
}

std::optional<Record> ReadRecord(const std::string& path) {
    const auto bytes = ReadWhole(path);
    if (!bytes) return std::nullopt;
    Record r;
    std::istringstream lines(std::string(bytes->begin(), bytes->end()));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, a, b, c;
        std::getline(fields, kind, '\t');
        std::getline(fields, a, '\t');
        std::getline(fields, b, '\t');
        std::getline(fields, c, '\t');
        if (kind == "file") r.files.emplace_back(a, b);
        if (kind == "kept") r.kept.emplace_back(a, b);
        if (kind == "made") r.madeFolders.push_back(a);
        if (kind == "profile") r.profile = a, r.previousDefault = b, r.profileMade = c == "made";
        if (kind == "patch") r.patches.emplace_back(a, b == "made");
        if (kind == "setting") r.pageSize = true;
        if (kind == "selected") r.selected.emplace_back(a, b);
    }
    if (r.files.empty()) return std::nullopt;
    return r;
}

std::string RecordText(const InputMethod& m, const Record& r) {
    std::string text = std::string("# ombrix-cli install --for=") + m.name + ": what uninstall takes back\n";
    for (const auto& [file, sha] : r.files) text += "file\t" + file + "\t" + sha + "\n";
    for (const auto& [file, aside] : r.kept) text += "kept\t" + file + "\t" + aside + "\n";
    for (const std::string& folder : r.madeFolders) text += "made\t" + folder + "\n";
    if (!r.profile.empty()) {
        text += "profile\t" + r.profile + "\t" + r.previousDefault + "\t" + (r.profileMade ? "made" : "there") + "\n";
    }
    for (const auto& [file, made] : r.patches) text += "patch\t" + file + "\t" + (made ? "made" : "there") + "\n";
    if (r.pageSize) text += "setting\tlookuptablepagesize\n";
    for (const auto& [file, schema] : r.selected) text += "selected\t" + file + "\t" + schema + "\n";
    return text;
}

// `folder` and the folders above it that are missing, the outermost first;
// nothing when a part of the path is there but not a folder.
std::optional<std::vector<std::string>> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && f != "/"; f = Folder(f)) {
        struct stat info {};
        if (::stat(f.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::nullopt;
            break;
        }
        missing.insert(missing.begin(), f);
    }
    return missing;
}

// Makes `folder` and the folders above it that are missing, noting each one
// made, the outermost first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        if (::mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) return false;
        made.push_back(f);
    }
    return true;
}

// Adds to `planned` the folders MakeFolders would make for `folder`, each
// once; false when a part of the path is not a folder.
bool PlanFolders(const std::string& folder, std::vector<std::string>& planned) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        if (std::find(planned.begin(), planned.end(), f) == planned.end()) planned.push_back(f);
    }
    return true;
}

// Removes what a write cut off left beside `path` under the writer's
// temporary names: plain files of this user only, never a link or a folder
// or another account's file planted there.
void RemoveTemporaries(const std::string& path) {
    for (int k = 1; k <= 64; ++k) {
        const std::string name = ToUtf8(TempNameFor(FromUtf8(path), k));
        struct stat info {};
        if (::lstat(name.c_str(), &info) != 0) {
            if (k >= 2) break;
            continue;
        }
        if (S_ISREG(info.st_mode) && info.st_uid == ::geteuid()) ::unlink(name.c_str());
    }
}

void RemoveFolders(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());  // only when empty
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const FileOutcome written = WriteFileSafely(FromUtf8(path), bytes);
    if (written) return true;
    WriteErr(Join({u"ombrix-cli: ", texts::kSaveLine1, FromUtf8(path), texts::kSaveLine2, texts::kFail}) +
             ReasonLine(written, FromUtf8(path), true));
    return false;
}

// The checks every install and uninstall makes first: an input method this
// command knows, the user's own account and home.
const InputMethod* Prepare(const CommandOptions& options, std::string& home) {
    const InputMethod* m = Find(options.target);
    if (!m) {
        Complain("install --for=" + options.target + " is not available: hime, gcin, fcitx5, ibus-table and rime are");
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

// The user folders of the RIME front ends installed.
std::vector<std::string> RimeFolders(const std::string& home) {
    std::vector<std::string> folders;
    for (const RimeFrontEnd& f : kRimeFrontEnds) {
        if (AddonThere(f.marker)) folders.push_back(XdgHome(f.xdg, home, f.fallback) + "/" + f.folder);
    }
    return folders;
}

// What `program` printed when it ran with `arguments` and exited 0.
std::optional<std::string> Captured(const std::string& program, const std::vector<std::string>& arguments) {
    PrivateFolder work;
    if (work.path().empty()) return std::nullopt;
    const std::string log = work.File("output.log");
    if (!RunIn(work.path(), program, arguments, log)) return std::nullopt;
    const auto said = ReadWhole(log);
    return said ? std::string(said->begin(), said->end()) : std::string();
}

// ibus-table keeps each engine's settings in the user's GSettings (dconf,
// reached over the session bus): the page size of 嘸蝦米 is set there.
const std::vector<std::string> kPageSizeSetting = {
    "org.freedesktop.ibus.engine.table:/org/freedesktop/ibus/engine/table/liu/", "lookuptablepagesize"};

bool SessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

// A file install puts in place, with its bytes.
struct Placed {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool icon = false;
};

// The icon named `name` in the user's hicolor icons, at each size.
std::vector<Placed> Icons(const std::string& home, const std::string& name) {
    const struct {
        int size;
        const unsigned char* bytes;
        std::size_t count;
    } images[] = {{32, kIcon32Bytes, kIcon32Size},
                  {48, kIcon48Bytes, kIcon48Size},
                  {64, kIcon64Bytes, kIcon64Size},
                  {128, kIcon128Bytes, kIcon128Size}};
    std::vector<Placed> icons;
    for (const auto& i : images) {
        const std::string n = std::to_string(i.size);
        icons.push_back({XdgHome("XDG_DATA_HOME", home, ".local/share") + "/icons/hicolor/" + n + "x" + n + "/apps/" +
                             name + ".png",
                         std::vector<std::uint8_t>(i.bytes, i.bytes + i.count), true});
    }
    return icons;
}

// The input method's own converter run on `source` (written as `sourceName`)
// in a folder of this run's own, with `arguments`; what it built as
// `builtName`, or nothing, with the converter's words, when it cannot.
std::optional<std::vector<std::uint8_t>> Convert(
    const InputMethod& m, const std::string& converter,
    const std::vector<std::pair<std::string, formats::ExportText>>& sources, const std::string& builtName,
    std::vector<std::string> arguments) {
    PrivateFolder work;
    if (work.path().empty()) {
        Complain(std::string("無法建立暫存資料夾：") + std::strerror(errno));
        return std::nullopt;
    }
    for (const auto& [name, text] : sources) {
        if (!Write(work.File(name), text)) return std::nullopt;
    }
    const std::string built = work.File(builtName), log = work.File("converter.log");
    // librime's log goes where the converter's words are read from; the
    // folder is the converter's home, so that what it keeps of its own
    // (ibus-table makes its data folders) stays out of the user's.
    const bool ran = RunIn(work.path(), converter, arguments, log,
                           {"GLOG_logtostderr=1", "HOME=" + work.path(), "XDG_DATA_HOME=" + work.path() + "/data",
                            "XDG_CACHE_HOME=" + work.path() + "/cache", "XDG_CONFIG_HOME=" + work.path() + "/config"});
    auto table = ReadWhole(built);
    if (!ran || !table || table->empty()) {
        const auto said = ReadWhole(log);
        Complain(std::string(m.converter) + " 無法轉換字根表，未做任何修改" +
                 (said && !said->empty() ? "：" + std::string(said->begin(), said->end()) : "。"));
        return std::nullopt;
    }
    return table;
}

// The files of the input method, built from the patched table's rows.
std::optional<std::vector<Placed>> Build(const InputMethod& m, const std::string& converter, const std::string& home,
                                         formats::ExportRows& rows) {
    if (m.kind == Kind::Gtab) {
        formats::ExportText cin = formats::CinTable(rows);
        if (!RowsWritten("cin", rows)) return std::nullopt;
        const auto gtab = Convert(m, converter, {{"liu.cin", std::move(cin)}}, "liu.gtab", {"liu.cin"});
        if (!gtab) return std::nullopt;
        return std::vector<Placed>{{home + "/" + m.folder + "/" + m.file, *gtab}};
    }
    if (m.kind == Kind::IbusTable) {
        // The engine's icon by its path: ibus-table looks for a name in its own folder.
        std::vector<Placed> placed = Icons(home, "ombrix-liu-ibus-table");
        const std::string icon = placed[1].path;  // 48 px
        formats::ExportText text = formats::IbusTable(rows, VersionNumber(), ToUtf8(about::ExportAuthor()), icon);
        if (!RowsWritten("ibus-table", rows)) return std::nullopt;
        const auto db =
            Convert(m, converter, {{"liu.txt", std::move(text)}}, "liu.db", {"-s", "liu.txt", "-n", "liu.db"});
        if (!db) return std::nullopt;
        // ibus-table 1.16 lists the engines of the first folder and opens
        // their databases from the second.
        placed.insert(placed.begin(),
                      {{XdgHome("XDG_DATA_HOME", home, ".local/share") + "/ibus-table/byo-tables/liu.db", *db},
                       {home + "/.ibus/byo-tables/liu.db", *db}});
        return placed;
    }
    if (m.kind == Kind::Rime) {
        // librime compiles the schema and its dictionary: it takes them. The
        // front end builds its own copy when it deploys.
        const std::string version = VersionNumber();
        const formats::ExportText dict = formats::RimeTable(rows, version),
                                  schema = Bytes(formats::RimeSchema(version, ToUtf8(about::ExportAuthor())));
        if (!RowsWritten("rime", rows)) return std::nullopt;
        if (!Convert(m, converter, {{"liu.dict.yaml", dict}, {"liu.schema.yaml", schema}}, "build/liu.table.bin",
                     {"--compile", "liu.schema.yaml"})) {
            return std::nullopt;
        }
        std::vector<Placed> placed;
        for (const std::string& folder : RimeFolders(home)) {
            placed.push_back({folder + "/liu.dict.yaml", dict});
            placed.push_back({folder + "/liu.schema.yaml", schema});
        }
        return placed;
    }
    formats::ExportText text = formats::Fcitx5Table(rows);
    if (!RowsWritten("fcitx5", rows)) return std::nullopt;
    const auto dict =
        Convert(m, converter, {{"liu.txt", std::move(text)}}, "liu.main.dict", {"liu.txt", "liu.main.dict"});
    if (!dict) return std::nullopt;
    const std::string data = XdgHome("XDG_DATA_HOME", home, ".local/share") + "/fcitx5";
    std::vector<Placed> placed = {{data + "/table/liu.main.dict", *dict},
                                  {data + "/inputmethod/liu.conf", Bytes(formats::Fcitx5Conf())}};
    for (Placed& icon : Icons(home, formats::kFcitx5Icon)) placed.push_back(std::move(icon));
    return placed;
}

// fcitx5's controller on the session bus, through gdbus: whether fcitx5 runs
// there, and the group it is told to use. A session without a bus has no
// fcitx5 to tell.
class Fcitx5Controller {
public:
    Fcitx5Controller() : gdbus_(OnPath("gdbus")) {}
    bool HasBus() const { return SessionBus(); }
    bool CanAsk() const { return gdbus_.has_value(); }
    // Asking the bus who owns the name starts nothing (a call to fcitx5
    // itself would start it through D-Bus activation).
    bool Running() const {
        if (!HasBus() || !gdbus_) return false;
        const auto said = Call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                                "org.freedesktop.DBus.NameHasOwner", "org.fcitx.Fcitx5"});
        return said && said->find("true") != std::string::npos;
    }
    // fcitx5 reads the input methods anew (so that it knows liu.conf), then
    // takes the group's input methods as the profile now lists them; it
    // writes them back to the profile when it ends.
    bool Tell(const ProfileGroup& group) const {
        if (!Call(Method("Refresh"))) return false;
        std::string items = "[";
        for (const auto& [im, layout] : group.items) {
            items += (items.size() > 1 ? ", (" : "(") + Quoted(im) + ", " + Quoted(layout) + ")";
        }
        items += "]";
        std::vector<std::string> args = Method("SetInputMethodGroupInfo");
        args.insert(args.end(), {Quoted(group.name), Quoted(group.layout), items});
        return Call(args).has_value();
    }

    // The group the running fcitx5 is in, with its input methods.
    std::optional<ProfileGroup> Current() const {
        const auto name = Call(Method("CurrentInputMethodGroup"));
        if (!name) return std::nullopt;
        const std::vector<std::string> named = QuotedStrings(*name);
        if (named.empty()) return std::nullopt;
        std::vector<std::string> args = Method("InputMethodGroupInfo");
        args.push_back(Quoted(named[0]));
        const auto info = Call(args);
        if (!info) return std::nullopt;
        const std::vector<std::string> fields = QuotedStrings(*info);
        if (fields.empty()) return std::nullopt;
        ProfileGroup g{named[0], fields[0], "", {}};
        for (std::size_t k = 1; k + 1 < fields.size(); k += 2) g.items.emplace_back(fields[k], fields[k + 1]);
        return g;
    }

private:
    static std::vector<std::string> Method(const std::string& name) {
        return {"--dest",      "org.fcitx.Fcitx5", "--object-path",
                "/controller", "--method",         "org.fcitx.Fcitx.Controller1." + name};
    }
    // A string as GVariant text reads it back: in single quotes, with quotes
    // and backslashes escaped, so that a group's name is never taken as more.
    static std::string Quoted(const std::string& s) {
        std::string q = "'";
        for (const char c : s) {
            if (c == '\'' || c == '\\') q += '\\';
            q += c;
        }
        return q + "'";
    }
    std::optional<std::string> Call(std::vector<std::string> args) const {
        args.insert(args.begin(), {"call", "--session", "--timeout", "10"});
        return Captured(*gdbus_, args);
    }
    std::optional<std::string> gdbus_;
};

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
            Write(recordPath, Bytes(RecordText(m, *before)));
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
    if (!Write(plan.recordPath, Bytes(RecordText(m, plan.record)))) {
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

// ibus-table: a page of ten candidates in the user's settings, recorded for
// uninstall, which resets it; without a session bus or gsettings, the
// command to run.
void SetPageSize(const InputMethod& m, InstallPlan& plan) {
    const auto gsettings = OnPath("gsettings");
    std::vector<std::string> set = {"set", kPageSizeSetting[0], kPageSizeSetting[1], "10"};
    if (SessionBus() && gsettings && Captured(*gsettings, set)) {
        plan.record.pageSize = true;
        Write(plan.recordPath, Bytes(RecordText(m, plan.record)));
        Say("已把 ibus-table 的嘸蝦米設為一頁 10 個候選字。");
    } else {
        Say("無法在使用者設定中存入一頁 10 個候選字（沒有桌面工作階段的 D-Bus 或 gsettings）：請在桌面中執行 "
            "gsettings set " +
            kPageSizeSetting[0] + " " + kPageSizeSetting[1] + " 10");
    }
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

int RunInstall(const CommandOptions& options) {
    WatchForStop();
    InstallPlan plan;
    const InputMethod* m = Prepare(options, plan.home);
    if (!m) return 1;
    const auto converter = OnPath(m->converter);
    if (!converter) {
        Complain(std::string("找不到 ") + m->converter + "：請先安裝 Debian 套件 " + m->package +
                 "（sudo apt install " + m->package + "），未做任何修改。");
        return 1;
    }
    const Fcitx5Controller controller;
    if (!ReadyToInstall(*m, plan.home, controller)) return 1;
    auto rows = PatchedRows(options);
    if (!rows) return 1;
    auto placed = Build(*m, *converter, plan.home, *rows);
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
    if (m->kind == Kind::IbusTable) SetPageSize(*m, plan);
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

// ibus-table's page size back to its default in the user's settings, or the
// command that does it.
void ResetPageSize() {
    const auto gsettings = OnPath("gsettings");
    if (!SessionBus() || !gsettings || !Captured(*gsettings, {"reset", kPageSizeSetting[0], kPageSizeSetting[1]})) {
        Say("無法重設 ibus-table 的頁面大小：請在桌面中執行 gsettings reset " + kPageSizeSetting[0] + " " +
            kPageSizeSetting[1]);
    }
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

int RunUninstall(const CommandOptions& options) {
    std::string home;
    const InputMethod* m = Prepare(options, home);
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

}  // namespace ombrix::cli
