// The table file's header and blocks, and the table file from and to bytes.
//
// Layout: index block (its first 8 bytes are the header), high-bits block,
// flag block, mark block, entry block (3 bytes an entry), homophone block (the
// rest, opaque). Multi-byte integers are little-endian.
//
// The header fields and blocks are one value, a TableState: the loader fills
// one, the stages work on one, and the report and the export's rows read the
// one their pipeline produced. The module-level names (IndexSize, IndexBlock,
// ...) are the fields of one instance, RunTable, the one a patch run uses; a
// check of another file loads into a value of its own and never touches it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "codec/table_header.h"

namespace ombrix {

// Why the last load failed.
enum class LoadFailure : std::int32_t {
    OpenNoSystemError = 0,  // opening failed and the system gave no error code
    Refused = 1,            // the size, the header or a block check failed
    OpenSystemError = 2,    // opening failed with a system error code
};
// A table's header fields and blocks.
struct TableState {
    std::int16_t IndexSize = 0;
    std::int16_t HighBitsSize = 0;
    std::int16_t EntryCount = 0;
    std::int16_t FlagsSize = 0;
    std::int16_t MarksSize = 0;
    std::int32_t TailSize = 0;

    std::vector<std::uint8_t> IndexBlock;
    std::vector<std::uint8_t> HighBitsBlock;
    std::vector<std::uint8_t> FlagBlock;
    std::vector<std::uint8_t> MarkBlock;
    std::vector<std::uint8_t> EntryBlock;
    std::vector<std::uint8_t> HomophoneBlock;

    // Why the last load into this value failed.
    LoadFailure LoadError = LoadFailure::OpenNoSystemError;
};

// The patch run's table, and its fields under their module-level names.
extern TableState RunTable;

extern std::int16_t& IndexSize;
extern std::int16_t& HighBitsSize;
extern std::int16_t& EntryCount;
extern std::int16_t& FlagsSize;
extern std::int16_t& MarksSize;
extern std::int32_t& TailSize;

extern std::vector<std::uint8_t>& IndexBlock;
extern std::vector<std::uint8_t>& HighBitsBlock;
extern std::vector<std::uint8_t>& FlagBlock;
extern std::vector<std::uint8_t>& MarkBlock;
extern std::vector<std::uint8_t>& EntryBlock;
extern std::vector<std::uint8_t>& HomophoneBlock;
extern LoadFailure& LoadError;

// Checks a table file's bytes and takes them into `table`'s header fields and
// blocks; sets its LoadError to Refused when they are refused. The files
// themselves are read and written by the file layer.
bool LoadTableFromBytes(const std::vector<std::uint8_t>& file, TableState& table);
// The same into RunTable.
inline bool LoadTableFromBytes(const std::vector<std::uint8_t>& file) { return LoadTableFromBytes(file, RunTable); }
// `table`'s header fields and blocks as a table file's bytes; the homophone
// block is left out when leaveOutHomophones is set. False when a block is
// shorter than the header says.
bool SaveTableToBytes(const TableState& table, bool leaveOutHomophones, std::vector<std::uint8_t>& file);
// The same from RunTable.
inline bool SaveTableToBytes(bool leaveOutHomophones, std::vector<std::uint8_t>& file) {
    return SaveTableToBytes(RunTable, leaveOutHomophones, file);
}

// Reads a little-endian unsigned 16-bit value at byte offset 2 * index.
inline std::uint32_t ReadIndexValue(const std::vector<std::uint8_t>& block, std::size_t index) {
    if constexpr (std::endian::native == std::endian::little) {
        // One 16-bit load: the stages read the index over every prefix.
        std::uint16_t value;
        std::memcpy(&value, block.data() + 2 * index, sizeof value);
        return value;
    } else {
        return static_cast<std::uint32_t>(block[2 * index]) | (static_cast<std::uint32_t>(block[2 * index + 1]) << 8);
    }
}

// The two-letter prefixes that hold entries, one bit each (prefix p is bit
// p % 64 of word p / 64).
struct PrefixSet {
    std::uint64_t words[16];
};

// Index[p], where Index[0] to Index[3] share their bytes with the header and count as 0.
inline std::uint32_t PrefixStart(const std::vector<std::uint8_t>& index, std::uint32_t p) {
    return p < 4 ? 0 : ReadIndexValue(index, p);
}

// The prefixes from `first` up to `last` (not included) that hold entries, in
// one pass over the index; true when the values Index[first] to Index[last]
// never decrease. The index must hold Index[last].
bool FindPrefixes(const std::vector<std::uint8_t>& index, std::uint32_t first, std::uint32_t last, PrefixSet& set);

// The prefixes of `set` from `first` up to `last` (not included).
PrefixSet PrefixesWithin(const PrefixSet& set, std::uint32_t first, std::uint32_t last);

// A prefix that holds entries: its entries are start to end - 1.
struct PrefixRun {
    std::uint32_t prefix, start, end;
};

// The walk over an index every stage makes, as a range for a for loop: each
// prefix of a set with its entries, in rising order, so that a table of few
// prefixes costs few steps. The loop's body stays in its function, where its
// locals stay in registers.
class PrefixRuns {
public:
    PrefixRuns(const std::vector<std::uint8_t>& index, const PrefixSet& set) : index_(index), set_(set) {}
    class Iterator {
    public:
        Iterator(const PrefixRuns& runs, std::uint32_t word) : runs_(runs), word_(word) { Settle(); }
        PrefixRun operator*() const {
            const std::uint32_t p = word_ * 64 + static_cast<std::uint32_t>(std::countr_zero(bits_));
            return {p, PrefixStart(runs_.index_, p), PrefixStart(runs_.index_, p + 1)};
        }
        Iterator& operator++() {
            bits_ &= bits_ - 1;
            if (bits_ == 0) {
                ++word_;
                Settle();
            }
            return *this;
        }
        bool operator!=(const Iterator& other) const { return word_ != other.word_ || bits_ != other.bits_; }

    private:
        // At the next word that holds a prefix, or past the last.
        void Settle() {
            while (word_ < 16 && (bits_ = runs_.set_.words[word_]) == 0) ++word_;
            if (word_ >= 16) word_ = 16, bits_ = 0;
        }
        const PrefixRuns& runs_;
        std::uint32_t word_;
        std::uint64_t bits_ = 0;
    };
    Iterator begin() const { return Iterator(*this, 0); }
    Iterator end() const { return Iterator(*this, 16); }

private:
    const std::vector<std::uint8_t>& index_;
    const PrefixSet& set_;
};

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

// A reader over a table's blocks.
inline EntryReader LoadedEntries(const TableState& table) {
    return {table.EntryBlock.data(), table.HighBitsBlock.data(), table.FlagBlock.data()};
}
inline EntryReader LoadedEntries() { return LoadedEntries(RunTable); }

inline std::uint8_t EntryLetter3(std::uint32_t i) { return LoadedEntries().Letter3(i); }
inline std::uint8_t EntryLetter4(std::uint32_t i) { return LoadedEntries().Letter4(i); }
inline char16_t EntryCharacter(std::uint32_t i) { return LoadedEntries().Character(i); }

}  // namespace ombrix
