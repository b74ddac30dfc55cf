// A table's entries as plain records, read from the codec's blocks, the keys
// that type a code, and the rows every export writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "codec/stages.h"

namespace ombrix::formats {

// The keys a code is typed with: "a" to "z" and the five further keys
// "," "." "'" "[" "]"; nothing when a letter is no key (a gap, or no letter).
std::optional<std::string> KeyNames(KeyCode code);

// One line of an exported table: its code, its character (a code point: a
// surrogate pair of two entries is one character), and its place among its
// code's candidates (0 the first) out of `candidates`.
struct ExportRow {
    KeyCode code;
    char32_t character;
    std::uint32_t place = 0, candidates = 0;
};

// The entries the blocks in memory hold as export rows, in the file's order:
// key codes ascending, and under one key code the candidates in their order.
// An entry whose code no keys type is left out and counted in `leftOut`.
// Nothing when an entry cannot be written (a lone half of a surrogate pair, a
// control character); `problem` then names it and its code.
std::optional<std::vector<ExportRow>> ExportRows(std::string& problem, std::size_t& leftOut);

// An export's text as the bytes that are written: it is built where it is
// written from, with no second copy.
using ExportText = std::vector<std::uint8_t>;

// Appends text, the keys of a row's code (one that keys type), or a number in
// decimal to an export's text (a character goes in through AppendUtf8).
void Append(ExportText& out, std::string_view text);
void AppendKeys(ExportText& out, KeyCode code);
void AppendNumber(ExportText& out, std::uint32_t n);

// A candidate that is a space: hime's, gcin's and libime's converters split
// their lines at blanks and lose it, and their formats have no way to quote
// it, so the .cin and the fcitx5 table leave such rows out (and the console
// counts them). ibus-table and RIME read it back as written.
inline bool IsSpaceCandidate(const ExportRow& r) { return r.character == U' '; }
std::size_t SpaceCandidates(const std::vector<ExportRow>& rows);

// Room for the text of `rows` and a header: an export's text grows once.
std::size_t ExportRoom(const std::vector<ExportRow>& rows);

// The keys of the table in key-code order: a to z, then the five further keys.
inline constexpr char kAllKeys[] = "abcdefghijklmnopqrstuvwxyz,.'[]";

}  // namespace ombrix::formats
