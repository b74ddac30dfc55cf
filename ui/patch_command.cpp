#include "ui/patch_command.h"

#include "codec/table.h"
#include "fileops/file_ops.h"
#include "ui/controls.h"
#include "ui/log.h"
#include "ui/services.h"
#include "ui/texts.h"

namespace ombrix {

std::u16string AppPath;
std::u16string TableName(texts::kTableName);
std::int32_t OriginalCount = 0;
std::int32_t FinalCount = 0;

void InitStartupValues() {
    UseWideApi = IsWinNT();
    AppPath = GetAppPath();
}

namespace {

using namespace texts;

std::u16string Join(std::initializer_list<std::u16string_view> pieces) {
    std::u16string out;
    for (auto piece : pieces) out += piece;
    return out;
}

std::u16string Decimal(std::int32_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

const std::u16string kQuote = u"\"";

bool Checked(Control box) { return CheckBoxValue(box) != 0; }

bool Ask(const std::u16string& text) { return AskYesNo(std::u16string(kQuestionTitle), text) == Answer::Yes; }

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

// The lock one run holds on its table from before the restore question to its
// end, so that two runs never move the same files at once. Where the folder
// cannot take the lock file, nothing there can be changed either, and the run
// goes on without it.
class TableLock {
public:
    explicit TableLock(std::u16string name) : name_(std::move(name)) {}
    ~TableLock() { ReleaseLock(name_, handle_); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    LockResult Take() { return TakeLock(name_, handle_); }

private:
    std::u16string name_;
    FileHandle handle_ = kInvalidHandle;
};

// When the target's folder refused a move or a write for want of rights, says
// so and offers to start the program again as administrator. True when the
// program was restarted and this one ends.
bool OfferAdministrator(bool accessDenied) {
    if (!accessDenied) return false;
    AppendLog(kNeedsAdministrator);
    return CanRunAsAdministrator() && Ask(std::u16string(kAskAdministrator)) && RunAsAdministrator();
}

// The table file: beside the program, or in the system directory when it is
// not there and the user agrees.
std::u16string ChooseTarget() {
    const std::u16string target = AppPath + TableName;
    if (FileExists(target)) return target;
    const std::u16string systemDir = GetSystemDir();
    if (!Ask(Join({kSwitchNotFound1, TableName, kSwitchNotFound2, kCrLf, kSwitchAsk1, systemDir, kSwitchAsk2, kCrLf,
                   kCrLf, kSwitchNote1, kCrLf, kSwitchNote2}))) {
        return target;
    }
    AppendLog(Join({kSwitchLine, kQuote, systemDir, kQuote, kCrLf}));
    return systemDir + TableName;
}

// Puts an earlier backup in the table's place, at the user's choice, in one
// step that leaves the table as it was when it fails. Only a plain file counts
// as a backup. False when the run has to end.
bool OfferRestore(const std::u16string& target, const std::u16string& backup) {
    if (!IsRegularFile(backup)) return true;
    if (!Ask(Join({kRestoreFound1, kQuote, backup, kQuote, kRestoreFound2, kCrLf, kRestoreAsk, kCrLf, kCrLf,
                   kRestoreWarn1, TableName, kRestoreWarn2}))) {
        return true;
    }
    BeginStage(Join({kRestoreLine1, TableName, kRestoreLine2}));
    return EndStage(ReplaceFileWith(backup, target));
}

// Loads and checks the table; an entry count outside the usual range asks
// first. False when the run has to end.
bool LoadTarget(const std::u16string& target) {
    BeginStage(Join({kLoadLine1, TableName, kLoadLine2}));
    if (!LoadTable(target)) {
        AppendLog(LoadError == 0 ? kErrorNotFound : kErrorRead);
        return false;
    }
    AppendLog(kOk);
    if (EntryCount > 29500 || EntryCount < 17000) {
        if (!Ask(Join({EntryCount > 29500 ? kCountHigh : kCountLow, kCrLf, kCountAsk}))) {
            AppendLog(kAbandonCount);
            return false;
        }
    }
    OriginalCount = EntryCount;
    return true;
}

// The codec stages, from the loaded blocks to the new ones. Every run decodes
// into an empty code table, so nothing an earlier, abandoned run left there
// reaches this table.
bool RepairTable() {
    if (Checked(Control::chk_Import)) {
        BeginStage(kImportTableLine);
        auto bytes = LoadResourceBytes(u"CUSTOM", 101);
        if (!EndStage(bytes.has_value())) return false;
        ImportTable = std::move(*bytes);
    }
    BeginStage(kDecodeLine);
    CodeTableClear();
    if (!EndStage(DecodeTable())) return false;
    if (Checked(Control::chk_Import)) {
        BeginStage(kImportLine);
        if (!EndStage(ImportRareChars())) return false;
    }
    BeginStage(kEncodeLine);
    if (!EndStage(EncodeTable())) return false;
    BeginStage(kMarksLine);
    return EndStage(MarkShortestCodes());
}

// The table as loaded becomes the backup, replacing an earlier one only when
// the user agrees, and only when the table is still the file that was loaded.
// False when the run has to end; `restarted` is set when it ends because the
// program starts again as administrator.
bool MakeBackup(const std::u16string& target, const std::u16string& backup, bool& restarted) {
    BeginStage(kBackupLine);
    const bool backupExists = FileExists(backup);
    if (backupExists && !IsRegularFile(backup)) {
        AppendLog(Join({kFail, kErrorBackupNotFile}));
        return false;
    }
    if (backupExists && !Ask(Join({kOverwrite1, TableName, kOverwrite2, kCrLf, kOverwriteAsk}))) {
        AppendLog(kAbandonBackup);
        return false;
    }
    if (!FileHoldsExactly(target, LoadedFile)) {
        AppendLog(Join({kFail, kErrorChanged}));
        return false;
    }
    if (backupExists) DeleteFileAt(backup);
    if (!MoveFileTo(target, backup)) {
        const bool denied = LastErrorIsAccessDenied();
        AppendLog(kFail);
        restarted = OfferAdministrator(denied);
        return false;
    }
    AppendLog(kOk);
    return true;
}

// Writes the new table in the table's place; when it cannot be written whole,
// the backup goes back. False when the run has to end.
bool WriteNewTable(const std::u16string& target, const std::u16string& backup, bool& restarted) {
    BeginStage(Join({kSaveLine1, TableName, kSaveLine2}));
    if (!SaveTable(target, Checked(Control::chk_rmtab), backup)) {
        const bool denied = LastErrorIsAccessDenied();
        AppendLog(kFail);
        MoveFileTo(backup, target);
        restarted = OfferAdministrator(denied);
        return false;
    }
    AppendLog(kOk);
    FinalCount = EntryCount;
    return true;
}

void Report() {
    AppendLog(kDone);
    AppendLog(kReportTitle);
    AppendLog(Join({kReportOriginal, Decimal(OriginalCount), kCrLf}));
    AppendLog(Join({kReportImported, Decimal(ImportCount), kCrLf}));
    AppendLog(Join({kReportFinal, Decimal(FinalCount), kCrLf, kCrLf}));
    AppendLog(kReportNote);
}

// The run itself; true when the new table was written.
bool PatchRun(bool& restarted) {
    const std::u16string target = ChooseTarget();
    const std::u16string backup = target + std::u16string(kBackupSuffix);

    TableLock lock(target + std::u16string(kLockSuffix));
    switch (lock.Take()) {
        case LockResult::Taken:
        case LockResult::AccessDenied:
            break;
        case LockResult::Busy:
            AppendLog(kErrorBusy);
            return false;
        case LockResult::Failed:
            AppendLog(kErrorLock);
            return false;
    }
    // What a run that was cut off while writing left behind.
    if (IsRegularFile(TempNameFor(target))) DeleteFileAt(TempNameFor(target));

    return OfferRestore(target, backup) && LoadTarget(target) && RepairTable() &&
           MakeBackup(target, backup, restarted) && WriteNewTable(target, backup, restarted);
}

}  // namespace

void PatchCommand() {
    SetControlEnabled(Control::cmd_Patch, false);
    ClearLog();
    bool restarted = false;
    if (!PatchRun(restarted)) {
        if (!restarted) EnablePatchAgain();
        return;
    }
    Report();
    FocusControl(Control::cmd_Exit);
}

}  // namespace ombrix
