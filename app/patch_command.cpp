#include "app/patch_command.h"

#include "app/additions.h"
#include "app/controls.h"
#include "app/log.h"
#include "app/resources.h"
#include "app/restore_run.h"
#include "app/services.h"
#include "app/texts.h"
#include "codec/pipeline.h"
#include "codec/table_file.h"
#include "fileops/file_ops.h"
#include "fileops/table_files.h"

namespace ombrix {

std::u16string AppPath;
std::u16string ProgramFolder;
std::u16string TableName(texts::kTableName);
std::u16string RestartTarget;
std::int32_t OriginalCount = 0;
std::int32_t FinalCount = 0;

void InitStartupValues() {
    UseWideApi = IsWinNT();
    AppPath = GetAppPath();
    ProgramFolder = AppPath;
}

bool IsTableFile(const std::vector<std::uint8_t>& bytes) {
    // A value of its own: a check at any moment leaves the run's table alone.
    TableState checked;
    return LoadTableFromBytes(bytes, checked);
}

namespace {

using namespace texts;

std::u16string Decimal(std::int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

const std::u16string kQuote = u"\"";

// The table the run under way chose, as a restart as administrator gets it.
std::u16string gTarget;

bool Checked(Control box) { return CheckBoxValue(box) != 0; }

bool Ask(const std::u16string& text, Cost cost = Cost::Question) {
    return AskYesNo(std::u16string(kQuestionTitle), text, cost) == Answer::Yes;
}

// A run that ends before the table was written lets the user start another.
void EnablePatchAgain() {
    SetControlEnabled(Control::cmd_Patch, true);
    FocusControl(Control::cmd_Patch);
}

// Writes a stage's message and lets the window paint it before the stage runs.
void BeginStage(std::u16string_view message) {
    AppendLog(message);
    PumpEvents();
}

// Completes a stage's line with its result; false when the run has to end.
bool EndStage(bool ok) {
    AppendLog(ok ? kOk : kFail);
    return ok;
}

// When the target's folder refused a step for want of rights, says so and
// offers to start the program again as administrator. True when the program
// was restarted and this one ends.
bool OfferAdministrator(const std::u16string& file, bool undo = false) {
    AppendLog(AdministratorLine(file));
    if (!CanRunAsAdministrator()) return false;
    // A copy started again for this very run that still lacks the rights
    // says so instead of asking again, which would only start another.
    if (!RestartTarget.empty()) {
        AppendLog(kStillNotAdministrator);
        return false;
    }
    return Ask(std::u16string(kAskAdministrator)) &&
           RunAsAdministrator({gTarget, Checked(Control::chk_Import), Checked(Control::chk_rmtab), undo});
}

}  // namespace

std::u16string Join(std::initializer_list<std::u16string_view> pieces) {
    std::u16string out;
    for (auto piece : pieces) out += piece;
    return out;
}

std::u16string_view StageLine(Stage stage) {
    switch (stage) {
        case Stage::Decode:
            return kDecodeLine;
        case Stage::Import:
            return kImportLine;
        case Stage::Additions:
            return kAdditionsLine1;
        case Stage::Encode:
            return kEncodeLine;
        case Stage::Marks:
            return kMarksLine;
    }
    return {};
}

namespace {

// The folder of `path`, in the system's own spelling, for comparing folders.
std::u16string FolderKey(const std::u16string& path) {
    const std::u16string folder = FolderOf(path);
    std::u16string final = FinalPathOf(folder);
    if (final.empty()) final = folder;
#ifdef _WIN32
    for (auto& c : final) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
#endif
    while (final.size() > 1 && (final.back() == u'\\' || final.back() == u'/')) final.pop_back();
    return final;
}

// True when the program file stands in the folder of `file`: the advice to
// copy the table beside the program would point where it already is.
bool ProgramStandsBeside(const std::u16string& file) {
    if (ProgramFolder.empty()) return false;
    return FolderKey(ProgramFolder + u"x") == FolderKey(file);
}

}  // namespace

std::optional<AdditionsSource> AdditionsFor(const std::u16string& table) {
    if (AdditionsOff) return std::nullopt;
    if (!AdditionsOverride.empty()) return AdditionsSource{AdditionsOverride, LeafOf(AdditionsOverride), true};
    // Beside the table; a table in the system folder has its additions beside
    // the program, where the user may write.
    std::u16string folder = FolderWithSeparator(table);
    if (FolderKey(table) == FolderKey(GetSystemDir() + u"x")) folder = AppPath;
    const std::u16string path = folder + std::u16string(kAdditionsName);
    if (!FileExists(path)) return std::nullopt;
    return AdditionsSource{path, std::u16string(kAdditionsName), false};
}

std::u16string AdministratorLine(const std::u16string& file) {
    return std::u16string(ProgramStandsBeside(file) ? kNeedsAdministratorHere : kNeedsAdministrator);
}

std::u16string ReasonLine(const FileOutcome& why, const std::u16string& file, bool writing) {
    switch (why.cause) {
        case FileCause::InUse:
            return std::u16string(kReasonInUse);
        case FileCause::ReadOnly:
            return std::u16string(kReasonReadOnly);
        case FileCause::ReadOnlyFile:
            return std::u16string(kReasonReadOnlyFile);
        case FileCause::NotPermitted:
            return std::u16string(kReasonNotPermitted);
        case FileCause::Changed:
            return std::u16string(kReasonChanged);
        case FileCause::DiskFull:
            return std::u16string(kReasonDiskFull);
        case FileCause::Malformed:
            return std::u16string(kReasonMalformed);
        case FileCause::NotRegular:
            return Join({kReasonNotRegular1, LeafOf(file), kReasonNotRegular2});
        case FileCause::AccessDenied:
            return AdministratorLine(file);
        case FileCause::None:
        case FileCause::Missing:
        case FileCause::Other:
            break;
    }
    if (why.error == 0) return std::u16string(writing ? kReasonUnverified : kReasonShortRead);
    return Join({kReasonPrefix, SystemMessage(why.error), kCrLf});
}

namespace {

// The one line that names why a file step failed and what to do; `file` is the
// file the step was about. Access denied also offers the administrator. True
// when the program was restarted and this one ends.
bool ExplainFailure(const FileOutcome& why, const std::u16string& file, bool writing) {
    if (why.cause == FileCause::AccessDenied) return OfferAdministrator(file);
    AppendLog(ReasonLine(why, file, writing));
    return false;
}

// The table file: beside the program, or in the system directory when it is
// not there and the user agrees.
std::u16string ChooseTarget() {
    if (!RestartTarget.empty()) return RestartTarget;
    const std::u16string target = AppPath + TableName;
    if (FileExists(target)) return target;
    if (!HasSystemDir()) {
        // No other folder to offer: the run goes on to say the table is missing
        // (or to offer the backup that stands in its place).
        AppendLog(Join({kSwitchNotFound1, TableName, kSwitchNotFound2, kCrLf}));
        return target;
    }
    const std::u16string systemDir = GetSystemDir();
    if (!Ask(Join({kSwitchNotFound1, TableName, kSwitchNotFound2, kCrLf, kSwitchAsk1, systemDir, kSwitchAsk2, kCrLf,
                   kCrLf, kSwitchNote1, kCrLf, kSwitchNote2}))) {
        return target;
    }
    AppendLog(Join({kSwitchLine, kQuote, systemDir, kQuote, kCrLf}));
    return systemDir + TableName;
}

// One run's state: its files and what the result of each step decided.
struct Run {
    explicit Run(const std::u16string& target) : files(target) {}
    TableFiles files;
    Pipeline pipeline{RunTable};  // the run works on the module-level table
    bool restarted = false;       // the program starts again as administrator and this one ends
    bool unchanged = false;       // the new table is the table as loaded: nothing written
    bool ours = false;            // the table as loaded is one this tool wrote: its backup stays
};

// Takes the lock on the table; a run that cannot have it changes nothing.
bool LockTarget(Run& run) {
    FileOutcome why;
    switch (run.files.Lock(why)) {
        case LockResult::Taken:
            return true;
        case LockResult::Busy:
            AppendLog(kErrorBusy);
            return false;
        case LockResult::Failed:
            break;
    }
    AppendLog(Join({kErrorLock1, run.files.LockName(), kErrorLock2}));
    run.restarted = ExplainFailure(why, run.files.LockName(), true);
    return false;
}

// Puts an earlier backup in the table's place, at the user's choice, in one
// step that leaves the table as it was when it fails. Only a plain file that
// is a table counts as a backup. False when the run has to end.
bool OfferRestore(Run& run) {
    const std::u16string& backup = run.files.Backup();
    // A backup that is the table itself under a second name has nothing to give back.
    if (!IsRegularFile(backup) || run.files.BackupIsTable()) return true;
    // The file offered is the file read and checked, and the file renamed.
    const FileOutcome read = run.files.ReadBackup();
    if ((read && !IsTableFile(run.files.BackupBytes())) || read.cause == FileCause::Malformed) {
        AppendLog(Join({kBackupNotTable1, LeafOf(backup), kBackupNotTable2}));
        run.files.ReleaseBackup();
        return true;
    }
    // The warning that the table will be written over only when there is one.
    std::u16string question = Join({kRestoreFound1, kQuote, backup, kQuote, kRestoreFound2, kCrLf, kRestoreAsk});
    if (FileExists(run.files.Table())) question += Join({kCrLf, kCrLf, kRestoreWarn1, TableName, kRestoreWarn2});
    if (!Ask(question, Cost::Overwrites)) {
        run.files.ReleaseBackup();
        return true;
    }
    BeginStage(Join({kRestoreLine1, TableName, kRestoreLine2}));
    const FileOutcome restored = read ? run.files.Restore() : read;
    if (EndStage(restored.ok)) return true;
    run.restarted = ExplainFailure(restored, run.files.Table(), true);
    return false;
}

// Loads and checks the table; an entry count outside the usual range asks
// first. False when the run has to end.
bool LoadTarget(Run& run) {
    BeginStage(Join({kLoadLine1, TableName, kLoadLine2}));
    FileOutcome read = run.files.Read();
    if (read && !run.pipeline.Load(run.files.Loaded())) read = {false, FileCause::Malformed, 0};
    if (!read) {
        run.pipeline.Table().LoadError =
            read.cause == FileCause::Malformed ? LoadFailure::Refused : LoadFailure::OpenSystemError;
        if (read.cause == FileCause::Missing) {
            AppendLog(kErrorNotFound);
        } else {
            AppendLog(kErrorRead);
            run.restarted = ExplainFailure(read, run.files.Table(), false);
        }
        return false;
    }
    AppendLog(kOk);
    const std::int16_t count = run.pipeline.Table().EntryCount;
    if (count > 29500 || count < 17000) {
        if (!Ask(Join({count > 29500 ? kCountHigh : kCountLow, kCrLf, kCountAsk}))) {
            AppendLog(kAbandonCount);
            return false;
        }
    }
    OriginalCount = count;
    return true;
}

// The codec stages, from the loaded blocks to the new ones, each with its log
// line and a pump before it runs.
bool RepairTable(Pipeline& pipeline, const std::u16string& table) {
    const bool import = Checked(Control::chk_Import);
    if (import) {
        BeginStage(kImportTableLine);
        auto bytes = LoadResourceBytes(u"CUSTOM", 101);
        if (!EndStage(bytes.has_value())) return false;
        ImportTable = std::move(*bytes);
    }
    // The import option is read again as the import is about to run: the window
    // lets events in between stages, and a box changed meanwhile counts.
    const auto begin = [](Stage stage) {
        if (stage == Stage::Import && !Checked(Control::chk_Import)) return false;
        BeginStage(StageLine(stage));
        return true;
    };
    // The user's own characters, when a file of them is there: read as their
    // stage begins, and a file that cannot be taken ends the stage.
    const std::optional<AdditionsSource> source = AdditionsFor(table);
    AdditionsRead additions;
    const auto beginAll = [&](Stage stage) {
        if (stage != Stage::Additions) return begin(stage);
        BeginStage(Join({kAdditionsLine1, source->name, kAdditionsLine2}));
        additions = ReadAdditions(*source);
        return true;
    };
    // A stage that refuses the table's content says why: the table is not one
    // the stages can serve.
    // (An import with no import table loaded fails for want of it, not of the table.)
    const auto end = [&](Stage stage, bool ok) {
        if (stage == Stage::Additions) {
            ok = ok && additions.ok;
            EndStage(ok);
            const std::u16string lines = AdditionsResultLines(*source, additions, ok, pipeline.Additions());
            AppendLog(lines.empty() ? std::u16string(kReasonMalformed) : lines);
            return ok;
        }
        if (!EndStage(ok) && (stage != Stage::Import || ImportTable)) AppendLog(kReasonMalformed);
        return ok;
    };
    PatchOptions options{true, false};
    if (source) options.additions = &additions.additions;
    return pipeline.Repair(options, ImportTable ? &*ImportTable : nullptr, beginAll, end);
}

// True when a patch with the import option `import` gives `loaded` back as it
// is: a table this tool wrote. It works on a table of its own, so the run's
// stays as the load left it.
bool PatchGivesBack(const std::vector<std::uint8_t>& loaded, bool import) {
    const std::int32_t importCount = ImportCount;  // the run's own count comes back afterwards
    std::optional<std::vector<std::uint8_t>> table;
    if (import) table = LoadResourceBytes(u"CUSTOM", 101);
    Pipeline trial;
    const bool same =
        (!import || table) && trial.Run(loaded, {import, false}, table ? &*table : nullptr) && trial.Saved() == loaded;
    ImportCount = importCount;
    return same;
}

// A table that comes out as it went in needs no file changed: no backup, no
// rename, and an earlier backup stays as it is.
bool WouldChange(Run& run) {
    if (!run.pipeline.Save(Checked(Control::chk_rmtab)) || run.pipeline.Saved() != run.files.Loaded()) return true;
    if (IsRegularFile(run.files.Backup())) AppendLog(kBackupKept);
    AppendLog(kAlreadyPatched);
    run.unchanged = true;
    return false;
}

// The table as loaded becomes the backup, replacing an earlier one only when
// the user agrees, and only when the table is still the file that was loaded.
// The table itself stays in its place. False when the run has to end.
bool MakeBackup(Run& run) {
    const std::u16string& backup = run.files.Backup();
    if (run.ours && IsRegularFile(backup)) {
        AppendLog(kBackupKept);
        return true;
    }
    BeginStage(kBackupLine);
    const bool backupExists = FileExists(backup);
    if (backupExists && !IsRegularFile(backup)) {
        AppendLog(Join({kFail, kErrorBackupNotFile}));
        return false;
    }
    // A backup that is the table itself is already the backup of this table.
    if (backupExists && !run.files.BackupIsTable() &&
        !Ask(Join({kOverwrite1, TableName, kOverwrite2, kCrLf, kOverwriteAsk}), Cost::Overwrites)) {
        AppendLog(kAbandonBackup);
        return false;
    }
    bool same = false;
    FileOutcome step = run.files.Unchanged(same);
    if (step && !same) {
        AppendLog(Join({kFail, kErrorChanged}));
        return false;
    }
    if (step) step = run.files.MakeBackup();
    if (EndStage(step.ok)) return true;
    if (step.cause == FileCause::Changed) {
        AppendLog(kErrorChanged);
        return false;
    }
    run.restarted = ExplainFailure(step, step.cause == FileCause::NotRegular ? run.files.Table() : backup, true);
    return false;
}

// Writes the new table in the table's place; when it cannot be written whole,
// the table as loaded stays. False when the run has to end.
bool WriteNewTable(Run& run) {
    BeginStage(Join({kSaveLine1, TableName, kSaveLine2}));
    // The option is read as the table is written: a box changed while the
    // earlier stages ran counts for the file.
    FileOutcome saved;
    if (!run.pipeline.Save(Checked(Control::chk_rmtab))) saved = {false, FileCause::Other, 0};
    if (saved) saved = run.files.Commit(run.pipeline.Saved());
    if (!EndStage(saved.ok)) {
        if (saved.cause == FileCause::Changed) {
            // Another program's table stays where it put it.
            AppendLog(kErrorChanged);
            return false;
        }
        run.restarted = ExplainFailure(saved, run.files.Table(), true);
        return false;
    }
    FinalCount = run.pipeline.Table().EntryCount;
    return true;
}

void Report(const Run& run) {
    AppendLog(kDone);
    AppendLog(kReportTitle);
    AppendLog(Join({kReportOriginal, Decimal(OriginalCount), kCrLf}));
    AppendLog(Join({kReportImported, Decimal(ImportCount), kCrLf}));
    AppendLog(Join({kReportFinal, Decimal(FinalCount), kCrLf}));
    // The folder the backup is in, in the system's own spelling of its path.
    const std::u16string backup = FinalPathOf(run.files.Backup());
    AppendLog(Join({kReportBackup, backup.empty() ? run.files.Backup() : backup, kCrLf, kCrLf}));
    AppendLog(kReportNote);
}

// The run itself; true when it ended well: the new table written, or nothing
// to write.
bool PatchRun(Run& run) {
    if (run.files.FollowLink()) AppendLog(Join({kFollowLink1, run.files.Table(), kFollowLink2}));
    if (!LockTarget(run)) return false;
    // What a run that was cut off left behind.
    run.files.RemoveLeftovers();
    if (!OfferRestore(run) || !LoadTarget(run)) return false;
    // A table this tool wrote with the other import option (with the same one
    // nothing would be written) never replaces the backup of the table it was
    // made from.
    // With the user's additions the same option may write too (a line added
    // since): a table that either option without the additions gives back is
    // this tool's.
    if (IsRegularFile(run.files.Backup())) {
        const bool import = Checked(Control::chk_Import);
        run.ours = PatchGivesBack(run.files.Loaded(), !import) ||
                   (AdditionsFor(run.files.Table()) && PatchGivesBack(run.files.Loaded(), import));
    }
    if (!RepairTable(run.pipeline, run.files.Table()) || !WouldChange(run)) return run.unchanged;
    if (MakeBackup(run) && WriteNewTable(run)) return true;
    run.files.RollBack();
    return false;
}

}  // namespace

bool PatchCommand() {
    SetControlEnabled(Control::cmd_Patch, false);
    ClearLog();
    gTarget = ChooseTarget();
    Run run(gTarget);
    bool ok = false;
    try {
        ok = PatchRun(run);
    } catch (...) {
        // A run asked to end stops at a stage boundary; the backup it made
        // where there was none goes again, as after a failure.
        run.files.RollBack();
        throw;
    }
    if (!ok) {
        if (!run.restarted) EnablePatchAgain();
        return false;
    }
    if (!run.unchanged) Report(run);
    FocusControl(Control::cmd_Exit);
    return true;
}

std::u16string UndoTarget() {
    if (!RestartTarget.empty()) return RestartTarget;
    const std::u16string beside = AppPath + TableName;
    if (FileExists(beside) || FileExists(beside + std::u16string(kBackupSuffix))) return beside;
    return GetSystemDir() + TableName;
}

bool UndoAvailable() {
    const std::u16string backup = UndoTarget() + std::u16string(kBackupSuffix);
    if (!IsRegularFile(backup)) return false;
    std::vector<std::uint8_t> bytes;
    // A backup that cannot be read now (another program holds it, no rights)
    // is offered: choosing it says why in the log.
    const FileOutcome read = ReadTableFile(backup, bytes);
    if (!read)
        return read.cause != FileCause::Missing && read.cause != FileCause::Malformed &&
               read.cause != FileCause::NotRegular;
    return IsTableFile(bytes);
}

std::u16string LookupTarget() {
    const std::u16string beside = AppPath + TableName;
    return FileExists(beside) ? beside : beside + std::u16string(kBackupSuffix);
}

bool LookupAvailable() {
    std::vector<std::uint8_t> bytes;
    return ReadTableFile(LookupTarget(), bytes) && IsTableFile(bytes);
}

void UndoCommand() {
    SetControlEnabled(Control::cmd_Patch, false);
    // After a patch's closing note or the opening note, on a line of its own.
    StartLogLine();
    gTarget = UndoTarget();
    TableFiles files(gTarget);
    if (files.FollowLink()) AppendLog(Join({kFollowLink1, files.Table(), kFollowLink2}));
    RestoreSeams seams;
    seams.out = seams.err = [](const std::u16string& text) { AppendLog(text); };
    seams.ask = [](const TableFiles& f, bool, bool) {
        const std::u16string name = LeafOf(f.Table());
        return Ask(Join({kWindowUndoAsk1, LeafOf(f.Backup()), kWindowUndoAsk2, name, kWindowUndoAsk3, kCrLf,
                         kWindowUndoWarn1, name, kWindowUndoWarn2}),
                   Cost::Overwrites);
    };
    // Where the folder needs administrator rights, the line and the offer
    // as for a patch; the copy started again asks this question again.
    seams.explain = [](const FileOutcome& why, const std::u16string& file) {
        if (why.cause == FileCause::AccessDenied) return OfferAdministrator(file, true);
        AppendLog(ReasonLine(why, file, true));
        return false;
    };
    seams.declined = std::u16string(kUndoDeclined);
    if (RestoreBackup(files, seams) != RestoreResult::Restarted) EnablePatchAgain();
}

}  // namespace ombrix
