// install and uninstall: the patched table put where the current user's input
// method reads its tables, built by that input method's own converter in a
// private temporary folder, and taken out again exactly as it was put in.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/patch_command.h"
#include "app/texts.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "fileops/table_files.h"
#include "formats/cin.h"
#include "formats/sha256.h"
#include "text/utf.h"

extern char** environ;

namespace ombrix::cli {

namespace {

// An input method this command can install into: where Debian 12's version
// reads a user's tables, and how its 嘸蝦米 entry is reached.
struct InputMethod {
    const char* name;
    const char* converter;  // its own converter, run in the temporary folder
    const char* package;    // the Debian package that brings it
    const char* folder;     // the user's table folder, under HOME
    const char* file;       // the file its 嘸蝦米 entry loads
    bool needsDisplay;      // the converter opens the X display
    const char16_t* switchOn;
};

const InputMethod kMethods[] = {
    {"hime", "hime-cin2gtab", "hime", ".config/hime", "noseeing.gtab", false,
     u"請重新啟動 hime（或登出再登入），在 hime 的輸入法中選「嘸蝦米」；選字鍵 0–9 選第 2 到第 11 "
     u"個候選字，空白鍵選第一個。"},
    {"gcin", "gcin2tab", "gcin", ".gcin", "noseeing.gtab", true,
     u"請重新啟動 gcin（或登出再登入），在 gcin 的輸入法中選「嘸蝦米」；選字鍵 0–9 選第 2 到第 11 "
     u"個候選字，空白鍵選第一個。"},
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
        for (const std::string& name : made_) ::unlink((path_ + "/" + name).c_str());
        ::rmdir(path_.c_str());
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

// Runs `program` with `argument` in `folder`, its output to `log`; true when
// it ran and exited 0.
bool RunIn(const std::string& folder, const std::string& program, const std::string& argument, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(argument.c_str()), nullptr};
    pid_t child = 0;
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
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

// What an install wrote, read back from its record: the file and its
// SHA-256, the user's file it kept aside (and where), the folders it made.
struct Record {
    std::string file, sha256, kept, keptAs;
    std::vector<std::string> madeFolders;  // the outermost first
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
        std::string kind, a, b;
        std::getline(fields, kind, '\t');
        std::getline(fields, a, '\t');
        std::getline(fields, b, '\t');
        if (kind == "file") r.file = a, r.sha256 = b;
        if (kind == "kept") r.kept = a, r.keptAs = b;
        if (kind == "made") r.madeFolders.push_back(a);
    }
    if (r.file.empty()) return std::nullopt;
    return r;
}

std::string RecordText(const InputMethod& m, const Record& r) {
    std::string text = std::string("# ombrix-cli install --for=") + m.name + ": what uninstall takes back\n";
    text += "file\t" + r.file + "\t" + r.sha256 + "\n";
    if (!r.kept.empty()) text += "kept\t" + r.kept + "\t" + r.keptAs + "\n";
    for (const std::string& folder : r.madeFolders) text += "made\t" + folder + "\n";
    return text;
}

// Makes `folder` and the folders above it that are missing, noting each one
// made, the outermost first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && f != "/"; f = Folder(f)) {
        struct stat info {};
        if (::stat(f.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return false;
            break;
        }
        missing.push_back(f);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (::mkdir(it->c_str(), 0755) != 0 && errno != EEXIST) return false;
        made.push_back(*it);
    }
    return true;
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
        Complain("install --for=" + options.target + " is not available: hime and gcin are");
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

// The table the input method's own converter builds from the .cin text, in
// a folder of this run's own; nothing, with the converter's words, when it
// cannot.
std::optional<std::vector<std::uint8_t>> Convert(const InputMethod& m, const std::string& converter,
                                                 const formats::ExportText& cin) {
    PrivateFolder work;
    if (work.path().empty()) {
        Complain(std::string("無法建立暫存資料夾：") + std::strerror(errno));
        return std::nullopt;
    }
    const std::string source = work.File("liu.cin"), built = work.File("liu.gtab"), log = work.File("converter.log");
    if (!Write(source, cin)) return std::nullopt;
    const bool ran = RunIn(work.path(), converter, "liu.cin", log);
    auto table = ReadWhole(built);
    if (!ran || !table || table->empty()) {
        const auto said = ReadWhole(log);
        Complain(std::string(m.converter) + " 無法轉換字根表，未做任何修改" +
                 (said && !said->empty() ? "：" + std::string(said->begin(), said->end()) : "。"));
        return std::nullopt;
    }
    return table;
}

}  // namespace

int RunInstall(const CommandOptions& options) {
    WatchForStop();
    std::string home;
    const InputMethod* m = Prepare(options, home);
    if (!m) return 1;
    const auto converter = OnPath(m->converter);
    if (!converter) {
        Complain(std::string("找不到 ") + m->converter + "：請先安裝 Debian 套件 " + m->package +
                 "（sudo apt install " + m->package + "），未做任何修改。");
        return 1;
    }
    if (m->needsDisplay && !(std::getenv("DISPLAY") && *std::getenv("DISPLAY"))) {
        Complain(std::string(m->converter) + " 需要圖形桌面：請在桌面工作階段中執行 install，未做任何修改。");
        return 1;
    }
    const auto rows = PatchedRows(options);
    if (!rows) return 1;
    CountSpacesLeftOut("cin", *rows);
    const formats::ExportText cin = formats::CinTable(*rows);

    const auto table = Convert(*m, *converter, cin);
    if (!table) return 1;

    const std::string dest = home + "/" + m->folder + "/" + m->file;
    const std::string recordPath = RecordPath(home, *m);
    const std::optional<Record> before = ReadRecord(recordPath);
    Record record;
    record.file = dest;
    record.sha256 = formats::Sha256Hex(*table);
    if (!MakeFolders(Folder(dest), record.madeFolders) || !MakeFolders(Folder(recordPath), record.madeFolders)) {
        Complain("無法建立資料夾 " + Folder(dest) + "：" + std::strerror(errno));
        RemoveFolders(record.madeFolders);
        return 1;
    }
    // A second install keeps what the first kept aside and the folders it made.
    if (before && before->file == dest) {
        record.kept = before->kept, record.keptAs = before->keptAs;
        record.madeFolders.insert(record.madeFolders.begin(), before->madeFolders.begin(), before->madeFolders.end());
    }
    // A file of that name this command did not write is the user's: it is
    // kept aside, beside it, and put back by uninstall.
    struct stat info {};
    const bool there = ::lstat(dest.c_str(), &info) == 0;
    const auto current = there ? ReadWhole(dest) : std::nullopt;
    const bool ours = before && before->file == dest && current && formats::Sha256Hex(*current) == before->sha256;
    const bool keepAside = there && !ours;
    const std::string aside = dest + ".bak";
    if (keepAside) {
        if (::lstat(aside.c_str(), &info) == 0) {
            Complain(dest + " 不是 ombrix-cli 安裝的檔案，而 " + aside + " 已經存在：未做任何修改。");
            RemoveFolders(record.madeFolders);
            return 1;
        }
        record.kept = dest, record.keptAs = aside;
    }
    // A signal before the first change ends the run with nothing changed.
    if (StopRequested()) {
        WriteErr(u"ombrix-cli: stopped; nothing changed\r\n");
        RemoveFolders(record.madeFolders);
        return 1;
    }
    // The record first, then the changes it names: a run cut off at any
    // point leaves the user's file where uninstall finds it and puts it back.
    const auto putRecordBack = [&] {
        if (before) {
            const std::string earlier = RecordText(*m, *before);
            Write(recordPath, std::vector<std::uint8_t>(earlier.begin(), earlier.end()));
        } else {
            ::unlink(recordPath.c_str());
        }
    };
    const std::string text = RecordText(*m, record);
    if (!Write(recordPath, std::vector<std::uint8_t>(text.begin(), text.end()))) {
        RemoveFolders(record.madeFolders);
        return 1;
    }
    if (keepAside && ::rename(dest.c_str(), aside.c_str()) != 0) {
        Complain("無法保留原有的 " + dest + "：" + std::strerror(errno));
        putRecordBack();
        RemoveFolders(record.madeFolders);
        return 1;
    }
    if (!Write(dest, *table)) {
        if (keepAside) ::rename(aside.c_str(), dest.c_str());
        putRecordBack();
        RemoveFolders(record.madeFolders);
        return 1;
    }
    Say(std::string("已安裝嘸蝦米到 ") + m->name + "：" + dest);
    if (keepAside) Say("原有的 " + dest + " 已保留為 " + aside + "，uninstall 時會還原。");
    WriteOut(std::u16string(m->switchOn) + u"\r\n");
    return 0;
}

int RunUninstall(const CommandOptions& options) {
    std::string home;
    const InputMethod* m = Prepare(options, home);
    if (!m) return 1;
    const std::string recordPath = RecordPath(home, *m);
    const std::optional<Record> record = ReadRecord(recordPath);
    if (!record) {
        Complain(std::string("沒有 ") + m->name + " 的安裝紀錄（" + recordPath + "），未做任何修改。");
        return 1;
    }
    // Only the file as install wrote it goes; one changed since stays.
    const auto current = ReadWhole(record->file);
    if (current && formats::Sha256Hex(*current) == record->sha256) {
        if (::unlink(record->file.c_str()) != 0) {
            Complain("無法移除 " + record->file + "：" + std::strerror(errno));
            return 1;
        }
        Say("已移除 " + record->file);
    } else if (current) {
        Say(record->file + " 在安裝後已被修改，保留不動。");
    }
    struct stat info {};
    if (!record->kept.empty() && ::lstat(record->kept.c_str(), &info) != 0 &&
        ::rename(record->keptAs.c_str(), record->kept.c_str()) == 0) {
        Say("已還原原有的 " + record->kept);
    }
    ::unlink(recordPath.c_str());
    RemoveFolders(record->madeFolders);
    Say(std::string("已從 ") + m->name + " 移除嘸蝦米；請重新啟動 " + m->name + "。");
    return 0;
}

}  // namespace ombrix::cli
