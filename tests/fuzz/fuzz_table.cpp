// Arbitrary bytes as a table file, through the pipeline without the import, all
// in memory. Whatever loads must come through without a fault; what the save
// gives must load again and give the same bytes when saved again (the table a
// patch writes is one this tool, and so the input method, reads back
// unchanged); and every code must hold exactly the candidates that the
// repeated-character rule leaves, worked out here on its own, so that no entry
// is dropped or added on the way.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/pipeline.h"

namespace {

using namespace ombrix;

struct Candidate {
    KeyCode code;
    std::uint32_t order;  // in the file
    char16_t character;
    char16_t digit;
};

// The entries of the blocks in memory, in file order.
void Entries(std::vector<Candidate>& out) {
    out.clear();
    const EntryReader reader = LoadedEntries();
    for (std::uint32_t p = 0; p < 1024; ++p) {
        const std::uint32_t start = p < 4 ? 0 : ReadIndexValue(IndexBlock, p), end = ReadIndexValue(IndexBlock, p + 1);
        for (std::uint32_t n = start; n < end; ++n) {
            out.push_back({static_cast<KeyCode>((p << 10) | reader.Low(n)), n, reader.Character(n),
                           reader.Flag(n) ? u'1' : u'0'});
        }
    }
}

bool High(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool Low(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// True when `held` (characters and flag digits) holds the two units as two
// candidates one after the other.
bool HoldsPair(const std::u16string& held, char16_t high, char16_t low) {
    for (std::size_t k = 0; k + 2 < held.size(); k += 2) {
        if (held[k] == high && held[k + 2] == low) return true;
    }
    return false;
}

// The rule, plainly: under each code, in file order, a character that the
// code's string (characters and flag digits) already holds is left out; a
// high surrogate and the low one after it are one character, left out only
// when the string holds the two together.
void Model(std::vector<Candidate>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Candidate& a, const Candidate& b) { return a.code < b.code; });
    std::vector<Candidate> kept;
    std::u16string held;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].code != entries[i - 1].code) held.clear();
        if (High(entries[i].character) && i + 1 < entries.size() && entries[i + 1].code == entries[i].code &&
            Low(entries[i + 1].character)) {
            if (!HoldsPair(held, entries[i].character, entries[i + 1].character)) {
                for (const std::size_t k : {i, i + 1}) {
                    held += entries[k].character;
                    held += entries[k].digit;
                    kept.push_back(entries[k]);
                }
            }
            ++i;
            continue;
        }
        if (held.find(entries[i].character) != std::u16string::npos) continue;
        held += entries[i].character;
        held += entries[i].digit;
        kept.push_back(entries[i]);
    }
    entries.swap(kept);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Pipeline pipeline(RunTable);
    static std::vector<std::uint8_t> file, saved, again;
    static std::vector<Candidate> expected, got;
    file.assign(data, data + size);
    const bool leaveOut = size % 2 == 1;
    if (!pipeline.Load(file)) return 0;
    Entries(expected);
    Model(expected);
    if (!pipeline.Repair({false, leaveOut}, nullptr)) return 0;
    if (!pipeline.Save(leaveOut)) std::abort();  // encoded blocks always make a file
    saved = pipeline.Saved();
    if (!LoadTableFromBytes(saved)) std::abort();  // what was written must load again
    if (!SaveTableToBytes(false, again) || again != saved) std::abort();
    Entries(got);
    if (got.size() != expected.size()) std::abort();
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].code != expected[i].code || got[i].character != expected[i].character ||
            got[i].digit != expected[i].digit) {
            std::abort();
        }
    }
    return 0;
}
