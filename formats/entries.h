// A table's entries as plain records, read from the codec's blocks, and what
// other programs need of them: key names, the input methods' table formats,
// JSON text and the SHA-256 of a file's bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

// The table in other input methods' own source formats, UTF-8 with LF line
// ends: the .cin of gcin and hime (and OpenVanilla); libime's table text
// (fcitx5) and an fcitx5 input-method file for it; the source that
// ibus-table-createdb reads; a RIME dictionary and a schema for it.
std::string CinTable(const std::vector<ExportRow>& rows);
std::string Fcitx5Table(const std::vector<ExportRow>& rows);
std::string Fcitx5Conf();
std::string IbusTable(const std::vector<ExportRow>& rows, const std::string& version);
std::string RimeTable(const std::vector<ExportRow>& rows, const std::string& version);
std::string RimeSchema(const std::string& version);

// The keys of the table in key-code order: a to z, then the five further keys.
inline constexpr char kAllKeys[] = "abcdefghijklmnopqrstuvwxyz,.'[]";

// A JSON string of UTF-16 text: a lone half of a surrogate pair is written as
// its \u escape, so that the JSON is valid UTF-8 whatever the text holds.
std::string JsonString(std::u16string_view text);

// SHA-256 of `bytes`, in lowercase hexadecimal.
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace ombrix::formats
