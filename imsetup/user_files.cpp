/*
 * Wraps the file layer for install, taking UTF-8 paths and turning failures into messages or plain
 * return values. A path's state is read first, with a link at the name told apart from the file
 * behind it. Folders go through one walk that finds what is missing, which serves both planning
 * and making. The list filled while making is what removal later takes, so its outermost-first
 * order matters.
 */
#include "imsetup/user_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "app/patch_command.h"
#include "app/texts.h"
#include "fileops/table_files.h"
#include "imsetup/console.h"
#include "imsetup/texts.h"
#include "text/utf.h"

namespace ombrix::imsetup {

std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadTableFile(FromUtf8(path), bytes)) return std::nullopt;
    return bytes;
}

UserFile ReadUserFile(const std::string& path) {
    UserFile f;
    struct stat info {};
    // lstat looks at the name itself, so a link whose target is gone does not count as Missing;
    // only ENOENT here does.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return f;
        f.state = UserFile::State::Unreadable;
        f.cause = std::strerror(errno);
        return f;
    }
    // Taken before the read, so the link is known even when the file turns out unreadable.
    f.link = LinkTarget(path);
    const FileOutcome read = ReadTableFile(FromUtf8(path), f.bytes);
    if (read) {
        f.state = UserFile::State::Read;
        return f;
    }
    f.state = UserFile::State::Unreadable;
    f.bytes.clear();
    switch (read.cause) {
        case FileCause::NotRegular:
            f.cause = texts::kNotRegular;
            break;
        case FileCause::Missing:
            // The name was there for lstat, so a file missing now is taken as a link pointing at
            // nothing.
            f.cause = texts::kDanglingLink;
            break;
        case FileCause::Malformed:
            f.cause = texts::kTooLarge;
            break;
        default:
            f.cause = read.error ? ToUtf8(SystemMessage(read.error)) : texts::kShortRead;
    }
    return f;
}

void SayUnreadable(const std::string& path, const UserFile& file) {
    Complain(texts::kUnreadable1 + path + texts::kUnreadable2 + file.cause);
    Complain(texts::kNothingChanged);
}

std::string LinkTarget(const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0) return {};
    // readlink adds no terminator, so the string is cut to the count it returned.
    target.resize(static_cast<std::size_t>(n));
    return target;
}

std::string Resolved(const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path p = std::filesystem::absolute(path, ignored);
    const std::filesystem::path folder = std::filesystem::weakly_canonical(p.parent_path(), ignored);
    const std::string leaf = p.filename().string();
    // With no real last name to keep, as in a path ending in "/" or "..", the whole path is
    // resolved instead.
    if (leaf.empty() || leaf == "." || leaf == "..") return std::filesystem::weakly_canonical(p, ignored).string();
    return (folder / leaf).string();
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const FileOutcome written = WriteFileSafely(FromUtf8(path), bytes);
    if (written) return true;
    WriteErr(Join({u"ombrix-cli: ", ombrix::texts::kSaveLine1, FromUtf8(path), ombrix::texts::kSaveLine2,
                   ombrix::texts::kFail}) +
             ReasonLine(written, FromUtf8(path), true));
    return false;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }
std::string Text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

std::string Folder(const std::string& path) { return ToUtf8(FolderOf(FromUtf8(path))); }

std::optional<std::vector<std::string>> MissingFolders(const std::string& folder) {
    std::vector<std::string> missing;
    for (std::string f = folder; !f.empty() && f != "/"; f = Folder(f)) {
        struct stat info {};
        if (::stat(f.c_str(), &info) == 0) {
            if (!S_ISDIR(info.st_mode)) return std::nullopt;
            break;
        }
        // The walk goes upwards, so inserting in front puts parents first: with only /a there,
        // /a/b/c gives /a/b, then /a/b/c.
        missing.insert(missing.begin(), f);
    }
    return missing;
}

bool MakeFolders(const std::string& folder, std::vector<std::string>& made) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        // On failure, folders made earlier stay in `made`, so the caller can still remove them.
        if (::mkdir(f.c_str(), 0755) != 0 && errno != EEXIST) return false;
        made.push_back(f);
    }
    return true;
}

bool PlanFolders(const std::string& folder, std::vector<std::string>& planned) {
    const auto missing = MissingFolders(folder);
    if (!missing) return false;
    for (const std::string& f : *missing) {
        // Planning creates nothing, so a shared missing parent turns up again for each target:
        // after /a/b/c, planning /a/b/d adds only /a/b/d.
        if (std::find(planned.begin(), planned.end(), f) == planned.end()) planned.push_back(f);
    }
    return true;
}

void RemoveFolders(const std::vector<std::string>& made) {
    // Reverse order empties each parent of its made subfolders before its own turn, since rmdir
    // refuses a folder with anything in it.
    for (auto it = made.rbegin(); it != made.rend(); ++it) ::rmdir(it->c_str());  // only when empty
}

void RemoveTemporaries(const std::string& path) { RemoveOwnLeftovers(FromUtf8(path), LeftoverContent::Any); }

}  // namespace ombrix::imsetup
