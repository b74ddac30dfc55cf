// Longer-code marks: an entry under first letters a-z is marked when its
// character has another entry there with a smaller effective length (letters,
// plus one for a candidate that is not the first under its code). Entries under
// the five further first letters are never marked. A character outside the BMP
// is two entries under one code, a surrogate pair: it is one candidate, both
// entries share its length and its mark.
#include <algorithm>
#include <vector>

#include "codec/stages.h"
#include "text/utf.h"

namespace ombrix {

namespace {

constexpr std::size_t kRows = 65536;
constexpr std::uint8_t kMaxEntriesPerCharacter = 15;

// The working table: one byte for every UTF-16 code unit, holding how many of
// its entries were met (bits 0-3) and 7 minus the smallest effective length
// among them (bits 4-6, 0 while none was). A character's entries are marked when they are
// longer than that character's shortest, so the per-character list of entry
// numbers is not needed: a second walk over the entries finds them again and
// works their lengths out anew.
struct CharSlots {
    std::uint8_t Row[kRows];
};

constexpr std::uint8_t CountOf(std::uint8_t row) { return row & 15; }

// The letters of a key code under first letters 1-26, by whether it has a
// second letter and by its last ten bits: a code with a third or a fourth
// letter has three or four (an empty third letter before a fourth counts).
struct LetterCounts {
    std::uint8_t letters[2][1024];
};
constexpr LetterCounts MakeLetterCounts() {
    LetterCounts t{};
    for (int second = 0; second < 2; ++second) {
        for (int low = 0; low < 1024; ++low) {
            const bool third = (low >> 5) != 0, fourth = (low & 31) != 0;
            t.letters[second][low] = static_cast<std::uint8_t>(fourth ? 4 : third ? 3 : 1 + second);
        }
    }
    return t;
}
constexpr LetterCounts kLetterCounts = MakeLetterCounts();

// Calls f(i, pair, character, length) for each candidate under first letters
// 1-26, in entry order, with its effective length: its letters, plus one when
// it is not the first candidate of its code. A candidate is one entry (pair
// false, character its unit) or a surrogate pair, entries i and i + 1 of one
// code (pair true, character its code point). A half without its other half
// is a candidate of its own, by its unit.
template <typename F>
void ForEachLength(const PrefixSet& prefixes, F f) {
    const EntryReader block = LoadedEntries();
    ForEachPrefix(IndexBlock, prefixes, [&](std::uint32_t p, std::uint32_t start, std::uint32_t end) {
        const std::uint8_t* const letters = kLetterCounts.letters[p % 32 != 0];
        std::uint32_t last = 0xFFFF;
        for (std::uint32_t i = start; i < end; ++i) {
            const std::uint32_t low = block.Low(i);
            const auto length = static_cast<std::uint8_t>(letters[low] + (low == last));
            last = low;
            const char16_t c = block.Character(i);
            if (IsHighSurrogate(c) && i + 1 < end && block.Low(i + 1) == low &&
                IsLowSurrogate(block.Character(i + 1))) {
                const std::uint32_t point =
                    0x10000 + ((std::uint32_t{c} - 0xD800) << 10) + (std::uint32_t{block.Character(i + 1)} - 0xDC00);
                f(i, true, point, length);
                ++i;
                continue;
            }
            f(i, false, std::uint32_t{c}, length);
        }
    });
}

// The characters outside the BMP: their count of codes and shortest length,
// by code point. Few tables hold any, so a sorted list does.
struct PairSummary {
    std::uint32_t point;
    std::uint8_t count, shortest;
};

}  // namespace

// The working table, kept from one call to the next, all zero between them:
// a run in a fresh process pays only for the pages its characters touch, and
// a process that marks many small tables allocates and clears no 64 KiB each time.
namespace {
CharSlots gSlots;
}  // namespace

std::size_t MarkWorkingTableBytes() { return sizeof(CharSlots); }

bool MarkShortestCodes() {
    return GuardedStage([] {
        // The blocks must hold every entry the index names.
        if (IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return false;
        PrefixSet all;
        if (!FindPrefixes(IndexBlock, 0, 1024, all)) return false;
        // The further first letters (27-31) take no part in the comparison.
        const PrefixSet measured = PrefixesWithin(all, 1 * 32, 27 * 32);
        const std::uint32_t total = ReadIndexValue(IndexBlock, 1024);
        if (total > static_cast<std::uint32_t>(kMaxEntries) || EntryBlock.size() < 3ull * total ||
            HighBitsBlock.size() < (total + 3) / 4 || MarkBlock.size() < (total + 7) / 8) {
            return false;
        }

        std::uint8_t* rows = gSlots.Row;
        // The table is all zero again when the stage ends, however it ends:
        // a small table's rows one by one, a large one's at once.
        struct Cleared {
            std::uint8_t* rows;
            std::uint32_t total;
            const PrefixSet& prefixes;
            ~Cleared() {
                if (total > kRows / 16) {
                    std::fill(rows, rows + kRows, std::uint8_t{0});
                } else {
                    ForEachLength(prefixes, [this](std::uint32_t, bool pair, std::uint32_t character, std::uint8_t) {
                        if (!pair) rows[character] = 0;
                    });
                }
            }
        } cleared{rows, total, measured};

        // Pass 1: each character's count of codes and shortest effective
        // length, kept as 7 - length so that none met (0) reads as longer
        // than any. A pair's character is gathered apart, by its code point.
        bool sixteenth = false;
        std::vector<PairSummary> pairs;
        ForEachLength(measured, [rows, &sixteenth, &pairs](std::uint32_t, bool pair, std::uint32_t character,
                                                           std::uint8_t length) {
            if (pair) {
                pairs.push_back({character, 1, length});
                return;
            }
            std::uint8_t& row = rows[character];
            const std::uint8_t count = CountOf(row);
            sixteenth |= count == kMaxEntriesPerCharacter;
            const auto sevenLessShortest = static_cast<std::uint8_t>(std::max(row >> 4, 7 - length));
            row = static_cast<std::uint8_t>((sevenLessShortest << 4) | ((count + 1) & 15));
        });
        if (!pairs.empty()) {
            std::sort(pairs.begin(), pairs.end(), [](const PairSummary& a, const PairSummary& b) {
                return a.point < b.point || (a.point == b.point && a.shortest < b.shortest);
            });
            // One summary a code point: the first of its run has the shortest length.
            std::size_t kept = 0;
            for (std::size_t k = 0; k < pairs.size(); ++k) {
                if (kept > 0 && pairs[kept - 1].point == pairs[k].point) {
                    sixteenth |= pairs[kept - 1].count == kMaxEntriesPerCharacter;
                    ++pairs[kept - 1].count;
                } else {
                    pairs[kept++] = pairs[k];
                }
            }
            pairs.resize(kept);
        }
        if (sixteenth) return false;  // a character under a 16th code
        const auto shortestOf = [&pairs, rows](bool pair, std::uint32_t character) -> std::uint32_t {
            if (!pair) return 7u - (rows[character] >> 4);
            const auto at = std::lower_bound(pairs.begin(), pairs.end(), character,
                                             [](const PairSummary& s, std::uint32_t point) { return s.point < point; });
            return at->shortest;
        };

        // Pass 2: an entry is marked when it is longer than its character's
        // shortest. The marks of eight entries are gathered in a byte and
        // stored together; the bits of entries outside the walk stay as they
        // are. The further first letters are never marked.
        std::uint8_t* marks = MarkBlock.data();
        std::uint32_t gathered = 0, bits = 0;  // of the byte of the last entry seen
        std::uint32_t byte = 0xFFFFFFFF;
        const auto store = [marks](std::uint32_t at, std::uint32_t value, std::uint32_t which) {
            marks[at] = static_cast<std::uint8_t>((marks[at] & ~which) | (value & which));
        };
        const auto put = [&](std::uint32_t i, bool marked) {
            if (i / 8 != byte) {
                if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
                byte = i / 8, bits = 0, gathered = 0;
            }
            const std::uint32_t bit = 0x80u >> (i % 8);
            gathered |= bit;
            bits |= marked ? bit : 0;
        };
        ForEachLength(measured, [&](std::uint32_t i, bool pair, std::uint32_t character, std::uint8_t length) {
            const bool marked = length > shortestOf(pair, character);
            put(i, marked);
            if (pair) put(i + 1, marked);
        });
        if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
        for (std::uint32_t i = ReadIndexValue(IndexBlock, 27 * 32); i < total; ++i) SetEntryBit(MarkBlock, i, false);
        return true;
    });
}

}  // namespace ombrix
