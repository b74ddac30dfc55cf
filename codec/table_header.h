// The table file's header: its first 8 bytes, four signed 16-bit little-endian
// sizes (IndexSize, HighBitsSize, EntryCount, FlagsSize), the rules that tie
// them together, and the limits of a table. Plain arithmetic on numbers and
// bytes, with nothing else of the codec, so that the file layer can tell the
// start of a table by the same rules as the loader.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ombrix {

inline constexpr std::size_t kHeaderBytes = 8;
// The most entries a table holds: the header counts them in 16 signed bits.
inline constexpr std::int32_t kMaxEntries = 32767;
// The index holds Index[0] to Index[1024], two bytes each.
inline constexpr std::int32_t kMinIndexSize = 2050;
// The most codes under the first letters a-z one character may stand under:
// the longer-code marks count a character's entries in four bits.
inline constexpr int kMostCodesPerCharacter = 15;

// The header's size rules: ((count - 1) div 4) + 1 and ((count - 1) div 8) + 1
// in signed 16-bit arithmetic, truncating toward zero.
inline std::int16_t HighBitsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 4 + 1);
}
inline std::int16_t FlagsFor(std::int16_t count) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(count - 1) / 8 + 1);
}

// True when the four sizes agree with each other as a table's header must:
// an index that holds the 1,025 values, at least one entry, and the high-bits
// and flag sizes that the entry count gives.
inline bool HeaderAgrees(std::int16_t indexSize, std::int16_t highBitsSize, std::int16_t entryCount,
                         std::int16_t flagsSize) {
    return indexSize >= kMinIndexSize && entryCount > 0 && highBitsSize == HighBitsFor(entryCount) &&
           flagsSize == FlagsFor(entryCount);
}
// The same for a header's 8 bytes.
inline bool HeaderAgrees(const unsigned char (&header)[kHeaderBytes]) {
    const auto field = [&header](int k) { return static_cast<std::int16_t>(header[2 * k] | (header[2 * k + 1] << 8)); };
    return HeaderAgrees(field(0), field(1), field(2), field(3));
}

}  // namespace ombrix
