// Loading and saving the table file.
//
// Layout: index block (its first 8 bytes are the header), high-bits block,
// flag block, mark block, entry block (3 bytes an entry), homophone block (the
// rest, opaque). Multi-byte integers are little-endian.
#include <algorithm>

#include "codec/table_file.h"

namespace ombrix {

TableState RunTable;

std::int16_t& IndexSize = RunTable.IndexSize;
std::int16_t& HighBitsSize = RunTable.HighBitsSize;
std::int16_t& EntryCount = RunTable.EntryCount;
std::int16_t& FlagsSize = RunTable.FlagsSize;
std::int16_t& MarksSize = RunTable.MarksSize;
std::int32_t& TailSize = RunTable.TailSize;

std::vector<std::uint8_t>& IndexBlock = RunTable.IndexBlock;
std::vector<std::uint8_t>& HighBitsBlock = RunTable.HighBitsBlock;
std::vector<std::uint8_t>& FlagBlock = RunTable.FlagBlock;
std::vector<std::uint8_t>& MarkBlock = RunTable.MarkBlock;
std::vector<std::uint8_t>& EntryBlock = RunTable.EntryBlock;
std::vector<std::uint8_t>& HomophoneBlock = RunTable.HomophoneBlock;
LoadFailure& LoadError = RunTable.LoadError;

namespace {

bool Refuse(TableState& table) {
    table.LoadError = LoadFailure::Refused;
    return false;
}

// The index must serve the stages: values that never decrease, starting from
// the 0 that the header's bytes read as in memory, never above the entry count,
// and ending at it: the total is the number of entries.
bool IndexIsUsable(const std::vector<std::uint8_t>& index, std::int32_t entries) {
    std::uint32_t previous = 0;
    for (std::size_t p = 4; p <= 1024; ++p) {
        const std::uint32_t value = ReadIndexValue(index, p);
        if (value < previous || value > static_cast<std::uint32_t>(entries)) return false;
        previous = value;
    }
    return previous == static_cast<std::uint32_t>(entries);
}

}  // namespace

bool LoadTableFromBytes(const std::vector<std::uint8_t>& file, TableState& t) {
    const auto fileLength = static_cast<std::int32_t>(file.size());

    // The header's fields take what bytes there are; a field the file is too
    // short for keeps its earlier bytes, as a short read would leave it.
    std::int16_t* const fields[4] = {&t.IndexSize, &t.HighBitsSize, &t.EntryCount, &t.FlagsSize};
    for (std::size_t k = 0; k < 4; ++k) {
        auto value = static_cast<std::uint16_t>(*fields[k]);
        if (2 * k < file.size()) value = static_cast<std::uint16_t>((value & 0xFF00) | file[2 * k]);
        if (2 * k + 1 < file.size()) value = static_cast<std::uint16_t>((value & 0x00FF) | (file[2 * k + 1] << 8));
        *fields[k] = static_cast<std::int16_t>(value);
    }
    t.MarksSize = t.FlagsSize;
    if (fileLength < 8) return Refuse(t);

    // The three checks of the format, in 16-bit arithmetic as the format states them.
    const auto sum16 = static_cast<std::int16_t>(t.IndexSize + t.HighBitsSize + 2 * t.FlagsSize);
    if (fileLength < static_cast<std::int32_t>(sum16) + 3 * static_cast<std::int32_t>(t.EntryCount)) return Refuse(t);
    // The sizes must agree with each other: an index that holds the 1,025
    // values, at least one entry, the high-bits and flag sizes of the count.
    if (!HeaderAgrees(t.IndexSize, t.HighBitsSize, t.EntryCount, t.FlagsSize)) return Refuse(t);
    // Sizes whose true sum is larger than the file (the 16-bit sum above can wrap).
    const std::int64_t bodyLength =
        std::int64_t{t.IndexSize} + t.HighBitsSize + 2 * std::int64_t{t.FlagsSize} + 3 * std::int64_t{t.EntryCount};
    if (fileLength < bodyLength) return Refuse(t);

    // The blocks in file order, into fresh arrays, so that a refused file
    // leaves the loaded blocks as they were.
    std::size_t at = 0;
    const auto take = [&](std::int32_t n) {
        std::vector<std::uint8_t> block(file.begin() + static_cast<std::ptrdiff_t>(at),
                                        file.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(n)));
        at += static_cast<std::size_t>(n);
        return block;
    };
    std::vector<std::uint8_t> index = take(t.IndexSize);
    std::fill_n(index.begin(), 8, 0);
    if (!IndexIsUsable(index, t.EntryCount)) return Refuse(t);
    std::vector<std::uint8_t> highBits = take(t.HighBitsSize);
    std::vector<std::uint8_t> flags = take(t.FlagsSize);
    std::vector<std::uint8_t> marks = take(t.MarksSize);
    std::vector<std::uint8_t> entries = take(3 * std::int32_t{t.EntryCount});
    const std::int32_t tailSize = fileLength - 3 * std::int32_t{t.EntryCount} -
                                  static_cast<std::int16_t>(2 * t.FlagsSize) - t.HighBitsSize - t.IndexSize;

    t.IndexBlock = std::move(index);
    t.HighBitsBlock = std::move(highBits);
    t.FlagBlock = std::move(flags);
    t.MarkBlock = std::move(marks);
    t.EntryBlock = std::move(entries);
    t.TailSize = tailSize;
    if (t.TailSize > 0) t.HomophoneBlock = take(t.TailSize);
    return true;
}

bool SaveTableToBytes(const TableState& t, bool leaveOutHomophones, std::vector<std::uint8_t>& file) {
    // Every block must hold the bytes the header says it has; a shortfall would
    // write a table that cannot be loaded again.
    const auto fits = [](const std::vector<std::uint8_t>& block, std::int64_t n) {
        return n >= 0 && static_cast<std::int64_t>(block.size()) >= n;
    };
    const bool withTail = t.TailSize > 0 && !leaveOutHomophones;
    if (t.IndexSize < 8 || !fits(t.IndexBlock, t.IndexSize) || !fits(t.HighBitsBlock, t.HighBitsSize) ||
        !fits(t.FlagBlock, t.FlagsSize) || !fits(t.MarkBlock, t.MarksSize) ||
        !fits(t.EntryBlock, 3 * std::int64_t{t.EntryCount}) || (withTail && !fits(t.HomophoneBlock, t.TailSize))) {
        return false;
    }
    file.clear();
    file.reserve(static_cast<std::size_t>(t.IndexSize) + static_cast<std::size_t>(t.HighBitsSize) +
                 2 * static_cast<std::size_t>(t.FlagsSize) + 3 * static_cast<std::size_t>(t.EntryCount) +
                 (withTail ? static_cast<std::size_t>(t.TailSize) : 0));
    const auto put = [&file](const std::vector<std::uint8_t>& block, std::int32_t n) {
        file.insert(file.end(), block.begin(), block.begin() + n);
    };
    put(t.IndexBlock, t.IndexSize);
    // In memory the header lives only in the four fields; the file holds it in
    // the index block's first 8 bytes.
    const std::int16_t fields[4] = {t.IndexSize, t.HighBitsSize, t.EntryCount, t.FlagsSize};
    for (std::size_t k = 0; k < 4; ++k) PutIndexValue(file, k, static_cast<std::uint16_t>(fields[k]));
    put(t.HighBitsBlock, t.HighBitsSize);
    put(t.FlagBlock, t.FlagsSize);
    put(t.MarkBlock, t.MarksSize);
    put(t.EntryBlock, 3 * std::int32_t{t.EntryCount});
    if (withTail) put(t.HomophoneBlock, t.TailSize);
    return true;
}

bool FindPrefixes(const std::vector<std::uint8_t>& index, std::uint32_t first, std::uint32_t last, PrefixSet& set) {
    set = PrefixSet{};
    bool rising = true;
    std::uint32_t start = PrefixStart(index, first);
    for (std::uint32_t p = first; p < last; ++p) {
        const std::uint32_t end = PrefixStart(index, p + 1);
        if (end > start) set.words[p / 64] |= std::uint64_t{1} << (p % 64);
        rising &= end >= start;
        start = end;
    }
    return rising;
}

PrefixSet PrefixesWithin(const PrefixSet& set, std::uint32_t first, std::uint32_t last) {
    PrefixSet within{};
    for (std::uint32_t p = first; p < last; ++p) {
        if ((set.words[p / 64] >> (p % 64)) & 1) within.words[p / 64] |= std::uint64_t{1} << (p % 64);
    }
    return within;
}

}  // namespace ombrix
