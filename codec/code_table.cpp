// The code table: 1,048,576 slots indexed directly by key code.
//
// A slot is a 32-bit offset into one arena of UTF-16 units (0: empty). At the
// offset stand a 4-unit header (length and capacity, 32 bits each) and then the
// text. A slot that outgrows its capacity moves to the end of the arena; the
// old space is not reused, since slots only grow and hold a few pairs each.
// This keeps the directory at 4 MB where a string object per slot would take
// 32 MB.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "codec/table.h"

namespace ombrix {
namespace {

constexpr std::uint32_t kHeaderUnits = 4;
constexpr std::uint32_t kMinCapacity = 6;

std::vector<std::uint32_t>& Directory() {
    static std::vector<std::uint32_t> directory(kCodeTableSlots, 0);
    return directory;
}

// Unit 0 is never a slot's offset, so 0 can mean "empty".
std::vector<char16_t>& Arena() {
    static std::vector<char16_t> arena(1, u'\0');
    return arena;
}

std::uint32_t Get32(const std::vector<char16_t>& arena, std::uint32_t at) {
    return static_cast<std::uint32_t>(arena[at]) | (static_cast<std::uint32_t>(arena[at + 1]) << 16);
}

void Put32(std::vector<char16_t>& arena, std::uint32_t at, std::uint32_t value) {
    arena[at] = static_cast<char16_t>(value & 0xFFFF);
    arena[at + 1] = static_cast<char16_t>(value >> 16);
}

std::uint32_t Length(std::uint32_t offset) { return offset ? Get32(Arena(), offset) : 0; }
std::uint32_t Capacity(std::uint32_t offset) { return offset ? Get32(Arena(), offset + 2) : 0; }

// Makes room for `needed` units in the slot and returns its (possibly new) offset.
std::uint32_t Reserve(KeyCode code, std::uint32_t needed) {
    auto& dir = Directory();
    auto& arena = Arena();
    std::uint32_t offset = dir[static_cast<std::size_t>(code)];
    const std::uint32_t capacity = Capacity(offset);
    if (needed <= capacity) return offset;

    const std::uint64_t end = arena.size();
    const bool atEnd = offset != 0 && offset + kHeaderUnits + capacity == end;
    std::uint32_t newCapacity = std::max({needed, kMinCapacity, capacity * 2});
    if (atEnd) {
        arena.resize(offset + kHeaderUnits + newCapacity);
        Put32(arena, offset + 2, newCapacity);
        return offset;
    }
    if (end + kHeaderUnits + newCapacity > 0xFFFFFFFFull) throw std::length_error("code table full");
    const auto fresh = static_cast<std::uint32_t>(end);
    const std::uint32_t length = Length(offset);
    arena.resize(end + kHeaderUnits + newCapacity);
    Put32(arena, fresh, length);
    Put32(arena, fresh + 2, newCapacity);
    if (length) {
        std::memmove(&arena[fresh + kHeaderUnits], &arena[offset + kHeaderUnits],
                     length * sizeof(char16_t));
    }
    dir[static_cast<std::size_t>(code)] = fresh;
    return fresh;
}

}  // namespace

EntryView CodeTableSlot(KeyCode code) {
    const std::uint32_t offset = Directory()[static_cast<std::size_t>(code)];
    if (!offset) return {};
    const auto& arena = Arena();
    return EntryView(&arena[offset + kHeaderUnits], Get32(arena, offset));
}

void CodeTableReplace(KeyCode code, EntryView text) {
    // The text may be a view into the arena itself; copy it before the arena moves.
    const EntryString copy(text);
    const std::uint32_t offset = Reserve(code, static_cast<std::uint32_t>(copy.size()));
    if (!offset) return;  // an empty text into an empty slot
    auto& arena = Arena();
    std::copy(copy.begin(), copy.end(), arena.begin() + offset + kHeaderUnits);
    Put32(arena, offset, static_cast<std::uint32_t>(copy.size()));
}

void CodeTableAppend(KeyCode code, EntryView text) {
    if (text.empty()) return;
    const EntryString copy(text);
    const std::uint32_t before = Length(Directory()[static_cast<std::size_t>(code)]);
    const std::uint64_t after = static_cast<std::uint64_t>(before) + copy.size();
    if (after > 0x7FFFFFFFull) throw std::length_error("slot too long");
    const std::uint32_t offset = Reserve(code, static_cast<std::uint32_t>(after));
    auto& arena = Arena();
    std::copy(copy.begin(), copy.end(), arena.begin() + offset + kHeaderUnits + before);
    Put32(arena, offset, static_cast<std::uint32_t>(after));
}

void CodeTableClear() {
    auto& dir = Directory();
    std::fill(dir.begin(), dir.end(), 0u);
    auto& arena = Arena();
    arena.assign(1, u'\0');
    arena.shrink_to_fit();
}

std::size_t CodeTableMemoryBytes() {
    return Directory().capacity() * sizeof(std::uint32_t) + Arena().capacity() * sizeof(char16_t);
}

}  // namespace ombrix
