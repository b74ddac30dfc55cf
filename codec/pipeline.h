// The patch's content work as one pipeline: the table file's bytes in, the new
// table file's bytes out, with load, decode, import, encode and marks in their
// order between. The import table and the options are its inputs; what the
// stages decided comes out with the bytes, so a report of the patch is the
// patch's own account.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codec/key_code.h"
#include "codec/stages.h"

namespace ombrix {

struct PatchOptions {
    bool import = true;               // add the rare characters of the import table
    bool leaveOutHomophones = false;  // drop the homophone block from the new table
    // The user's own characters, added after the import; none: no such stage.
    const std::vector<UserAddition>* additions = nullptr;
};

// The stages in their order, as the pipeline reports them to its caller.
enum class Stage { Decode, Import, Additions, Encode, Marks };

// What a patch changes, as its stages decided it.
struct PatchReport {
    struct Repeat {
        KeyCode code;
        std::u16string character;
    };
    // A character whose mark changed: a surrogate pair is one, listed with
    // its first half's marks when either half's changed.
    struct MarkChange {
        KeyCode code;
        std::u16string character;
        bool from, to;
    };
    std::int32_t entriesLoaded = 0;
    std::vector<Repeat> repeats;          // in key-code order, within a code in file order
    std::vector<MarkChange> markChanges;  // in the new table's order
    std::int32_t marksSet = 0, marksCleared = 0;
    std::int32_t imported = 0;                 // every candidate the import added, carried ones included
    std::int32_t carriedOver = 0;              // of those, the shorter codes' candidates carried into empty codes
    std::vector<char16_t> importedCharacters;  // the import table's characters added, each once, rising
    std::int32_t added = 0, addedSkipped = 0;  // the user's characters added, and those a code held already
};

// A pipeline works on one TableState: a value of its own, or the one it is
// given (the patch run gives it RunTable). Everything it loads, changes and
// reports is that value's, so that pipelines of other tables, and checks of
// other files, never touch another's blocks. The code table, the stages'
// working form, serves one run at a time, from its decode to its encode.
class Pipeline {
public:
    Pipeline() : own_(std::make_unique<TableState>()), table_(own_.get()) {}
    explicit Pipeline(TableState& table) : table_(&table) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // The header fields and blocks the pipeline works on.
    TableState& Table() { return *table_; }
    const TableState& Table() const { return *table_; }

    // Takes a table file's bytes into the blocks; false (LoadError set) when
    // they are refused.
    bool Load(const std::vector<std::uint8_t>& file);

    // Decode, import (with options.import), encode and marks over the loaded
    // blocks. begin(stage) is called before each stage and says whether it
    // runs (a caller that reads an option at that moment may skip the stage);
    // end(stage, ok) is called after it, and a false end, or a stage that
    // fails, ends the run with false.
    // `importTable` is the import table (none: the import stage fails). With
    // `report`, fills it from the stages' own decisions.
    template <typename Begin, typename End>
    bool Repair(const PatchOptions& options, const std::vector<std::uint8_t>* importTable, Begin&& begin, End&& end,
                PatchReport* report = nullptr) {
        BeginRepair(report);
        const Stage stages[] = {Stage::Decode, Stage::Import, Stage::Additions, Stage::Encode, Stage::Marks};
        for (const Stage stage : stages) {
            if (stage == Stage::Import && !options.import) continue;
            if (stage == Stage::Additions && !options.additions) continue;
            if (!begin(stage)) continue;
            const bool ok = RunStage(stage, importTable, options.additions, report != nullptr);
            if (!end(stage, ok) || !ok) return false;
        }
        if (report) FinishReport(options, *report);
        return true;
    }
    bool Repair(const PatchOptions& options, const std::vector<std::uint8_t>* importTable,
                PatchReport* report = nullptr) {
        return Repair(
            options, importTable, [](Stage) { return true; }, [](Stage, bool ok) { return ok; }, report);
    }

    // The blocks as a table file's bytes, into a buffer the pipeline keeps for
    // the next run. False when a block is shorter than the header says.
    bool Save(bool leaveOutHomophones);
    const std::vector<std::uint8_t>& Saved() const { return saved_; }
    // What the last run's additions stage did (all zero when it did not run).
    const AdditionsOutcome& Additions() const { return additions_; }

    // Load, Repair and Save in one.
    bool Run(const std::vector<std::uint8_t>& file, const PatchOptions& options,
             const std::vector<std::uint8_t>* importTable, PatchReport* report = nullptr) {
        return Load(file) && Repair(options, importTable, report) && Save(options.leaveOutHomophones);
    }

private:
    void BeginRepair(PatchReport* report);
    bool RunStage(Stage stage, const std::vector<std::uint8_t>* importTable, const std::vector<UserAddition>* additions,
                  bool record);
    void FinishReport(const PatchOptions& options, PatchReport& report);

    std::unique_ptr<TableState> own_;  // none when the pipeline was given its table
    TableState* table_;
    StageFacts facts_;
    AdditionsOutcome additions_;
    // The loaded entries' codes, characters and marks, kept for the report.
    // The loaded blocks while a reported run encodes, for the report.
    std::vector<std::uint8_t> loadedEntries_, loadedHighBits_, loadedMarks_, loadedIndex_;
    void SwapLoadedBlocks();
    bool swapped_ = false;  // the loaded blocks are in the members above
    std::vector<std::uint8_t> saved_;
};

}  // namespace ombrix
