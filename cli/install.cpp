// install and uninstall on the console: the command's options handed to the
// input-method setup, with the terminal as its console.
#include "cli/commands.h"
#include "cli/terminal.h"
#include "imsetup/transaction.h"
#include "text/utf.h"

namespace ombrix::cli {

namespace {

imsetup::Console Terminal() { return {&WriteOut, &WriteErr, &StopRequested}; }

// hime and gcin load 嘸蝦米 from one file of a fixed name: a table of
// another id has no place there. False, having said so, for such an id.
bool OneTableOnly(const CommandOptions& options, const std::string& id) {
    if (id == "liu" || (options.target != "hime" && options.target != "gcin")) return true;
    WriteErr(u"ombrix-cli: " + FromUtf8(options.target) +
             u" 只從固定的 noseeing.gtab 載入嘸蝦米（Ctrl+Alt+9），無法另外安裝 " + FromUtf8(id) +
             u"：要以這個字根檔取代嘸蝦米，請加上 --id=liu\r\n");
    return false;
}

}  // namespace

int RunInstall(const CommandOptions& options) {
    const auto name = TableNameOf(options);
    if (!name || !OneTableOnly(options, name->id)) return 2;
    WatchForStop();
    const imsetup::InstallRequest request{
        options.target, *name, [&options] { return PatchedRows(options); }, {VersionNumber(), &RowsWritten}};
    return imsetup::Install(request, Terminal());
}

int RunUninstall(const CommandOptions& options) {
    if (!OneTableOnly(options, options.id.empty() ? "liu" : options.id)) return 2;
    return imsetup::Uninstall(options.target, options.id, Terminal());
}

}  // namespace ombrix::cli
