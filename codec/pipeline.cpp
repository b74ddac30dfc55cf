// The pipeline: the stages in their order, and the report of what they decided.
#include "codec/pipeline.h"

#include <algorithm>
#include <map>
#include <optional>

#include "text/utf.h"

namespace ombrix {

namespace {

// Calls visit(n, code) for every entry of blocks read by `reader` under
// `index`, in file order.
template <typename Visit>
void ForEachEntry(const std::vector<std::uint8_t>& index, const EntryReader& reader, Visit visit) {
    PrefixSet prefixes;
    FindPrefixes(index, 0, 1024, prefixes);
    for (const PrefixRun run : PrefixRuns(index, prefixes)) {
        for (std::uint32_t n = run.start; n < run.end; ++n) {
            visit(n, static_cast<KeyCode>((run.prefix << 10) | reader.Low(n)));
        }
    }
}

}  // namespace

bool Pipeline::Load(const std::vector<std::uint8_t>& file) { return LoadTableFromBytes(file, *table_); }

void Pipeline::BeginRepair(PatchReport* report) {
    facts_.repeats.clear();
    facts_.carriedOver = 0;
    facts_.importedCharacters.clear();
    additions_ = AdditionsOutcome{};
    swapped_ = false;
    if (report) *report = PatchReport{};
}

void Pipeline::SwapLoadedBlocks() {
    swapped_ = !swapped_;
    loadedIndex_.swap(table_->IndexBlock);
    loadedEntries_.swap(table_->EntryBlock);
    loadedHighBits_.swap(table_->HighBitsBlock);
    loadedMarks_.swap(table_->MarkBlock);
}

bool Pipeline::RunStage(Stage stage, const std::vector<std::uint8_t>* importTable,
                        const std::vector<UserAddition>* additions, bool record) {
    StageFacts* const facts = record ? &facts_ : nullptr;
    switch (stage) {
        case Stage::Decode:
            // Every run decodes into an empty code table, so nothing an earlier,
            // abandoned run left there reaches this table.
            CodeTableClear();
            return DecodeTable(*table_, importTable ? importTable->size() / 3 : 0, facts);
        case Stage::Import:
            return ImportRareChars(importTable, facts);
        case Stage::Additions:
            return additions && AddUserCharacters(*additions, additions_);
        case Stage::Encode: {
            if (!record) return EncodeTable(*table_);
            // The encoder puts new blocks in place of the loaded ones, which
            // the report compares against: it gets them instead of copies,
            // and they go back when it fails, as it leaves the blocks then.
            SwapLoadedBlocks();
            const bool ok = EncodeTable(*table_);
            if (!ok) SwapLoadedBlocks();
            return ok;
        }
        case Stage::Marks:
            return MarkShortestCodes(*table_);
    }
    return false;
}

void Pipeline::FinishReport(const PatchOptions& options, PatchReport& report) {
    if (!swapped_) {
        // The encoder did not run (its caller skipped it): the blocks are the loaded ones.
        loadedIndex_ = table_->IndexBlock;
        loadedEntries_ = table_->EntryBlock;
        loadedHighBits_ = table_->HighBitsBlock;
        loadedMarks_ = table_->MarkBlock;
    }
    const EntryReader before{loadedEntries_.data(), loadedHighBits_.data()};
    report.entriesLoaded = static_cast<std::int32_t>(ReadIndexValue(loadedIndex_, 1024));

    // The repeats the decoder left out, and the entries it kept with their
    // marks as loaded, each in key-code order and within a code in file order.
    // A kept entry as its key code (20 bits) over its mark as loaded (bit 0),
    // so that sorting by code keeps the order within a code too.
    std::vector<std::uint32_t> kept;
    kept.reserve(static_cast<std::size_t>(report.entriesLoaded));
    auto repeat = facts_.repeats.begin();
    // A code's units follow each other in its slot whichever groups of the
    // file they stand in, so a high half left out and the next entry of the
    // same code, a low half left out, are one character: the place in the
    // report of each code's last entry when that was a high half left out.
    std::map<KeyCode, std::size_t> openHigh;
    ForEachEntry(loadedIndex_, before, [&](std::uint32_t n, KeyCode code) {
        const char16_t c = before.Character(n);
        const auto open = openHigh.empty() ? openHigh.end() : openHigh.find(code);
        const bool joins = open != openHigh.end();
        const std::size_t high = joins ? open->second : 0;
        if (joins) openHigh.erase(open);
        if (repeat != facts_.repeats.end() && *repeat == n) {
            if (joins && IsLowSurrogate(c)) {
                report.repeats[high].character += c;
            } else {
                if (IsHighSurrogate(c)) openHigh[code] = report.repeats.size();
                report.repeats.push_back({code, std::u16string(1, c)});
            }
            ++repeat;
        } else {
            kept.push_back((static_cast<std::uint32_t>(code) << 1) | (EntryBit(loadedMarks_, n) ? 1u : 0u));
        }
    });
    const auto byCode = [](const auto& a, const auto& b) { return a.code < b.code; };
    const auto keptByCode = [](std::uint32_t a, std::uint32_t b) { return (a >> 1) < (b >> 1); };
    // A table whose codes rise, as every table this tool writes, is in order already.
    if (!std::is_sorted(report.repeats.begin(), report.repeats.end(), byCode)) {
        std::stable_sort(report.repeats.begin(), report.repeats.end(), byCode);
    }
    if (!std::is_sorted(kept.begin(), kept.end(), keptByCode)) std::stable_sort(kept.begin(), kept.end(), keptByCode);

    // Under each code the new table holds the decoded candidates first, in
    // their order, and then what the import added: the k-th kept entry of a
    // code is the k-th candidate of that code in the new table.
    // A high half and the next entry, a low half of the same code, are one
    // character, counted once when either half's mark changed, with its
    // first half's marks; the high half waits for the entry after it.
    const EntryReader after = LoadedEntries(*table_);
    struct Kept {
        std::uint32_t n;
        KeyCode code;
        char16_t unit;
        bool was, mark;
    };
    std::optional<Kept> high;
    const auto list = [&report](const Kept& first, std::u16string character, bool changed) {
        if (!changed) return;
        report.markChanges.push_back({first.code, std::move(character), first.was, first.mark});
        ++(first.mark ? report.marksSet : report.marksCleared);
    };
    const auto flush = [&] {
        if (high) list(*high, std::u16string(1, high->unit), high->was != high->mark);
        high.reset();
    };
    auto next = kept.begin();
    ForEachEntry(table_->IndexBlock, after, [&](std::uint32_t n, KeyCode code) {
        const auto key = static_cast<std::uint32_t>(code);
        while (next != kept.end() && (*next >> 1) < key) ++next;
        if (next == kept.end() || (*next >> 1) != key) return flush();  // an imported candidate
        const Kept entry{n, code, after.Character(n), (*next & 1) != 0, EntryBit(table_->MarkBlock, n)};
        ++next;
        if (high && high->n + 1 == n && high->code == code && IsLowSurrogate(entry.unit)) {
            list(*high, {high->unit, entry.unit}, high->was != high->mark || entry.was != entry.mark);
            high.reset();
            return;
        }
        flush();
        if (IsHighSurrogate(entry.unit)) {
            high = entry;
        } else {
            list(entry, std::u16string(1, entry.unit), entry.was != entry.mark);
        }
    });
    flush();

    report.added = additions_.added;
    report.addedSkipped = additions_.skipped;
    if (options.import) {
        report.imported = ImportCount;
        report.carriedOver = facts_.carriedOver;
        report.importedCharacters = facts_.importedCharacters;
        std::sort(report.importedCharacters.begin(), report.importedCharacters.end());
        report.importedCharacters.erase(std::unique(report.importedCharacters.begin(), report.importedCharacters.end()),
                                        report.importedCharacters.end());
    }
}

bool Pipeline::Save(bool leaveOutHomophones) { return SaveTableToBytes(*table_, leaveOutHomophones, saved_); }

}  // namespace ombrix
