// The table codec: key codes, the code table, the table file's blocks and the
// stages that move a table between its file form and its working form.
//
// All state is module-level and lives for the whole process, as the tool runs
// one patch at a time on its single user-interface thread.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix {

// ---------------------------------------------------------------------------
// Key codes
// ---------------------------------------------------------------------------

// Up to four letters of 5 bits each, the first letter in bits 19-15.
// Letters 1-26 are the keys a-z, 27-31 five further keys, 0 no key.
using KeyCode = std::int32_t;
using KeyLetters = std::array<std::uint8_t, 4>;

inline constexpr KeyCode kHighestKeyCode = 1048575;
inline constexpr std::int32_t kCodeTableSlots = 1048576;

// Letter number of a key character, "a" being 1.
constexpr std::uint8_t LetterOf(char key) { return static_cast<std::uint8_t>(key - 'a' + 1); }

// Every element must lie in 0-31; nothing is masked.
constexpr KeyCode PackKeyCode(const KeyLetters& letters) {
    return (static_cast<KeyCode>(letters[0]) << 15) | (static_cast<KeyCode>(letters[1]) << 10) |
           (static_cast<KeyCode>(letters[2]) << 5) | static_cast<KeyCode>(letters[3]);
}

// Bits above 19 are ignored.
constexpr void UnpackKeyCode(KeyCode code, KeyLetters& letters) {
    letters[0] = static_cast<std::uint8_t>((code >> 15) & 31);
    letters[1] = static_cast<std::uint8_t>((code >> 10) & 31);
    letters[2] = static_cast<std::uint8_t>((code >> 5) & 31);
    letters[3] = static_cast<std::uint8_t>(code & 31);
}

// ---------------------------------------------------------------------------
// The code table: one candidate string per key code
// ---------------------------------------------------------------------------

// Pairs of (candidate character, flag digit "0"-"3") in candidate order.
using EntryString = std::u16string;
using EntryView = std::u16string_view;

// Read a slot. The view stays valid until the next change to any slot.
EntryView CodeTableSlot(KeyCode code);
// Replace a slot's string.
void CodeTableReplace(KeyCode code, EntryView text);
// Append to a slot's string. A slot holds at most 65,535 units, more pairs
// than a table can hold; a change that would make it longer throws
// std::length_error and leaves the slot as it was.
void CodeTableAppend(KeyCode code, EntryView text);

// How the code table keeps its slots, for the walk below: per two-letter
// prefix a run of slots sorted by key code, in one pool; a map of the runs that
// hold any; the slots' text in one arena of UTF-16 units.
namespace code_table_layout {
struct SlotRef {
    std::uint32_t offset;       // of the text in the arena; 0 for no text
    std::uint16_t low : 10;     // the key code's last ten bits
    std::uint16_t roomLog : 6;  // the text's room: 1 << roomLog units, or its length when 0
    std::uint16_t length;       // of the text, in units
};
struct Run {
    std::uint32_t start = 0;  // in the pool
    std::uint32_t size = 0;
    std::uint32_t room = 0;
};
inline constexpr std::size_t kPrefixes = 1024;
// The longest text a slot holds: more pairs than a table can have.
inline constexpr std::uint32_t kMaxSlotUnits = 65535;
struct View {
    const Run* runs;
    const std::uint64_t* filled;  // kPrefixes bits
    const SlotRef* pool;
    const char16_t* arena;
};
View Current();
}  // namespace code_table_layout

// Calls visit(code, text) for every slot ever written since the last clear, in
// key-code order, until it returns false; false when it did. Nothing may
// change the code table meanwhile.
template <typename Visit>
bool CodeTableForEach(Visit&& visit) {
    using namespace code_table_layout;
    const View view = Current();
    for (std::size_t word = 0; word < kPrefixes / 64; ++word) {
        for (std::uint64_t bits = view.filled[word]; bits != 0; bits &= bits - 1) {
            const std::size_t prefix = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const Run& run = view.runs[prefix];
            const SlotRef* slot = view.pool + run.start;
            for (const SlotRef* end = slot + run.size; slot != end; ++slot) {
                const auto code = static_cast<KeyCode>((prefix << 10) | slot->low);
                const EntryView text = slot->offset ? EntryView(view.arena + slot->offset, slot->length) : EntryView{};
                if (!visit(code, text)) return false;
            }
        }
    }
    return true;
}

// Fills the run of two-letter prefix `prefix` (key codes prefix * 1024 on)
// with `count` slots in one step, as a decoder that reads a table in key-code
// order can: slot k has the key code's last ten bits lows[k], which must rise
// with k, and the units of `text` from ends[k - 1] (0 for the first) to
// ends[k]. False, changing nothing, when the run already holds a slot.
bool CodeTableFillRun(std::uint32_t prefix, const std::uint16_t* lows, const std::uint32_t* ends, std::size_t count,
                      const char16_t* text);
// Makes room at once for this many more slots and UTF-16 units of text, so
// that filling them does not move what is already there.
void CodeTableReserve(std::size_t slots, std::size_t units);
// Empty every slot.
void CodeTableClear();
// Bytes the code table holds at the moment (slot directory and text storage).
std::size_t CodeTableMemoryBytes();

// ---------------------------------------------------------------------------
// The table file's header and blocks
// ---------------------------------------------------------------------------

extern std::int16_t IndexSize;
extern std::int16_t HighBitsSize;
extern std::int16_t EntryCount;
extern std::int16_t FlagsSize;
extern std::int16_t MarksSize;
extern std::int32_t TailSize;

extern std::vector<std::uint8_t> IndexBlock;
extern std::vector<std::uint8_t> HighBitsBlock;
extern std::vector<std::uint8_t> FlagBlock;
extern std::vector<std::uint8_t> MarkBlock;
extern std::vector<std::uint8_t> EntryBlock;
extern std::vector<std::uint8_t> HomophoneBlock;

// 0: opening failed with no system error code; 1: size, header or block check
// failed; 2: opening failed with a system error code.
extern std::int32_t LoadError;

inline constexpr std::int32_t kMaxEntries = 32767;
inline constexpr std::int32_t kMinIndexSize = 2050;

// Checks a table file's bytes and takes them into the header fields and
// blocks; sets LoadError 1 when they are refused. The files themselves are
// read and written by the file layer.
bool LoadTableFromBytes(const std::vector<std::uint8_t>& file);
// The header fields and blocks as a table file's bytes; the homophone block is
// left out when leaveOutHomophones is set. False when a block is shorter than
// the header says.
bool SaveTableToBytes(bool leaveOutHomophones, std::vector<std::uint8_t>& file);

// ---------------------------------------------------------------------------
// The stages. Each reports success as a Boolean and lets no exception escape.
// ---------------------------------------------------------------------------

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

// The header's size rules: ((count - 1) div 4) + 1 and ((count - 1) div 8) + 1
// in signed 16-bit arithmetic, truncating toward zero.
inline std::int16_t HighBitsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 4 + 1);
}
inline std::int16_t FlagsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 8 + 1);
}

// Adds the blocks' entries to the code table, dropping repeated characters.
bool DecodeTable();
// Rebuilds the index, high-bits, flag and entry blocks from the code table;
// leaves the mark block all zero.
bool EncodeTable();
// Fills the mark block with the longer-code marks.
bool MarkShortestCodes();

// Block capacities the encoder allocates: room for the most entries it writes.
inline constexpr std::size_t kHighBitsCapacity = (kMaxEntries - 1) / 4 + 1;
inline constexpr std::size_t kFlagsCapacity = (kMaxEntries - 1) / 8 + 1;
inline constexpr std::size_t kEntryCapacity = 3 * std::size_t{kMaxEntries};

// Bytes of the marking stage's working table while it runs.
std::size_t MarkWorkingTableBytes();

// ---------------------------------------------------------------------------
// Rare-character import
// ---------------------------------------------------------------------------

// The import table as read from the program's resources; empty (no array)
// until the first read.
extern std::optional<std::vector<std::uint8_t>> ImportTable;
// Candidates the last import run added, carried-over ones included.
extern std::int32_t ImportCount;

bool ImportRareChars();

// Reads a little-endian unsigned 16-bit value at byte offset 2 * index.
inline std::uint32_t ReadIndexValue(const std::vector<std::uint8_t>& block, std::size_t index) {
    return static_cast<std::uint32_t>(block[2 * index]) | (static_cast<std::uint32_t>(block[2 * index + 1]) << 8);
}
// Writes the low 16 bits of `value` little-endian at byte offset 2 * index.
inline void PutIndexValue(std::vector<std::uint8_t>& block, std::size_t index, std::uint32_t value) {
    block[2 * index] = static_cast<std::uint8_t>(value & 0xFF);
    block[2 * index + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Bit n of a flag or mark block: the first of eight entries in a byte's bit 7.
inline bool EntryBit(const std::vector<std::uint8_t>& block, std::uint32_t n) {
    return ((block[n / 8] >> (7 - n % 8)) & 1u) != 0;
}
inline void SetEntryBit(std::vector<std::uint8_t>& block, std::uint32_t n, bool on) {
    const auto bit = static_cast<std::uint8_t>(0x80u >> (n % 8));
    block[n / 8] = static_cast<std::uint8_t>(on ? block[n / 8] | bit : block[n / 8] & ~bit);
}

// Fields of entry i as the table file stores them: letters 3 and 4 from the
// entry block, the character from the entry block and the high-bits block, the
// flag from the flag block. A stage that walks many entries takes a reader of
// its own, whose block pointers stores elsewhere cannot be taken to change.
struct EntryReader {
    const std::uint8_t* entries;
    const std::uint8_t* highBits;
    const std::uint8_t* flags = nullptr;

    // Letters 3 and 4 as the key code's last ten bits.
    std::uint16_t Low(std::uint32_t i) const {
        return static_cast<std::uint16_t>(((entries[3 * i] << 2) | (entries[3 * i + 1] >> 6)) & 1023);
    }
    std::uint8_t Letter3(std::uint32_t i) const { return static_cast<std::uint8_t>(Low(i) >> 5); }
    std::uint8_t Letter4(std::uint32_t i) const { return static_cast<std::uint8_t>(Low(i) & 31); }
    char16_t Character(std::uint32_t i) const {
        const std::uint32_t h = (highBits[i / 4] >> (2 * (3 - i % 4))) & 3u;
        return static_cast<char16_t>((h << 14) | ((entries[3 * i + 1] & 0x3Fu) << 8) | entries[3 * i + 2]);
    }
    bool Flag(std::uint32_t i) const { return ((flags[i / 8] >> (7 - i % 8)) & 1u) != 0; }
};

// A reader over the loaded blocks.
inline EntryReader LoadedEntries() { return {EntryBlock.data(), HighBitsBlock.data(), FlagBlock.data()}; }

inline std::uint8_t EntryLetter3(std::uint32_t i) { return LoadedEntries().Letter3(i); }
inline std::uint8_t EntryLetter4(std::uint32_t i) { return LoadedEntries().Letter4(i); }
inline char16_t EntryCharacter(std::uint32_t i) { return LoadedEntries().Character(i); }

}  // namespace ombrix
