// A table's entries as plain records, read from the codec's blocks, the keys
// that type a code, and the rows every export writes.
#pragma once

#include <cstddef>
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

// One line of an exported table: the keys that type it, its character as
// UTF-8 (a surrogate pair of two entries is one character), and its place
// among its code's candidates (0 the first) out of `candidates`.
struct ExportRow {
    std::string keys, character;
    std::size_t place = 0, candidates = 0;
};

// The entries as export rows, in their order. An entry whose code no keys
// type is left out and counted in `leftOut`. Nothing when an entry cannot be
// written (a lone half of a surrogate pair, a control character); `problem`
// then names it and its code.
std::optional<std::vector<ExportRow>> ExportRows(const std::vector<TableEntry>& entries, std::string& problem,
                                                 std::size_t& leftOut);

// The keys of the table in key-code order: a to z, then the five further keys.
inline constexpr char kAllKeys[] = "abcdefghijklmnopqrstuvwxyz,.'[]";

}  // namespace ombrix::formats
