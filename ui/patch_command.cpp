#include "ui/patch_command.h"

#include "codec/table.h"
#include "fileops/file_ops.h"
#include "ui/controls.h"
#include "ui/log.h"
#include "ui/services.h"
#include "ui/texts.h"

namespace ombrix {

std::u16string AppPath;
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

bool Checked(Control box) { return CheckBoxValue(box) != 0; }

void Release() {
    SetControlEnabled(Control::cmd_Patch, true);
    FocusControl(Control::cmd_Patch);
}

void FailRun() {
    AppendLog(std::u16string(kFail));
    Release();
}

// Writes a stage's message and lets the window paint it before the stage runs.
void Stage(std::u16string_view message) {
    AppendLog(std::u16string(message));
    PumpEvents();
}

// Completes a stage's line; false when the run has to end.
bool Result(bool ok) {
    if (!ok) {
        FailRun();
        return false;
    }
    AppendLog(std::u16string(kOk));
    return true;
}

}  // namespace

void PatchCommand() {
    constexpr char16_t kQuote = u'"';
    const std::u16string quote(1, kQuote);

    // 1-2: the target in the program's directory.
    SetControlEnabled(Control::cmd_Patch, false);
    ClearLog();
    std::u16string target = AppPath + std::u16string(kTableName);

    // 3: the system directory, at the user's choice.
    if (!FileExists(target)) {
        const std::u16string systemDir = GetSystemDir();
        const std::u16string question = Join({kSwitchNotFound1, kTableName, kSwitchNotFound2, kCrLf, kSwitchAsk1,
                                              systemDir, kSwitchAsk2, kCrLf, kCrLf, kSwitchNote1, kCrLf, kSwitchNote2});
        if (AskYesNo(std::u16string(kQuestionTitle), question) == Answer::Yes) {
            AppendLog(Join({kSwitchLine, quote, systemDir, quote, kCrLf}));
            target = systemDir + std::u16string(kTableName);
        }
    }
    const std::u16string backup = target + std::u16string(kBackupSuffix);

    // 4: restore an earlier backup over the target.
    if (FileExists(backup)) {
        const std::u16string question = Join({kRestoreFound1, quote, backup, quote, kRestoreFound2, kCrLf, kRestoreAsk,
                                              kCrLf, kCrLf, kRestoreWarn1, kTableName, kRestoreWarn2});
        if (AskYesNo(std::u16string(kQuestionTitle), question) == Answer::Yes) {
            Stage(Join({kRestoreLine1, kTableName, kRestoreLine2}));
            if (FileExists(target) && !DeleteFileAt(target)) return FailRun();
            if (!MoveFileTo(backup, target)) return FailRun();
            AppendLog(std::u16string(kOk));
        }
    }

    // 5: load and check.
    Stage(Join({kLoadLine1, kTableName, kLoadLine2}));
    if (!LoadTable(target)) {
        AppendLog(std::u16string(LoadError == 0 ? kErrorNotFound : kErrorRead));
        return Release();
    }
    AppendLog(std::u16string(kOk));

    // 6: an entry count outside the usual range asks first.
    if (EntryCount > 29500 || EntryCount < 17000) {
        const std::u16string question = Join({EntryCount > 29500 ? kCountHigh : kCountLow, kCrLf, kCountAsk});
        if (AskYesNo(std::u16string(kQuestionTitle), question) == Answer::No) {
            AppendLog(std::u16string(kAbandonCount));
            return Release();
        }
    }
    OriginalCount = EntryCount;

    // 8: the import table from the program's resources.
    if (Checked(Control::chk_Import)) {
        Stage(kImportTableLine);
        auto bytes = LoadResourceBytes(u"CUSTOM", 101);
        if (!bytes) return FailRun();
        ImportTable = std::move(*bytes);
        AppendLog(std::u16string(kOk));
    }

    // 9-12: the codec stages. Every run decodes into an empty code table, so
    // nothing an earlier, abandoned run left there reaches this table.
    Stage(kDecodeLine);
    CodeTableClear();
    if (!Result(DecodeTable())) return;
    if (Checked(Control::chk_Import)) {
        Stage(kImportLine);
        if (!Result(ImportRareChars())) return;
    }
    Stage(kEncodeLine);
    if (!Result(EncodeTable())) return;
    Stage(kMarksLine);
    if (!Result(MarkShortestCodes())) return;

    // 13-15: the table as loaded becomes the backup.
    Stage(kBackupLine);
    if (FileExists(backup)) {
        const std::u16string question = Join({kOverwrite1, kTableName, kOverwrite2, kCrLf, kOverwriteAsk});
        if (AskYesNo(std::u16string(kQuestionTitle), question) == Answer::No) {
            AppendLog(std::u16string(kAbandonBackup));
            return Release();
        }
        DeleteFileAt(backup);
    }
    if (!MoveFileTo(target, backup)) return FailRun();
    AppendLog(std::u16string(kOk));

    // 16: the new table; when it cannot be written whole, the backup goes back.
    Stage(Join({kSaveLine1, kTableName, kSaveLine2}));
    if (!SaveTable(target, Checked(Control::chk_rmtab))) {
        AppendLog(std::u16string(kFail));
        MoveFileTo(backup, target);
        return Release();
    }
    AppendLog(std::u16string(kOk));
    FinalCount = EntryCount;

    // 18-19: the report.
    AppendLog(std::u16string(kDone));
    AppendLog(std::u16string(kReportTitle));
    AppendLog(Join({kReportOriginal, Decimal(OriginalCount), kCrLf}));
    AppendLog(Join({kReportImported, Decimal(ImportCount), kCrLf}));
    AppendLog(Join({kReportFinal, Decimal(FinalCount), kCrLf, kCrLf}));
    AppendLog(std::u16string(kReportNote));
    FocusControl(Control::cmd_Exit);
}

}  // namespace ombrix
