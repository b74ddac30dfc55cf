// Undoing a patch: the backup put back in the table's place in one transaction
// under the lock (the backup read once and checked to be a table, flushed,
// renamed, the folder flushed), for both front ends. Each says its lines and
// asks its question in its own way.
#pragma once

#include <functional>
#include <string>

#include "fileops/table_files.h"

namespace ombrix {

struct RestoreSeams {
    // Lines of progress, and of errors (each ends in CRLF or is the part of
    // a line a stage result completes).
    std::function<void(const std::u16string&)> out, err;
    // The question before anything changes; `tableThere` whether a table
    // stands at its name, `secondName` whether the backup is the table itself.
    std::function<bool(const TableFiles& files, bool tableThere, bool secondName)> ask;
    // Why a file step failed, said once; true when the program starts again
    // (as administrator) and this one ends. Gets the step's outcome and the
    // file it was about.
    std::function<bool(const FileOutcome& why, const std::u16string& file)> explain;
    // True when the run was asked to stop; checked before anything changes.
    std::function<bool()> stopped = [] { return false; };
    // What a No says.
    std::u16string declined;
};

enum class RestoreResult {
    Restored,   // the backup is the table now; there is no backup
    Unchanged,  // refused, declined, stopped or failed: the files are as they were
    Restarted,  // the program starts again as administrator for it
};

RestoreResult RestoreBackup(TableFiles& files, const RestoreSeams& seams);

}  // namespace ombrix
