// The code table: 1,048,576 slots indexed directly by key code.
//
// A slot is a 32-bit offset into one arena of UTF-16 units (0: empty). At the
// offset stand a 4-unit header (length and capacity, 32 bits each) and then the
// text. A slot that outgrows its capacity moves to the end of the arena; the
// old space is not reused, since slots only grow and hold a few pairs each.
// This keeps the directory at 4 MB where a string object per slot would take
// 32 MB. A bitmap of the slots in use (128 KB) lets the encoder skip the empty
// ones and lets clearing touch only the slots that were filled.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "codec/table.h"

namespace ombrix {
namespace {

constexpr std::uint32_t kHeaderUnits = 4;
constexpr std::uint32_t kMinCapacity = 6;
constexpr std::uint64_t kMaxArenaUnits = 0xFFFFFFF0ull;

// Zero-initialised before any code runs, so every slot starts empty.
std::uint32_t gDirectory[kCodeTableSlots];
std::uint64_t gUsed[kCodeTableSlots / 64];

// Unit 0 is never a slot's offset, so that 0 can mean "empty".
struct Arena {
    std::unique_ptr<char16_t[]> units;
    std::uint64_t size = 1;
    std::uint64_t capacity = 0;

    // Makes room for `more` units at the end and returns where they start.
    std::uint32_t Grow(std::uint64_t more) {
        const std::uint64_t needed = size + more;
        if (needed > kMaxArenaUnits) throw std::length_error("code table full");
        if (needed > capacity) {
            std::uint64_t fresh = capacity ? capacity * 2 : 65536;
            while (fresh < needed) fresh *= 2;
            if (fresh > kMaxArenaUnits) fresh = kMaxArenaUnits;
            auto bigger = std::make_unique_for_overwrite<char16_t[]>(fresh);
            if (units) std::memcpy(bigger.get(), units.get(), size * sizeof(char16_t));
            units = std::move(bigger);
            capacity = fresh;
        }
        const auto at = static_cast<std::uint32_t>(size);
        size = needed;
        return at;
    }
    std::uint32_t Get32(std::uint32_t at) const {
        return static_cast<std::uint32_t>(units[at]) | (static_cast<std::uint32_t>(units[at + 1]) << 16);
    }
    void Put32(std::uint32_t at, std::uint32_t value) {
        units[at] = static_cast<char16_t>(value & 0xFFFF);
        units[at + 1] = static_cast<char16_t>(value >> 16);
    }
};
Arena gArena;

// Makes room for `needed` units in the slot of `code` and returns its offset.
std::uint32_t Reserve(KeyCode code, std::uint32_t needed) {
    std::uint32_t& offset = gDirectory[static_cast<std::size_t>(code)];
    const std::uint32_t capacity = offset ? gArena.Get32(offset + 2) : 0;
    if (needed <= capacity) return offset;

    const std::uint32_t newCapacity = std::max({needed, kMinCapacity, capacity * 2});
    if (offset != 0 && offset + kHeaderUnits + capacity == gArena.size) {
        // The slot is the last one in the arena: it grows in place.
        gArena.Grow(newCapacity - capacity);
        gArena.Put32(offset + 2, newCapacity);
        return offset;
    }
    const std::uint32_t fresh = gArena.Grow(kHeaderUnits + newCapacity);
    const std::uint32_t length = offset ? gArena.Get32(offset) : 0;
    gArena.Put32(fresh, length);
    gArena.Put32(fresh + 2, newCapacity);
    if (length) {
        std::memcpy(&gArena.units[fresh + kHeaderUnits], &gArena.units[offset + kHeaderUnits],
                    length * sizeof(char16_t));
    } else {
        gUsed[static_cast<std::size_t>(code) / 64] |= std::uint64_t{1} << (static_cast<unsigned>(code) % 64);
    }
    offset = fresh;
    return fresh;
}

}  // namespace

EntryView CodeTableSlot(KeyCode code) {
    const std::uint32_t offset = gDirectory[static_cast<std::size_t>(code)];
    if (!offset) return {};
    return EntryView(&gArena.units[offset + kHeaderUnits], gArena.Get32(offset));
}

void CodeTableReplace(KeyCode code, EntryView text) {
    // The text may be a view into the arena itself; copy it before the arena moves.
    const EntryString copy(text);
    const std::uint32_t offset = Reserve(code, static_cast<std::uint32_t>(copy.size()));
    if (!offset) return;  // an empty text into an empty slot
    std::memcpy(&gArena.units[offset + kHeaderUnits], copy.data(), copy.size() * sizeof(char16_t));
    gArena.Put32(offset, static_cast<std::uint32_t>(copy.size()));
}

void CodeTableAppend(KeyCode code, EntryView text) {
    if (text.empty()) return;
    // Short texts (a pair, as the stages append) are copied on the stack.
    char16_t local[8];
    EntryString heap;
    const char16_t* source = local;
    if (text.size() <= std::size(local)) {
        std::memcpy(local, text.data(), text.size() * sizeof(char16_t));
    } else {
        heap.assign(text);
        source = heap.data();
    }
    const std::uint32_t offset0 = gDirectory[static_cast<std::size_t>(code)];
    const std::uint32_t before = offset0 ? gArena.Get32(offset0) : 0;
    const std::uint64_t after = static_cast<std::uint64_t>(before) + text.size();
    if (after > 0x7FFFFFFFull) throw std::length_error("slot too long");
    const std::uint32_t offset = Reserve(code, static_cast<std::uint32_t>(after));
    std::memcpy(&gArena.units[offset + kHeaderUnits + before], source, text.size() * sizeof(char16_t));
    gArena.Put32(offset, static_cast<std::uint32_t>(after));
}

KeyCode CodeTableNextUsed(KeyCode from) {
    if (from < 0) from = 0;
    std::size_t word = static_cast<std::size_t>(from) / 64;
    constexpr std::size_t kWords = std::size(gUsed);
    if (word >= kWords) return kCodeTableSlots;
    std::uint64_t bits = gUsed[word] & (~std::uint64_t{0} << (static_cast<unsigned>(from) % 64));
    while (bits == 0) {
        if (++word == kWords) return kCodeTableSlots;
        bits = gUsed[word];
    }
    return static_cast<KeyCode>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

void CodeTableClear() {
    for (std::size_t word = 0; word < std::size(gUsed); ++word) {
        for (std::uint64_t bits = gUsed[word]; bits != 0; bits &= bits - 1) {
            gDirectory[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = 0;
        }
        gUsed[word] = 0;
    }
    gArena.size = 1;  // the arena keeps its room for the next run
}

std::size_t CodeTableMemoryBytes() { return sizeof(gDirectory) + sizeof(gUsed) + gArena.capacity * sizeof(char16_t); }

}  // namespace ombrix
