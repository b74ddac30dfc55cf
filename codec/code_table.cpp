// The code table: the candidate strings of the key codes that hold any, kept
// per two-letter prefix.
//
// Each of the 1,024 prefixes has a run of (last ten bits of the key code,
// offset) pairs sorted by key code, and a 1,024-bit map tells which runs hold
// any. A slot's text lives in one arena of UTF-16 units: at its offset stand a
// 4-unit header (length and capacity, 32 bits each) and then the text. A slot
// that outgrows its capacity moves to the end of the arena; the old space is
// not reused, since slots only grow and hold a few pairs each. Nothing here
// grows with the 1,048,576 possible key codes: a table of 30,000 entries costs
// its runs (8 bytes a slot) and its text, and clearing touches only the runs
// that the last table filled.
#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include "codec/table.h"

namespace ombrix {
namespace {

constexpr std::uint32_t kHeaderUnits = 4;
constexpr std::uint32_t kMinCapacity = 6;
constexpr std::uint64_t kMaxArenaUnits = 0xFFFFFFF0ull;
constexpr std::size_t kPrefixes = 1024;

struct SlotRef {
    std::uint16_t low;     // the key code's last ten bits
    std::uint32_t offset;  // into the arena
};
std::vector<SlotRef> gRuns[kPrefixes];
std::uint64_t gFilled[kPrefixes / 64];  // runs that hold a slot

std::vector<SlotRef>& RunOf(KeyCode code) { return gRuns[static_cast<std::size_t>(code) >> 10]; }
std::uint16_t LowOf(KeyCode code) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(code) & 1023); }

// The slot of `code`, or nothing when it was never written.
SlotRef* Find(KeyCode code) {
    std::vector<SlotRef>& run = RunOf(code);
    const std::uint16_t low = LowOf(code);
    // The decoder writes in key-code order: the slot is most often the last.
    if (!run.empty() && run.back().low == low) return &run.back();
    const auto it =
        std::lower_bound(run.begin(), run.end(), low, [](const SlotRef& s, std::uint16_t l) { return s.low < l; });
    return it != run.end() && it->low == low ? &*it : nullptr;
}

// Adds the slot of `code`, which must not exist yet, with the given offset.
void Insert(KeyCode code, std::uint32_t offset) {
    std::vector<SlotRef>& run = RunOf(code);
    const std::uint16_t low = LowOf(code);
    if (run.empty() || run.back().low < low) {
        run.push_back({low, offset});
    } else {
        const auto it =
            std::lower_bound(run.begin(), run.end(), low, [](const SlotRef& s, std::uint16_t l) { return s.low < l; });
        run.insert(it, {low, offset});
    }
    const std::size_t prefix = static_cast<std::size_t>(code) >> 10;
    gFilled[prefix / 64] |= std::uint64_t{1} << (prefix % 64);
}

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
    SlotRef* slot = Find(code);
    const std::uint32_t offset = slot ? slot->offset : 0;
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
    }
    if (slot) {
        slot->offset = fresh;
    } else {
        Insert(code, fresh);
    }
    return fresh;
}

}  // namespace

EntryView CodeTableSlot(KeyCode code) {
    const SlotRef* slot = Find(code);
    const std::uint32_t offset = slot ? slot->offset : 0;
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
    const SlotRef* slot = Find(code);
    const std::uint32_t before = slot && slot->offset ? gArena.Get32(slot->offset) : 0;
    const std::uint64_t after = static_cast<std::uint64_t>(before) + text.size();
    if (after > 0x7FFFFFFFull) throw std::length_error("slot too long");
    const std::uint32_t offset = Reserve(code, static_cast<std::uint32_t>(after));
    std::memcpy(&gArena.units[offset + kHeaderUnits + before], source, text.size() * sizeof(char16_t));
    gArena.Put32(offset, static_cast<std::uint32_t>(after));
}

KeyCode CodeTableNextUsed(KeyCode from) {
    if (from < 0) from = 0;
    if (from >= kCodeTableSlots) return kCodeTableSlots;
    std::size_t prefix = static_cast<std::size_t>(from) >> 10;
    const std::vector<SlotRef>& first = gRuns[prefix];
    const std::uint16_t low = LowOf(from);
    const auto it =
        std::lower_bound(first.begin(), first.end(), low, [](const SlotRef& s, std::uint16_t l) { return s.low < l; });
    if (it != first.end()) return static_cast<KeyCode>((prefix << 10) | it->low);
    // The next run that holds a slot, by the map of filled runs.
    ++prefix;
    std::size_t word = prefix / 64;
    if (word >= std::size(gFilled)) return kCodeTableSlots;
    std::uint64_t bits = gFilled[word] & (prefix % 64 ? ~std::uint64_t{0} << (prefix % 64) : ~std::uint64_t{0});
    while (bits == 0) {
        if (++word == std::size(gFilled)) return kCodeTableSlots;
        bits = gFilled[word];
    }
    prefix = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    return static_cast<KeyCode>((prefix << 10) | gRuns[prefix].front().low);
}

void CodeTableClear() {
    for (std::size_t word = 0; word < std::size(gFilled); ++word) {
        for (std::uint64_t bits = gFilled[word]; bits != 0; bits &= bits - 1) {
            gRuns[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))].clear();  // keeps its room
        }
        gFilled[word] = 0;
    }
    gArena.size = 1;  // the arena keeps its room for the next run
}

std::size_t CodeTableMemoryBytes() {
    std::size_t bytes = sizeof(gRuns) + sizeof(gFilled) + gArena.capacity * sizeof(char16_t);
    for (const auto& run : gRuns) bytes += run.capacity() * sizeof(SlotRef);
    return bytes;
}

}  // namespace ombrix
