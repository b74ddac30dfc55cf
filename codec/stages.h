// The stages that move a table between its file form (the blocks) and its
// working form (the code table). Each reports success as a Boolean and lets no
// exception escape. The Pipeline runs them in their order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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

// Adds the blocks' entries to the code table, dropping repeated characters.
bool DecodeTable();
// The same, with room made for `importItems` more entries, recording the
// repeats in `facts` when given.
bool DecodeTable(std::size_t importItems, StageFacts* facts);
// Rebuilds the index, high-bits, flag and entry blocks from the code table;
// leaves the mark block all zero.
bool EncodeTable();
// Fills the mark block with the longer-code marks.
bool MarkShortestCodes();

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

}  // namespace ombrix
