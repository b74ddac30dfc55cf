// The console's arguments read into the command they ask for, before anything
// runs: a plain value that the tests can look at.
#pragma once

#include <string>
#include <vector>

#include "cli/commands.h"

namespace ombrix::cli {

enum class CommandKind { Patch, Check, Export, Lookup, Restore, Install, Uninstall, Help, Version, About };

struct Command {
    CommandKind kind = CommandKind::Patch;
    CommandOptions options;
    std::u16string addFile;  // --add=FILE
    bool noAdd = false;      // --no-add
    // A wrong argument: what is wrong with it (the program ends with exit 2).
    std::u16string error;
};

// The command `args` (the arguments after the program's name) ask for. Reads
// nothing but whether a first word that is no command names a file or folder.
Command ParseArguments(std::vector<std::u16string> args);

}  // namespace ombrix::cli
