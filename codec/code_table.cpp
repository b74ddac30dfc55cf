// The code table: the candidate strings of the key codes that hold any, kept
// per two-letter prefix.
//
// Each of the 1,024 prefixes has a run of slot records sorted by key code: the
// key code's last ten bits and where the slot's text is, how long and how much
// room it has. All runs live in one pool of records, and a 1,024-bit map tells
// which runs hold any. A run that outgrows its room moves to the end of the
// pool with twice the room. The texts live in one arena of UTF-16 units. A
// slot written in one step has just the room of its text; a slot that outgrows
// its room moves to the end of the arena with a power of two. Old space in
// either is not reused before the next clear, since runs and slots only grow.
// Nothing here grows with the 1,048,576 possible key codes: a table of 30,000
// entries costs its runs (8 bytes a slot) and its text, and clearing touches
// only the runs that the last table filled.
//
// A table is decoded in key-code order, so the common write is a new slot at
// the end of the last run, whose text goes at the end of the arena: both are
// found without a search and grow in place.
#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "codec/code_table.h"

namespace ombrix {
namespace {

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
constexpr std::size_t kPrefixes = 1024;
// The longest text a slot holds, in UTF-16 units (a character and its flag
// digit each): room for more candidates than a table can have under one code.
constexpr std::uint32_t kMaxSlotUnits = 65535;
constexpr std::uint64_t kMaxArenaUnits = 0xFFFFFFF0ull;

// Storage that keeps its room across clears and grows by doubling, without
// zeroing what it hands out.
template <typename T>
struct Pool {
    std::unique_ptr<T[]> items;
    std::uint64_t size = 0;
    std::uint64_t capacity = 0;

    // Makes room for `more` items at the end and returns where they start.
    std::uint32_t Grow(std::uint64_t more, std::uint64_t limit) {
        const std::uint64_t needed = size + more;
        if (needed > limit) throw std::length_error("code table full");
        if (needed > capacity) Resize(std::max(needed, capacity ? capacity * 2 : 4096), limit);
        const auto at = static_cast<std::uint32_t>(size);
        size = needed;
        return at;
    }
    void Resize(std::uint64_t fresh, std::uint64_t limit) {
        fresh = std::min(fresh, limit);
        if (fresh <= capacity) return;
        auto bigger = std::make_unique_for_overwrite<T[]>(fresh);
        if (items) std::memcpy(bigger.get(), items.get(), size * sizeof(T));
        items = std::move(bigger);
        capacity = fresh;
    }
};

Run gRuns[kPrefixes];
std::uint64_t gFilled[kPrefixes / 64];  // runs that hold a slot
Pool<SlotRef> gPool;
// Unit 0 is never a slot's offset, so that 0 can mean "empty".
Pool<char16_t> gArena{nullptr, 1, 0};
constexpr std::uint64_t kMaxPoolSlots = kCodeTableSlots;
// Entries (whole pairs) in all slots together, kept as slots change so that
// the encoder can size its blocks without a walk.
std::uint64_t gEntries = 0;

std::uint16_t LowOf(KeyCode code) { return static_cast<std::uint16_t>(static_cast<std::uint32_t>(code) & 1023); }
std::size_t PrefixOf(KeyCode code) { return static_cast<std::size_t>(code) >> 10; }

std::uint32_t RoomOf(const SlotRef& slot) { return slot.roomLog ? std::uint32_t{1} << slot.roomLog : slot.length; }

// Where `code` stands or would stand in its run.
std::uint32_t PositionOf(const Run& run, std::uint16_t low) {
    if (run.size == 0) return 0;
    const SlotRef* begin = gPool.items.get() + run.start;
    if (begin[run.size - 1].low < low) return run.size;  // after the last: the decoder's case
    if (begin[run.size - 1].low == low) return run.size - 1;
    // A lower bound whose steps do not branch on the data.
    const SlotRef* base = begin;
    for (std::uint32_t n = run.size; n > 1;) {
        const std::uint32_t half = n / 2;
        base += half * static_cast<std::uint32_t>(base[half - 1].low < low);
        n -= half;
    }
    return static_cast<std::uint32_t>(base - begin) + (base->low < low);
}

// The last slot found or added, by its place in the pool: a caller that reads
// a slot and then changes it (as the import does) finds it without a second
// search. Anything that moves slots in the pool forgets it.
constexpr std::int64_t kNoCode = -1;
std::int64_t gMemoCode = kNoCode;
std::uint32_t gMemoAt = 0;

void Remember(KeyCode code, std::uint32_t at) {
    gMemoCode = code;
    gMemoAt = at;
}

// The slot of `code`, or nothing when it was never written.
SlotRef* Find(KeyCode code) {
    if (gMemoCode == code) return &gPool.items[gMemoAt];
    const Run& run = gRuns[PrefixOf(code)];
    const std::uint16_t low = LowOf(code);
    const std::uint32_t at = PositionOf(run, low);
    if (at < run.size && gPool.items[run.start + at].low == low) {
        Remember(code, run.start + at);
        return &gPool.items[run.start + at];
    }
    return nullptr;
}

// The slot of `code`, added with offset 0 when it was never written.
SlotRef& FindOrAdd(KeyCode code) {
    if (gMemoCode == code) return gPool.items[gMemoAt];
    const std::size_t prefix = PrefixOf(code);
    Run& run = gRuns[prefix];
    const std::uint16_t low = LowOf(code);
    const std::uint32_t at = PositionOf(run, low);
    if (at < run.size && gPool.items[run.start + at].low == low) {
        Remember(code, run.start + at);
        return gPool.items[run.start + at];
    }

    if (run.size == run.room) {
        const std::uint32_t room = std::max<std::uint32_t>(4, run.room * 2);
        if (run.room != 0 && run.start + run.room == gPool.size) {
            gPool.Grow(room - run.room, kMaxPoolSlots);  // the last run grows in place
        } else {
            const std::uint32_t start = gPool.Grow(room, kMaxPoolSlots);
            if (run.size) std::memcpy(&gPool.items[start], &gPool.items[run.start], run.size * sizeof(SlotRef));
            run.start = start;
        }
        run.room = room;
    }
    SlotRef* begin = &gPool.items[run.start];
    if (at < run.size) std::memmove(begin + at + 1, begin + at, (run.size - at) * sizeof(SlotRef));
    begin[at] = SlotRef{0, low, 0, 0};
    ++run.size;
    gFilled[prefix / 64] |= std::uint64_t{1} << (prefix % 64);
    // The slots after it, and the run itself when it moved, stand elsewhere now.
    Remember(code, run.start + at);
    return begin[at];
}

// Makes room for `needed` units (at most kMaxSlotUnits) in `slot` and returns
// its offset.
std::uint32_t Reserve(SlotRef& slot, std::uint32_t needed) {
    const std::uint32_t offset = slot.offset;
    const std::uint32_t room = offset ? RoomOf(slot) : 0;
    if (needed <= room) return offset;

    // Text written in key-code order is seldom added to later: it has just the
    // room it needs, and a power of two, at least twice that, when it grows.
    const std::uint32_t newRoom = std::bit_ceil(std::max({needed, room * 2, 2u}));
    const auto roomLog = static_cast<std::uint16_t>(std::countr_zero(newRoom));
    if (offset != 0 && offset + room == gArena.size) {
        // The slot is the last one in the arena: it grows in place.
        gArena.Grow(newRoom - room, kMaxArenaUnits);
        slot.roomLog = roomLog & 63;
        return offset;
    }
    const std::uint32_t fresh = gArena.Grow(newRoom, kMaxArenaUnits);
    if (offset && slot.length) std::memcpy(&gArena.items[fresh], &gArena.items[offset], slot.length * sizeof(char16_t));
    slot.offset = fresh;
    slot.roomLog = roomLog & 63;
    return fresh;
}

EntryView TextOf(const SlotRef& slot) {
    if (!slot.offset) return {};
    return EntryView(&gArena.items[slot.offset], slot.length);
}

}  // namespace

EntryView CodeTableSlot(KeyCode code) {
    const SlotRef* slot = Find(code);
    return slot ? TextOf(*slot) : EntryView{};
}

void CodeTableReplace(KeyCode code, EntryView text) {
    // The text may be a view into the arena itself; copy it before the arena moves.
    const EntryString copy(text);
    if (copy.size() > kMaxSlotUnits) throw std::length_error("slot too long");
    SlotRef* slot = copy.empty() ? Find(code) : &FindOrAdd(code);
    if (!slot) return;  // an empty text into an empty slot
    const std::uint32_t before = slot->length;
    const std::uint32_t offset = Reserve(*slot, static_cast<std::uint32_t>(copy.size()));
    if (!copy.empty()) std::memcpy(&gArena.items[offset], copy.data(), copy.size() * sizeof(char16_t));
    gEntries = gEntries - before / 2 + copy.size() / 2;
    // A slot whose room is its length loses the room a shorter text leaves.
    slot->length = static_cast<std::uint16_t>(copy.size());
}

void CodeTableAppend(KeyCode code, EntryView text) {
    if (text.empty()) return;
    // A text that is a view into the arena is copied before the arena can move.
    EntryString copy;
    const char16_t* source = text.data();
    const std::less<const char16_t*> below;
    if (gArena.items && !below(source, gArena.items.get()) && below(source, gArena.items.get() + gArena.capacity)) {
        copy.assign(text);
        source = copy.data();
    }
    SlotRef& slot = FindOrAdd(code);
    const std::uint32_t before = slot.offset ? slot.length : 0;
    const std::uint64_t after = static_cast<std::uint64_t>(before) + text.size();
    if (after > kMaxSlotUnits) throw std::length_error("slot too long");
    const std::uint32_t offset = Reserve(slot, static_cast<std::uint32_t>(after));
    std::memcpy(&gArena.items[offset + before], source, text.size() * sizeof(char16_t));
    slot.length = static_cast<std::uint16_t>(after);
    gEntries += after / 2 - before / 2;
}

bool CodeTableWalk(SlotVisit visit, void* context) {
    const SlotRef* const pool = gPool.items.get();
    const char16_t* const arena = gArena.items.get();
    for (std::size_t word = 0; word < kPrefixes / 64; ++word) {
        for (std::uint64_t bits = gFilled[word]; bits != 0; bits &= bits - 1) {
            const std::size_t prefix = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const Run& run = gRuns[prefix];
            const SlotRef* slot = pool + run.start;
            for (const SlotRef* end = slot + run.size; slot != end; ++slot) {
                const auto code = static_cast<KeyCode>((prefix << 10) | slot->low);
                const EntryView text = slot->offset ? EntryView(arena + slot->offset, slot->length) : EntryView{};
                if (!visit(context, code, text)) return false;
            }
        }
    }
    return true;
}

bool CodeTableFillRun(std::uint32_t prefix, const std::uint16_t* lows, const std::uint32_t* ends, std::size_t count,
                      const char16_t* text) {
    Run& run = gRuns[prefix];
    if (run.size != 0) return false;
    if (count == 0) return true;
    std::uint32_t from = 0;
    for (std::size_t k = 0; k < count; from = ends[k++]) {
        if (ends[k] - from > kMaxSlotUnits) throw std::length_error("slot too long");
    }
    // Room for a few more, so that the import's new codes seldom move the run.
    const auto room = static_cast<std::uint32_t>(count + count / 8 + 2);
    const std::uint32_t start = gPool.Grow(room, kMaxPoolSlots);
    std::uint32_t offset = gArena.Grow(ends[count - 1], kMaxArenaUnits);
    std::copy_n(text, ends[count - 1], &gArena.items[offset]);
    SlotRef* slots = &gPool.items[start];
    from = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t length = ends[k] - from;
        slots[k] = SlotRef{length ? offset : 0, lows[k], 0, static_cast<std::uint16_t>(length)};
        gEntries += length / 2;
        offset += length;
        from = ends[k];
    }
    run = Run{start, static_cast<std::uint32_t>(count), room};
    gFilled[prefix / 64] |= std::uint64_t{1} << (prefix % 64);
    return true;
}

void CodeTableReserve(std::size_t slots, std::size_t units) {
    // Runs filled in one step take an eighth more, and runs that outgrow
    // their room move.
    gPool.Resize(gPool.size + slots + slots / 4 + 4 * kPrefixes, kMaxPoolSlots);
    gArena.Resize(gArena.size + units, kMaxArenaUnits);
}

void CodeTableClear() {
    for (std::size_t word = 0; word < std::size(gFilled); ++word) {
        for (std::uint64_t bits = gFilled[word]; bits != 0; bits &= bits - 1) {
            gRuns[word * 64 + static_cast<std::size_t>(std::countr_zero(bits))] = Run{};
        }
        gFilled[word] = 0;
    }
    gPool.size = 0;  // both keep their room for the next run
    gMemoCode = kNoCode;
    gEntries = 0;
    gArena.size = 1;
}

std::uint64_t CodeTableEntries() { return gEntries; }

std::size_t CodeTableMemoryBytes() {
    return sizeof(gRuns) + sizeof(gFilled) + gPool.capacity * sizeof(SlotRef) + gArena.capacity * sizeof(char16_t);
}

}  // namespace ombrix
