// The command line of a copy of the program started again as administrator
// for a run that lacked the rights: --run "TARGET" --import=0|1 --rmtab=0|1,
// or --undo "TARGET" for an undo.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "app/services.h"

namespace ombrix::win32 {

std::wstring AdministratorRunArguments(const AdministratorRun& run);
// The run a command line names, when it is such a copy's: only an absolute
// path to a file named `tableName` (in any case) is taken as its target.
std::optional<AdministratorRun> AdministratorRunOf(const wchar_t* commandLine, const std::u16string& tableName);

}  // namespace ombrix::win32
