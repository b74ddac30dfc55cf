// The patch command: one run from choosing the table file to the final report.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "codec/pipeline.h"
#include "fileops/table_files.h"

namespace ombrix {

// The program's directory, set once at start-up.
extern std::u16string AppPath;
// Where the program file itself stands, as at start-up: the console may give
// AppPath another folder, this one stays.
extern std::u16string ProgramFolder;
// The table file's name in that directory: "liu-uni.tab" (the console can
// name another file of the same kind).
extern std::u16string TableName;
// The table of the run this program was started again as administrator for;
// empty when it was started as usual. A run then takes it instead of choosing.
extern std::u16string RestartTarget;
// Entries as loaded and as saved by the last run.
extern std::int32_t OriginalCount;
extern std::int32_t FinalCount;

// The pieces of a text one after the other.
std::u16string Join(std::initializer_list<std::u16string_view> pieces);
// LeafOf, the name of a file at the end of its path, is in fileops/paths.h.

// The log line a stage starts with.
std::u16string_view StageLine(Stage stage);

// The line of the log that names why a file step failed and what to do,
// ending in CRLF; `file` is the file the step was about, `writing` whether the
// step wrote.
std::u16string ReasonLine(const FileOutcome& why, const std::u16string& file, bool writing);

// True when `bytes` pass a table's load checks (size, header, blocks, index
// total). The codec's blocks are left as that load leaves them.
bool IsTableFile(const std::vector<std::uint8_t>& bytes);

// The line that says the folder needs administrator rights; without the advice
// to copy the table beside the program when the program stands beside `file`.
std::u16string AdministratorLine(const std::u16string& file);

// The click handler of cmd_Patch. True when the run ended well: the new table
// written, or nothing to write.
bool PatchCommand();

// The table an undo works on: the one beside the program when it or its
// backup is there, otherwise the one in the system folder (the copy started
// again as administrator: its own).
std::u16string UndoTarget();
// True when a backup that is a table stands beside UndoTarget(), with or
// without the table, or a plain file there that cannot be read now (the undo
// then says why). Loads the backup into the codec's blocks to check it.
bool UndoAvailable();
// The window's undo: after one question, puts the backup back in the table's
// place in one transaction, with the console restore's lines in the log.
void UndoCommand();

// The table the window's lookup reads: the one beside the program, or its
// backup when the table is gone.
std::u16string LookupTarget();
// True when LookupTarget() can be read and loads as a table; loads it into a
// value of its own to check it.
bool LookupAvailable();

// Sets UseWideApi and then AppPath, in that order: the program's directory
// depends on which file calls are used.
void InitStartupValues();

}  // namespace ombrix
