#include "app/restore_run.h"

#include "app/patch_command.h"
#include "app/texts.h"
#include "fileops/file_ops.h"

namespace ombrix {

RestoreResult RestoreBackup(TableFiles& files, const RestoreSeams& seams) {
    using namespace texts;
    const std::u16string name = LeafOf(files.Table());
    const auto failed = [&](const FileOutcome& why, const std::u16string& file) {
        return seams.explain(why, file) ? RestoreResult::Restarted : RestoreResult::Unchanged;
    };
    FileOutcome why;
    switch (files.Lock(why)) {
        case LockResult::Taken:
            break;
        case LockResult::Busy:
            seams.err(std::u16string(kErrorBusy));
            return RestoreResult::Unchanged;
        case LockResult::Failed:
            seams.err(Join({kErrorLock1, files.LockName(), kErrorLock2}));
            return failed(why, files.LockName());
    }
    // What a run cut off left under the temporary names goes first: a
    // restore killed after its rename leaves the table it replaced there.
    files.RemoveLeftovers();
    const FileKind backup = KindOf(files.Backup());
    if (backup == FileKind::Missing) {
        seams.err(Join({kErrorNoBackup1, files.Backup(), kErrorNoBackup2}));
        return RestoreResult::Unchanged;
    }
    const std::u16string refused = Join({kErrorBadBackup1, files.Backup(), kErrorNoBackup2});
    if (backup != FileKind::Regular) {
        seams.err(refused + ReasonLine({false, FileCause::NotRegular, 0}, files.Backup(), false));
        return RestoreResult::Unchanged;
    }
    const FileKind current = KindOf(files.Table());
    if (current != FileKind::Missing && current != FileKind::Regular) {
        seams.err(refused + ReasonLine({false, FileCause::NotRegular, 0}, files.Table(), false));
        return RestoreResult::Unchanged;
    }
    const bool secondName = files.BackupIsTable();
    if (!secondName) {
        // The backup is read once and must be a table, as a table to be
        // patched must; only that file is renamed.
        const FileOutcome read = files.ReadBackup();
        if (!read || !IsTableFile(files.BackupBytes())) {
            seams.err(refused + (read || read.cause == FileCause::Malformed ? std::u16string(kReasonBackupNotTable)
                                                                            : ReasonLine(read, files.Backup(), false)));
            return RestoreResult::Unchanged;
        }
    }
    if (seams.stopped()) return RestoreResult::Unchanged;
    if (!seams.ask(files, current != FileKind::Missing, secondName)) {
        files.ReleaseBackup();
        seams.err(seams.declined);
        return RestoreResult::Unchanged;
    }
    if (seams.stopped()) return RestoreResult::Unchanged;
    seams.out(Join({kUndoLine1, name, kUndoLine2}));
    const FileOutcome restored = files.Restore();
    if (!restored) {
        seams.out(std::u16string(kFail));
        if (restored.cause == FileCause::Changed) {
            seams.err(std::u16string(kReasonBackupChanged));
            return RestoreResult::Unchanged;
        }
        return failed(restored, files.Table());
    }
    seams.out(std::u16string(kOk));
    seams.out(Join({kUndone1, files.Table(), kUndone2}));
    return RestoreResult::Restored;
}

}  // namespace ombrix
