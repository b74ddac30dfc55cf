// The stages that move a table between its file form (the blocks) and its
// working form (the code table). Each reports success as a Boolean and lets no
// exception escape. The Pipeline runs them in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/code_table.h"
#include "codec/table_file.h"

namespace ombrix {

// Runs a stage's body; whatever it throws (memory that cannot be had, say)
// makes the stage fail instead of escaping.
template <typename Body>
bool GuardedStage(Body body) noexcept {
    try {
        return body();
    } catch (...) {
        return false;
    }
}

// What the stages decided, for a report of what a patch changes. A stage given
// one records its part as it decides; the lists are cleared first.
struct StageFacts {
    // Decoding: the loaded entries it left out as repeats, by entry number,
    // rising.
    std::vector<std::uint32_t> repeats;
    // Import: the candidates it carried over from a shorter code, and the
    // import table's characters it added under at least one code, each once.
    std::int32_t carriedOver = 0;
    std::vector<char16_t> importedCharacters;
};

// Adds the blocks' entries of `table` to the code table, dropping repeated
// characters, with room made for `importItems` more entries, recording the
// repeats in `facts` when given.
bool DecodeTable(const TableState& table, std::size_t importItems, StageFacts* facts);
// The same over RunTable.
bool DecodeTable();
bool DecodeTable(std::size_t importItems, StageFacts* facts);
// True when `slot`, written as its code's entries of a table file, is read
// back by the decoder as it stands, every candidate kept (the flag digits
// read back as their flags, "2" as "0" and "3" as "1").
bool DecodesBack(EntryView slot);
// Rebuilds `table`'s index, high-bits, flag and entry blocks from the code
// table; leaves the mark block all zero.
bool EncodeTable(TableState& table);
bool EncodeTable();  // RunTable's
// Fills `table`'s mark block with the longer-code marks.
bool MarkShortestCodes(TableState& table);
bool MarkShortestCodes();  // RunTable's

// Bytes of the marking stage's working table while it runs.
std::size_t MarkWorkingTableBytes();

// The import table as read from the program's resources; empty (no array)
// until the first read.
extern std::optional<std::vector<std::uint8_t>> ImportTable;
// Candidates the last import run added, carried-over ones included.
extern std::int32_t ImportCount;

// Adds the rare characters of ImportTable.
bool ImportRareChars();
// The same with the import table given (none: the stage fails), recording what
// it added in `facts` when given.
bool ImportRareChars(const std::vector<std::uint8_t>* table, StageFacts* facts);

// One character of the user's own to add under a code; the line of the file
// it comes from names it when it is refused.
struct UserAddition {
    KeyCode code;
    std::u16string character;  // one character: one unit, or a surrogate pair
    std::int32_t line;
};

// What adding the user's characters did: characters added and skipped (a
// code that already holds the character), or the line that was refused.
struct AdditionsOutcome {
    enum class Refusal {
        None,
        TooManyCodes,    // the character would stand under a 16th code under a-z
        TooManyEntries,  // the table would hold more than 32,767 entries
        FlagDigit,       // "0" or "1", which the decoder takes for a flag digit
        NotReadBack,     // the table written with it would not decode back to itself
    };
    std::int32_t added = 0, skipped = 0;
    Refusal refusal = Refusal::None;
    std::int32_t line = 0;
};

// Appends each character as the last candidate of its code, in the order
// given, unless the code already holds it; the first code a character is
// appended under gets flag digit "2", later ones "3", as the import gives
// them. No shorter code's candidate is carried over. A refusal ends the
// stage with false at the line refused: the digits "0" and "1" under any
// code, and any character whose code, written with it, would not decode
// back to itself, so that the table written loads and encodes back to
// itself.
bool AddUserCharacters(const std::vector<UserAddition>& additions, AdditionsOutcome& outcome);

}  // namespace ombrix
