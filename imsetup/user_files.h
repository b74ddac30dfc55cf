// The user's files and folders as install reads, writes and makes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix::imsetup {

// The whole file, or nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path);

// A file the user may have: no name at all, or read whole (a link to a
// regular file followed), or unreadable, with the cause in words.
struct UserFile {
    enum class State { Missing, Read, Unreadable } state = State::Missing;
    std::vector<std::uint8_t> bytes;
    std::string cause;
    std::string link;  // the link's target, when a link stands at the name
    explicit operator bool() const { return state == State::Read; }
};
UserFile ReadUserFile(const std::string& path);
// "無法讀取 PATH：CAUSE" then "未做任何修改。", on standard error.
void SayUnreadable(const std::string& path, const UserFile& file);
// The target of the link at `path`; "" when no link stands there.
std::string LinkTarget(const std::string& path);
// The path made absolute and resolved as the system would (`..` and the
// links of its folders followed), its last part itself left as it is.
std::string Resolved(const std::string& path);
// Writes the file through the safe writer; false, having said why, when it cannot.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> Bytes(const std::string& text);
std::string Text(const std::vector<std::uint8_t>& bytes);
// The folder holding `path`.
std::string Folder(const std::string& path);

// `folder` and the folders above it that are missing, the outermost first;
// nothing when a part of the path is there but not a folder.
std::optional<std::vector<std::string>> MissingFolders(const std::string& folder);
// Makes `folder` and the folders above it that are missing, noting each one
// made, the outermost first.
bool MakeFolders(const std::string& folder, std::vector<std::string>& made);
// Adds to `planned` the folders MakeFolders would make for `folder`, each
// once; false when a part of the path is not a folder.
bool PlanFolders(const std::string& folder, std::vector<std::string>& planned);
// Removes the folders made, the innermost first, each only when empty.
void RemoveFolders(const std::vector<std::string>& made);

// Removes what a write cut off left beside `path` under the writer's
// temporary names, by the file layer's one rule of what is ours.
void RemoveTemporaries(const std::string& path);

}  // namespace ombrix::imsetup
