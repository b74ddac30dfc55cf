// install and uninstall on the console: the command's options handed to the
// input-method setup, with the terminal as its console.
#include "cli/commands.h"
#include "cli/terminal.h"
#include "imsetup/transaction.h"

namespace ombrix::cli {

namespace {

imsetup::Console Terminal() { return {&WriteOut, &WriteErr, &StopRequested}; }

}  // namespace

int RunInstall(const CommandOptions& options) {
    WatchForStop();
    const imsetup::InstallRequest request{
        options.target, [&options] { return PatchedRows(options); }, {VersionNumber(), &RowsWritten}};
    return imsetup::Install(request, Terminal());
}

int RunUninstall(const CommandOptions& options) { return imsetup::Uninstall(options.target, Terminal()); }

}  // namespace ombrix::cli
