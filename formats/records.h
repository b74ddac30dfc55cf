// A table's entries as plain records, read from the codec's blocks, the keys
// that type a code, and the rows every export writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "codec/stages.h"

namespace ombrix::formats {

// The keys a code is typed with: "a" to "z" and the five further keys
// "," "." "'" "[" "]"; nothing when a letter is no key (a gap, or no letter).
std::optional<std::string> KeyNames(KeyCode code);
// The same into `keys`, with no string made: the number of keys (at most
// four), 0 when a letter is no key.
std::size_t KeysOf(KeyCode code, char (&keys)[8]);

// One code's candidates as an export writes them: the code, the keys that
// type it, and its characters in candidate order (a surrogate pair of two
// entries is one character).
struct CodeRows {
    KeyCode code;           // a selection code of five keys: the code of its first four
    std::string_view keys;  // its bytes stand in a buffer of eight: see PutKeys
    const char32_t* characters;
    std::uint32_t count;
    // A code of its own that types the 2nd to 5th candidate of a code C as C
    // followed by v, r, s or f: one candidate, no entry of the table.
    bool selection = false;
};

// The letters that follow a code to choose its 2nd, 3rd, 4th and 5th
// candidate.
inline constexpr char kSelectionLetters[] = "vrsf";

// A candidate that is a space: hime's, gcin's and libime's converters split
// their lines at blanks and lose it, and their formats have no way to quote
// it, so the .cin and the fcitx5 table leave such rows out (and the console
// counts them). ibus-table and RIME read it back as written.
inline bool IsSpaceCandidate(char32_t c) { return c == U' '; }

// The entries a table's blocks hold as the rows of an export, in the
// file's order: key codes ascending, and under one key code the candidates in
// their order. The rows are read from the blocks where they stand, by the
// writer's walk, which checks and counts them on the way: an export keeps no
// copy of the table and walks it once. An entry whose code no keys type is
// left out and counted.
//
// With selection codes (the default), every code C of at least k candidates
// (k = 2 to 5) is followed in the walk by C plus the k-th of v, r, s, f as a
// code of its own with C's k-th candidate, in key-code order among the
// table's codes (a code of five keys right after its first four), unless the
// table holds that code itself.
class ExportRows {
public:
    // The rows of `table`, which must outlive them: usually the table its
    // pipeline produced; selection codes unless `selectionCodes` is false.
    explicit ExportRows(const TableState& table, bool selectionCodes = true)
        : table_(table), selectionCodes_(selectionCodes) {}

    // Calls visit(const CodeRows&) for every code with rows, in order. False
    // at an entry that cannot be written (a lone half of a surrogate pair, a
    // control character): Problem() then names it and its code, and the
    // walk ends there.
    template <typename Visit>
    bool ForEachCode(Visit&& visit) {
        using Callable = std::remove_reference_t<Visit>;
        return Walk([](void* context, const CodeRows& code) { (*static_cast<Callable*>(context))(code); },
                    const_cast<void*>(static_cast<const void*>(&visit)));
    }

    // What the last walk met.
    const std::string& Problem() const { return problem_; }           // empty when every entry can be written
    std::size_t Count() const { return count_; }                      // rows, spaces included
    std::size_t LeftOut() const { return leftOut_; }                  // entries no keys type
    std::size_t Spaces() const { return spaces_; }                    // rows that are a space
    std::size_t Selections() const { return selections_; }            // selection codes, not counted in Count
    std::size_t SelectionSpaces() const { return selectionSpaces_; }  // of those, a space
    bool WithSelectionCodes() const { return selectionCodes_; }

    // Room for the text of the rows and a header, at most `perRow` bytes a
    // row: an export's text grows once.
    std::size_t Room(std::size_t perRow) const;

private:
    using CodeVisit = void (*)(void* context, const CodeRows& code);
    bool Walk(CodeVisit visit, void* context);

    const TableState& table_;
    bool selectionCodes_ = true;
    std::string problem_;
    std::size_t count_ = 0, leftOut_ = 0, spaces_ = 0, selections_ = 0, selectionSpaces_ = 0;
};

// An export's text as the bytes that are written: it is built where it is
// written from, with no second copy.
using ExportText = std::vector<std::uint8_t>;

// Appends text to an export's text.
void Append(ExportText& out, std::string_view text);

// Writes the rows of an export's text through a pointer: room is made a
// piece at a time, and a line costs no call. Finish cuts the text back to
// what was written.
class TextWriter {
public:
    explicit TextWriter(ExportText& out) : out_(out), at_(out.size()) {}
    // Room for `bytes` more; Wrote then takes the end of what was written.
    std::uint8_t* Room(std::size_t bytes) { return out_.size() - at_ >= bytes ? out_.data() + at_ : Grow(bytes); }
    void Wrote(const std::uint8_t* end) { at_ = static_cast<std::size_t>(end - out_.data()); }
    void Finish() { out_.resize(at_); }

private:
    std::uint8_t* Grow(std::size_t bytes);
    ExportText& out_;
    std::size_t at_;
};

// Writes a number in decimal at `p` and gives the byte after it.
std::uint8_t* PutNumber(std::uint8_t* p, std::uint32_t n);
// A code's keys: the eight bytes of their buffer copied in one step, the
// pointer moved on by as many as there are keys (a row's room holds eight).
inline std::uint8_t* PutKeys(std::uint8_t* p, const CodeRows& code) {
    std::memcpy(p, code.keys.data(), 8);
    return p + code.keys.size();
}

// Appends a line of a row's keys, `separator` and its character for every
// row but a space (see IsSpaceCandidate): the body of the .cin and of
// libime's table.
void AppendKeyedRows(ExportText& out, ExportRows& rows, char separator);

// The most bytes one row's line takes: five keys, a character of four bytes,
// a number of ten digits and the separators (and room for PutKeys's eight).
inline constexpr std::size_t kMostRowBytes = 25;

// The most keys of a code in an export: four, and a selection letter.
inline constexpr int kMostExportKeys = 5;

// The keys of the table in key-code order: a to z, then the five further keys.
inline constexpr char kAllKeys[] = "abcdefghijklmnopqrstuvwxyz,.'[]";

}  // namespace ombrix::formats
