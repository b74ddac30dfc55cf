// A user's settings file as lines, so that an edit keeps every byte outside
// the lines it adds or changes: a byte order mark, each line's own line end,
// a last line without one.
#pragma once

#include <string>
#include <vector>

namespace ombrix::imsetup {

// The file's lines, each with its own line end, after a byte order mark,
// and the line end its lines use (that of its first line that has one).
struct Lines {
    std::string bom, eol = "\n";
    std::vector<std::string> lines;
};

Lines Split(const std::string& text);
// The file again: the byte order mark, then every line as it stands.
std::string Joined(const Lines& l);

}  // namespace ombrix::imsetup
