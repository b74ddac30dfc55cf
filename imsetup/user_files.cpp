#include "imsetup/user_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "app/patch_command.h"
#include "app/texts.h"
#include "fileops/table_files.h"
#include "imsetup/console.h"
#include "text/utf.h"

namespace ombrix::imsetup {

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadTableFile(FromUtf8(path), bytes)) return std::nullopt;
    return bytes;
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const FileOutcome written = WriteFileSafely(FromUtf8(path), bytes);
    if (written) return true;
    WriteErr(Join({u"ombrix-cli: ", texts::kSaveLine1, FromUtf8(path), texts::kSaveLine2, texts::kFail}) +
             ReasonLine(written, FromUtf8(path), true));
    return false;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string Folder(const std::string& path) { return path.substr(0, path.rfind('/')); }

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

bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        if (::mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) return false;
        made.push_back(f);
    }
    return true;
}

bool PlanFolders(const std::string& folder, std::vector<std::string>& planned) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        if (std::find(planned.begin(), planned.end(), f) == planned.end()) planned.push_back(f);
    }
    return true;
}

void RemoveFolders(const std::vector<std::string>& made) {
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());  // only when empty
}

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

}  // namespace ombrix::imsetup
