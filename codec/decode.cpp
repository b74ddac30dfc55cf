// Decoding: the table file's entries into the code table, dropping a character
// that its key code already holds.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "codec/stages.h"

namespace ombrix {

namespace {

// True when the two units `high`, `low` stand as two candidates one after the
// other in `text` (pairs of character and flag digit).
bool HoldsSurrogatePair(EntryView text, char16_t high, char16_t low) {
    for (std::size_t k = 0; k + 2 < text.size(); k += 2) {
        if (text[k] == high && text[k + 2] == low) return true;
    }
    return false;
}

// Adds the entries order[k], order[k + 1], ... that share the first one's key
// code (a prefix's entries in key-code order, each code's in file order) to
// `text` as pairs of character and flag digit, leaving out a character that
// `before` or the pairs added already hold (the search runs over the whole
// string, flag digits included). A high surrogate followed by a low one is one
// character of two entries: it is left out only when both already stand
// together. A character left out goes into `repeats` when given. Returns the
// place in `order` after the code's entries.
template <typename Entries>
std::size_t Gather(const Entries& block, const std::uint32_t* order, std::size_t k, std::size_t end, EntryView before,
                   std::u16string& text, std::vector<std::uint32_t>* repeats) {
    const std::size_t from = text.size();
    const std::uint16_t low = block.Low(order[k]);
    for (; k < end && block.Low(order[k]) == low; ++k) {
        const std::uint32_t i = order[k];
        const char16_t character = block.Character(i);
        if (IsHighSurrogate(character) && k + 1 < end && block.Low(order[k + 1]) == low &&
            IsLowSurrogate(block.Character(order[k + 1]))) {
            const std::uint32_t j = order[k + 1];
            const char16_t second = block.Character(j);
            if (HoldsSurrogatePair(EntryView(text).substr(from), character, second) ||
                HoldsSurrogatePair(before, character, second)) {
                if (repeats) repeats->insert(repeats->end(), {i, j});
            } else {
                text.append({character, block.Flag(i) ? u'1' : u'0', second, block.Flag(j) ? u'1' : u'0'});
            }
            ++k;
            continue;
        }
        if (EntryView(text).substr(from).find(character) != EntryView::npos ||
            (!before.empty() && before.find(character) != EntryView::npos)) {
            if (repeats) repeats->push_back(i);
            continue;
        }
        text.push_back(character);
        text.push_back(block.Flag(i) ? u'1' : u'0');
    }
    return k;
}

// For each UTF-16 unit, the last group whose text holds it: a unit is in the
// group being gathered when its entry here is that group's number. Numbers
// only grow, so nothing is cleared between groups or tables; the table is
// cleared only when they wrap. It starts as zero pages, which cost nothing
// until a character touches them.
std::uint16_t gSeen[65536];
std::uint32_t gSeenNext = 1;  // the first number the next prefix may use

// The first group number for a prefix of `entries` entries (each at most a
// group of its own).
std::uint16_t SeenBase(std::uint32_t entries) {
    if (gSeenNext + entries > 0xFFFF) {
        std::fill(std::begin(gSeen), std::end(gSeen), std::uint16_t{0});
        gSeenNext = 1;
    }
    const auto base = static_cast<std::uint16_t>(gSeenNext - 1);
    gSeenNext += entries;
    return base;
}

// A slot's candidates read as the entries a table file holds for its code:
// each one's flag is its digit's low bit, as the encoder stores it.
struct SlotEntries {
    EntryView slot;
    std::uint16_t Low(std::uint32_t) const { return 0; }
    char16_t Character(std::uint32_t i) const { return slot[2 * i]; }
    bool Flag(std::uint32_t i) const { return ((slot[2 * i + 1] - u'0') & 1) != 0; }
};

}  // namespace

bool DecodesBack(EntryView slot) {
    return GuardedStage([slot] {
        const std::size_t count = slot.size() / 2;
        std::vector<std::uint32_t> order(count);
        std::u16string expected;
        for (std::uint32_t i = 0; i < count; ++i) {
            order[i] = i;
            expected += slot[2 * i];
            expected += ((slot[2 * i + 1] - u'0') & 1) != 0 ? u'1' : u'0';
        }
        std::u16string text;
        Gather(SlotEntries{slot}, order.data(), 0, count, {}, text, nullptr);
        return text == expected;
    });
}

bool DecodeTable() { return DecodeTable(RunTable, ImportTable ? ImportTable->size() / 3 : 0, nullptr); }

bool DecodeTable(std::size_t importItems, StageFacts* facts) { return DecodeTable(RunTable, importItems, facts); }

bool DecodeTable(const TableState& t, std::size_t importItems, StageFacts* facts) {
    std::vector<std::uint32_t>* const repeats = facts ? &facts->repeats : nullptr;
    if (repeats) repeats->clear();
    return GuardedStage([&t, importItems, repeats] {
        // The loader guarantees these; a caller that skipped it gets a refusal
        // instead of a read outside a block.
        if (t.IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return false;
        const std::uint32_t total = ReadIndexValue(t.IndexBlock, 1024);
        if (t.EntryBlock.size() < 3ull * total || t.HighBitsBlock.size() < (total + 3) / 4 ||
            t.FlagBlock.size() < (total + 7) / 8) {
            return false;
        }
        // Room for these entries and the import's, each its own slot at most.
        CodeTableReserve(total + importItems, 2 * (total + importItems));

        const EntryReader block = LoadedEntries(t);
        // Room for the largest prefix's entries: a pair each, and each group's
        // last ten bits and where its text ends.
        std::uint32_t largest = 0;
        bool beyond = false;  // an index value past the total
        PrefixSet prefixes;
        FindPrefixes(t.IndexBlock, 0, 1024, prefixes);
        for (const PrefixRun run : PrefixRuns(t.IndexBlock, prefixes)) {
            beyond |= run.end > total;
            largest = std::max(largest, run.end - run.start);
        }
        if (beyond) return false;
        // The buffers keep their room from one table to the next.
        static std::vector<char16_t> textRoom;
        static std::vector<std::uint16_t> lowsRoom;
        static std::vector<std::uint32_t> endsRoom;
        static std::u16string groupText;
        static std::vector<std::uint32_t> order;  // a prefix's entries, taken code by code
        if (textRoom.size() < 2 * std::size_t{largest} + 2) textRoom.resize(2 * std::size_t{largest} + 2);
        if (lowsRoom.size() < std::size_t{largest} + 1) lowsRoom.resize(std::size_t{largest} + 1);
        if (endsRoom.size() < std::size_t{largest} + 1) endsRoom.resize(std::size_t{largest} + 1);
        char16_t* const text = textRoom.data();
        std::uint16_t* const lows = lowsRoom.data();
        std::uint32_t* const ends = endsRoom.data();
        for (const auto [p, start, end] : PrefixRuns(t.IndexBlock, prefixes)) {
            // A prefix whose key codes rise: every group of entries is a new
            // slot. The groups are gathered without a branch that depends on
            // the data, and the run is filled in one step when it is empty.
            const std::uint16_t base = SeenBase(end - start);
            const std::size_t repeatsBefore = repeats ? repeats->size() : 0;
            std::uint32_t length = 0;
            std::uint32_t group = 0;  // groups so far
            std::int32_t last = -1;
            bool falling = false;
            bool surrogates = false;  // a prefix with any goes the way below
            for (std::uint32_t i = start; i < end; ++i) {
                const std::uint16_t low = block.Low(i);
                const char16_t character = block.Character(i);
                const bool fresh = low != last;
                falling |= low < last;
                surrogates |= (character & 0xF800) == 0xD800;
                last = low;
                group += fresh;
                lows[group - 1] = low;
                const auto id = static_cast<std::uint16_t>(base + group);
                const bool repeated = gSeen[character] == id;
                const char16_t digit = block.Flag(i) ? u'1' : u'0';
                text[length] = character;
                text[length + 1] = digit;
                // A pair that is kept marks its character and its digit as held.
                gSeen[digit] = repeated ? gSeen[digit] : id;
                gSeen[character] = id;
                length += repeated ? 0 : 2;
                ends[group - 1] = length;
                if (repeats && repeated) repeats->push_back(i);
            }
            if (!falling && !surrogates && CodeTableFillRun(p, lows, ends, group, text)) continue;
            if (repeats) repeats->resize(repeatsBefore);  // the walk below decides them again

            // Otherwise code by code: the prefix's entries in key-code order,
            // each code's in file order, so that a code met in several groups
            // is one run of candidates, as its slot ends up holding them (a
            // surrogate pair split between two groups is one character), and
            // each code appends to what its slot held before.
            order.resize(end - start);
            for (std::uint32_t i = start; i < end; ++i) order[i - start] = i;
            if (falling) {
                std::stable_sort(order.begin(), order.end(),
                                 [&block](std::uint32_t a, std::uint32_t b) { return block.Low(a) < block.Low(b); });
            }
            const auto prefixCode = static_cast<KeyCode>(p << 10);
            for (std::size_t k = 0; k < order.size();) {
                const KeyCode code = prefixCode | block.Low(order[k]);
                groupText.clear();
                k = Gather(block, order.data(), k, order.size(), CodeTableSlot(code), groupText, repeats);
                CodeTableAppend(code, groupText);
            }
            // The report reads the repeats in file order.
            if (repeats && falling)
                std::sort(repeats->begin() + static_cast<std::ptrdiff_t>(repeatsBefore), repeats->end());
        }
        return true;
    });
}

}  // namespace ombrix
