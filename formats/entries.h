// A table's entries as plain records, read from the codec's blocks, and what
// other programs need of them: key names, the .cin and RIME table formats, and
// the SHA-256 of a file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/stages.h"

namespace ombrix::formats {

struct TableEntry {
    KeyCode code;
    char16_t character;
    bool flag;
    bool mark;
};

// The entries the blocks in memory hold, in the file's order: key codes
// ascending, and under one key code the candidates in their order.
std::vector<TableEntry> BlockEntries();

// The keys a code is typed with: "a" to "z" and the five further keys
// "," "." "'" "[" "]"; nothing when a letter is no key (a gap, or no letter).
std::optional<std::string> KeyNames(KeyCode code);

// The table in the .cin format (gcin/hime, OpenVanilla, fcitx5 and ibus-table
// converters) and as a RIME dictionary: UTF-8, LF line ends. Nothing when an
// entry's keys or character cannot be written; `problem` then says which.
std::optional<std::string> CinTable(const std::vector<TableEntry>& entries, std::string& problem);
std::optional<std::string> RimeTable(const std::vector<TableEntry>& entries, const std::string& version,
                                     std::string& problem);

// SHA-256 of `bytes`, in lowercase hexadecimal.
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace ombrix::formats
