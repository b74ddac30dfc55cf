// Loading and saving the table file.
//
// Layout: index block (its first 8 bytes are the header), high-bits block,
// flag block, mark block, entry block (3 bytes an entry), homophone block (the
// rest, opaque). Multi-byte integers are little-endian.
#include <algorithm>

#include "codec/table.h"
#include "fileops/file_ops.h"

namespace ombrix {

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

std::int32_t LoadError = 0;

namespace {

// ((count - 1) div 4) + 1 and ((count - 1) div 8) + 1 in signed 16-bit arithmetic,
// truncating toward zero, as the file's own header rules are written.
std::int16_t HighBitsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 4 + 1);
}
std::int16_t FlagsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 8 + 1);
}

bool Fail(FileHandle handle) {
    CloseFile(handle);
    LoadError = 1;
    return false;
}

// The index must serve the stages: values that never decrease, starting from
// the 0 that the header's bytes read as in memory, never above the entry count.
bool IndexIsUsable(const std::vector<std::uint8_t>& index, std::int32_t entries) {
    std::uint32_t previous = 0;
    for (std::size_t p = 4; p <= 1024; ++p) {
        const std::uint32_t value = ReadIndexValue(index, p);
        if (value < previous || value > static_cast<std::uint32_t>(entries)) return false;
        previous = value;
    }
    return true;
}

bool ReadWhole(FileHandle handle, std::vector<std::uint8_t>& block, std::int32_t n) {
    std::int32_t got = 0;
    return ReadBlock(handle, block, n, &got) && got == n;
}

}  // namespace

bool LoadTable(const std::u16string& path) {
    const FileHandle handle = OpenForRead(path);
    if (handle == kInvalidHandle) {
        LoadError = LastOsError() != 0 ? 2 : 0;
        return false;
    }
    const std::int32_t fileLength = GetFileLength(handle);

    std::int32_t got[4] = {0, 0, 0, 0};
    ReadInt16(handle, IndexSize, &got[0]);
    ReadInt16(handle, HighBitsSize, &got[1]);
    ReadInt16(handle, EntryCount, &got[2]);
    ReadInt16(handle, FlagsSize, &got[3]);
    MarksSize = FlagsSize;
    if (got[0] != 2 || got[1] != 2 || got[2] != 2 || got[3] != 2) return Fail(handle);

    // The three checks of the format, in 16-bit arithmetic as the format states them.
    const auto sum16 = static_cast<std::int16_t>(IndexSize + HighBitsSize + 2 * FlagsSize);
    if (fileLength < static_cast<std::int32_t>(sum16) + 3 * static_cast<std::int32_t>(EntryCount)) {
        return Fail(handle);
    }
    if (HighBitsSize != HighBitsFor(EntryCount)) return Fail(handle);
    if (FlagsSize != FlagsFor(EntryCount)) return Fail(handle);

    // Headers that pass those checks but that the blocks cannot serve: an index
    // too short for the 1,025 values, no entries, or sizes whose true sum is
    // larger than the file (the 16-bit sum above can wrap).
    if (IndexSize < kMinIndexSize || EntryCount <= 0) return Fail(handle);
    const std::int64_t bodyLength =
        std::int64_t{IndexSize} + HighBitsSize + 2 * std::int64_t{FlagsSize} + 3 * std::int64_t{EntryCount};
    if (fileLength < bodyLength) return Fail(handle);

    if (!RewindFile(handle)) return Fail(handle);

    // Read into fresh arrays, so that a refused file leaves the loaded blocks as they were.
    std::vector<std::uint8_t> index, highBits, flags, marks, entries, tail;
    if (!ReadWhole(handle, index, IndexSize) || !ReadWhole(handle, highBits, HighBitsSize) ||
        !ReadWhole(handle, flags, FlagsSize) || !ReadWhole(handle, marks, MarksSize) ||
        !ReadWhole(handle, entries, 3 * std::int32_t{EntryCount})) {
        return Fail(handle);
    }
    const std::int32_t tailSize =
        fileLength - 3 * std::int32_t{EntryCount} - static_cast<std::int16_t>(2 * FlagsSize) - HighBitsSize - IndexSize;
    if (tailSize > 0 && !ReadWhole(handle, tail, tailSize)) return Fail(handle);
    std::fill_n(index.begin(), 8, 0);
    if (!IndexIsUsable(index, EntryCount)) return Fail(handle);

    IndexBlock = std::move(index);
    HighBitsBlock = std::move(highBits);
    FlagBlock = std::move(flags);
    MarkBlock = std::move(marks);
    EntryBlock = std::move(entries);
    TailSize = tailSize;
    if (TailSize > 0) HomophoneBlock = std::move(tail);
    CloseFile(handle);
    return true;
}

bool SaveTable(const std::u16string& path, bool leaveOutHomophones) {
    // Every block must hold the bytes the header says it has; a shortfall would
    // write a table that cannot be loaded again.
    const auto fits = [](const std::vector<std::uint8_t>& block, std::int64_t n) {
        return n >= 0 && static_cast<std::int64_t>(block.size()) >= n;
    };
    const bool withTail = TailSize > 0 && !leaveOutHomophones;
    if (IndexSize < 8 || !fits(IndexBlock, IndexSize) || !fits(HighBitsBlock, HighBitsSize) ||
        !fits(FlagBlock, FlagsSize) || !fits(MarkBlock, MarksSize) || !fits(EntryBlock, 3 * std::int64_t{EntryCount}) ||
        (withTail && !fits(HomophoneBlock, TailSize))) {
        return false;
    }

    const FileHandle handle = CreateForWrite(path);
    if (handle == kInvalidHandle) return false;

    const std::int16_t fields[4] = {IndexSize, HighBitsSize, EntryCount, FlagsSize};
    for (int k = 0; k < 4; ++k) {
        IndexBlock[2 * k] = static_cast<std::uint8_t>(fields[k] & 0xFF);
        IndexBlock[2 * k + 1] = static_cast<std::uint8_t>((fields[k] >> 8) & 0xFF);
    }
    const auto write = [handle](const std::vector<std::uint8_t>& block, std::int32_t n) {
        std::int32_t done = 0;
        return WriteBlock(handle, block, n, &done) && done == n;
    };
    bool ok = write(IndexBlock, IndexSize) && write(HighBitsBlock, HighBitsSize) && write(FlagBlock, FlagsSize) &&
              write(MarkBlock, MarksSize) && write(EntryBlock, 3 * std::int32_t{EntryCount});
    if (ok && withTail) ok = write(HomophoneBlock, TailSize);
    ok = CloseFile(handle) && ok;
    std::fill_n(IndexBlock.begin(), 8, 0);
    if (!ok) {
        // A table that was not written whole must not stand in the table's place.
        DeleteFileAt(path);
        return false;
    }
    return true;
}

}  // namespace ombrix
