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
constexpr auto kMaxEntriesPerCharacter = static_cast<std::uint8_t>(kMostCodesPerCharacter);
static_assert(kMostCodesPerCharacter == 15, "a character's count of entries is kept in four bits");
// The working table's rows in a page of memory's worth (4 KiB), and its pages.
constexpr std::size_t kPageRows = 4096;
static_assert(kRows / kPageRows <= 32);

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

// Calls f(i, code, character, length) for each entry under first letters
// 1-26, in entry order, with its effective length: its letters, plus one when
// it is not the first entry of its code. The lengths are worked out without a
// branch that depends on the entries; the halves of a surrogate pair are put
// right by the stage afterwards.
template <typename F>
void ForEachLength(const TableState& t, const PrefixSet& prefixes, F f) {
    const EntryReader block = LoadedEntries(t);
    for (const auto [p, start, end] : PrefixRuns(t.IndexBlock, prefixes)) {
        const std::uint8_t* const letters = kLetterCounts.letters[p % 32 != 0];
        std::uint32_t last = 0xFFFF;
        for (std::uint32_t i = start; i < end; ++i) {
            const std::uint32_t low = block.Low(i);
            const auto length = static_cast<std::uint8_t>(letters[low] + (low == last));
            last = low;
            f(i, (p << 10) | low, static_cast<std::uint16_t>(block.Character(i)), length);
        }
    }
}

// An entry whose unit is half of a surrogate pair, met by the walk: a
// character outside the BMP is two of them under one code, one candidate
// whose entries share its length (the first's) and its mark.
struct Half {
    std::uint32_t entry, code;
    char16_t unit;
    std::uint8_t length;
    bool paired = false;
    std::uint32_t point = 0;  // when paired: the character's code point
};

// The characters outside the BMP: their count of codes and shortest length,
// by code point. Few tables hold any, so a sorted list does.
struct PairSummary {
    std::uint32_t point;
    std::uint8_t count, shortest;
};

// The shortest length of a character outside the BMP, which pass 1 met.
std::uint32_t ShortestOfPair(const std::vector<PairSummary>& pairs, std::uint32_t point) {
    const auto at = std::lower_bound(pairs.begin(), pairs.end(), point,
                                     [](const PairSummary& s, std::uint32_t p) { return s.point < p; });
    return at->shortest;
}

}  // namespace

// The working table, kept from one call to the next, all zero between them:
// a run in a fresh process pays only for the pages its characters touch, and
// a process that marks many small tables allocates and clears no 64 KiB each time.
namespace {
CharSlots gSlots;
}  // namespace

std::size_t MarkWorkingTableBytes() { return sizeof(CharSlots); }

namespace {

// Pass 1: each character's count of codes and shortest effective length,
// kept as 7 - length so that none met (0) reads as longer than any. The
// halves of surrogate pairs are set aside, rare as they are, so that the walk
// over the others stays as fast; the characters they make up are summed up in
// `pairs`, one a code point. False when a character stands under a 16th code.
bool CountCharacters(const TableState& t, std::uint8_t* rows, std::uint32_t& touched, const PrefixSet& measured,
                     std::vector<Half>& halves, std::vector<PairSummary>& pairs) {
    bool sixteenth = false;
    const auto count = [rows, &touched, &sixteenth](std::uint16_t character, std::uint8_t length) {
        touched |= std::uint32_t{1} << (character / kPageRows);
        std::uint8_t& row = rows[character];
        const std::uint8_t seen = CountOf(row);
        sixteenth |= seen == kMaxEntriesPerCharacter;
        const auto sevenLessShortest = static_cast<std::uint8_t>(std::max(row >> 4, 7 - length));
        row = static_cast<std::uint8_t>((sevenLessShortest << 4) | ((seen + 1) & 15));
    };
    ForEachLength(t, measured, [&](std::uint32_t i, std::uint32_t code, std::uint16_t character, std::uint8_t length) {
        if ((character & 0xF800) == 0xD800) {
            halves.push_back({i, code, static_cast<char16_t>(character), length});
            return;
        }
        count(character, length);
    });
    // A high half and the next entry, a low half of the same code, are one
    // character; a half alone is a unit like any other.
    for (std::size_t k = 0; k < halves.size(); ++k) {
        Half& h = halves[k];
        if (IsHighSurrogate(h.unit) && k + 1 < halves.size() && halves[k + 1].entry == h.entry + 1 &&
            halves[k + 1].code == h.code && IsLowSurrogate(halves[k + 1].unit)) {
            Half& l = halves[k + 1];
            h.point = l.point = CodePointOf(h.unit, l.unit);
            h.paired = l.paired = true;
            l.length = h.length;
            pairs.push_back({h.point, 1, h.length});
            ++k;
        } else {
            count(h.unit, h.length);
        }
    }
    if (pairs.empty()) return !sixteenth;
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
    return !sixteenth;
}

// Pass 2: an entry is marked when it is longer than its character's shortest.
// The marks of eight entries are gathered in a byte and stored together; the
// bits of entries outside the walk stay as they are. The further first
// letters (entries from Index[27 * 32] to `total`) are never marked.
void StoreMarks(TableState& t, const std::uint8_t* rows, const PrefixSet& measured, const std::vector<Half>& halves,
                const std::vector<PairSummary>& pairs, std::uint32_t total) {
    std::uint8_t* marks = t.MarkBlock.data();
    std::uint32_t gathered = 0, bits = 0;  // of the byte of the last entry seen
    std::uint32_t byte = 0xFFFFFFFF;
    const auto store = [marks](std::uint32_t at, std::uint32_t value, std::uint32_t which) {
        marks[at] = static_cast<std::uint8_t>((marks[at] & ~which) | (value & which));
    };
    ForEachLength(t, measured, [&](std::uint32_t i, std::uint32_t, std::uint16_t character, std::uint8_t length) {
        if (i / 8 != byte) {
            if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
            byte = i / 8, bits = 0, gathered = 0;
        }
        const std::uint32_t bit = 0x80u >> (i % 8);
        gathered |= bit;
        bits |= (length > 7u - (rows[character] >> 4)) ? bit : 0;
    });
    if (byte != 0xFFFFFFFF) store(byte, bits, gathered);
    // The halves of pairs take their character's mark, both alike.
    for (const Half& h : halves) {
        if (h.paired) SetEntryBit(t.MarkBlock, h.entry, h.length > ShortestOfPair(pairs, h.point));
    }
    for (std::uint32_t i = ReadIndexValue(t.IndexBlock, 27 * 32); i < total; ++i) SetEntryBit(t.MarkBlock, i, false);
}

}  // namespace

bool MarkShortestCodes() { return MarkShortestCodes(RunTable); }

bool MarkShortestCodes(TableState& t) {
    return GuardedStage([&t] {
        // The blocks must hold every entry the index names.
        if (t.IndexBlock.size() < static_cast<std::size_t>(kMinIndexSize)) return false;
        PrefixSet all;
        if (!FindPrefixes(t.IndexBlock, 0, 1024, all)) return false;
        // The further first letters (27-31) take no part in the comparison.
        const PrefixSet measured = PrefixesWithin(all, 1 * 32, 27 * 32);
        const std::uint32_t total = ReadIndexValue(t.IndexBlock, 1024);
        if (total > static_cast<std::uint32_t>(kMaxEntries) || t.EntryBlock.size() < 3ull * total ||
            t.HighBitsBlock.size() < (total + 3) / 4 || t.MarkBlock.size() < (total + 7) / 8) {
            return false;
        }

        std::uint8_t* rows = gSlots.Row;
        // The table is all zero again when the stage ends, however it ends:
        // the pages of it that the characters met are cleared, and no other
        // (a run in a fresh process touches no more of it than it uses).
        struct Cleared {
            std::uint8_t* rows;
            std::uint32_t touched = 0;  // bit k: a character of rows k * kPageRows on was met
            ~Cleared() {
                for (std::uint32_t k = 0; k < kRows / kPageRows; ++k) {
                    if ((touched >> k) & 1) std::fill_n(rows + k * kPageRows, kPageRows, std::uint8_t{0});
                }
            }
        } cleared{rows};

        std::vector<Half> halves;
        std::vector<PairSummary> pairs;
        if (!CountCharacters(t, rows, cleared.touched, measured, halves, pairs))
            return false;  // a character under a 16th code
        StoreMarks(t, rows, measured, halves, pairs, total);
        return true;
    });
}

}  // namespace ombrix
