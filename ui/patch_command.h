// The patch command: one run from choosing the table file to the final report.
#pragma once

#include <cstdint>
#include <string>

namespace ombrix {

// The program's directory, set once at start-up.
extern std::u16string AppPath;
// The table file's name in that directory: "liu-uni.tab" (the console can
// name another file of the same kind).
extern std::u16string TableName;
// Entries as loaded and as saved by the last run.
extern std::int32_t OriginalCount;
extern std::int32_t FinalCount;

// The click handler of cmd_Patch.
void PatchCommand();

// Sets UseWideApi and then AppPath, in that order: the program's directory
// depends on which file calls are used.
void InitStartupValues();

}  // namespace ombrix
