// The code table: one candidate string per key code. How it keeps its slots is
// its own source's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "codec/key_code.h"
#include "text/utf.h"

namespace ombrix {

// Pairs of (candidate character, flag digit "0"-"3") in candidate order.
using EntryString = std::u16string;
using EntryView = std::u16string_view;

// The entries of the candidate that starts at unit `at` of a slot: 2 for a
// character outside the BMP (a high and a low surrogate, each with its flag
// digit), 1 for any other; the next candidate starts 2 units per entry on.
inline std::size_t CandidateEntries(EntryView slot, std::size_t at) {
    return IsHighSurrogate(slot[at]) && at + 3 < slot.size() && IsLowSurrogate(slot[at + 2]) ? 2 : 1;
}

// Read a slot. The view stays valid until the next change to any slot.
EntryView CodeTableSlot(KeyCode code);
// Replace a slot's string.
void CodeTableReplace(KeyCode code, EntryView text);
// Append to a slot's string. A slot holds at most 65,535 units, more pairs
// than a table can hold; a change that would make it longer throws
// std::length_error and leaves the slot as it was. `text` may be a view of a
// slot, this one included.
void CodeTableAppend(KeyCode code, EntryView text);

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
// Entries in all slots together: each slot's whole pairs, added up.
std::uint64_t CodeTableEntries();
// Bytes the code table holds at the moment (slot directory and text storage).
std::size_t CodeTableMemoryBytes();

// A call back for the walk: a plain function with a context pointer, so the
// walk needs no template and the layout stays in the source.
using SlotVisit = bool (*)(void* context, KeyCode code, EntryView text);
// Calls visit(context, code, text) for every slot ever written since the last
// clear, in key-code order, until it returns false; false when it did. Nothing
// may change the code table meanwhile.
bool CodeTableWalk(SlotVisit visit, void* context);

// The same walk with any callable.
template <typename Visit>
bool CodeTableForEach(Visit&& visit) {
    using Callable = std::remove_reference_t<Visit>;
    return CodeTableWalk(
        [](void* context, KeyCode code, EntryView text) { return (*static_cast<Callable*>(context))(code, text); },
        const_cast<void*>(static_cast<const void*>(&visit)));
}

}  // namespace ombrix
