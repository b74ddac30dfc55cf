// ombrix-cli: the patch run of the Windows program on a terminal, and the
// check and export commands (see kUsage).
#include <string>
#include <vector>

#include "app/about_texts.h"
#include "app/additions.h"
#include "app/patch_command.h"
#include "app/texts.h"
#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/launch.h"
#include "cli/terminal.h"
#include "codec/stages.h"
#include "fileops/file_ops.h"
#include "text/utf.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace ombrix;

constexpr char16_t kUsage[] =
    u"Usage: ombrix-cli [patch] [--no-import] [--remove-homophones] [--add=FILE | --no-add] [PATH]\r\n"
    u"       ombrix-cli check [--no-import] [--remove-homophones] [--add=FILE | --no-add] [--json] [--list] [PATH]\r\n"
    u"       ombrix-cli export --format=cin|fcitx5|ibus-table|rime [--no-import]\r\n"
    u"                         [--add=FILE | --no-add] [--no-vrsf] [--id=ID] [PATH] OUTPUT\r\n"
    u"       ombrix-cli lookup [--as-patched [--no-import] [--add=FILE | --no-add]] [--json]\r\n"
    u"                         [PATH] CHARACTERS\r\n"
    u"       ombrix-cli restore [--yes] [PATH]\r\n"
#ifndef _WIN32
    u"       ombrix-cli install --for=hime|gcin|fcitx5|ibus-table|rime [--no-import]\r\n"
    u"                          [--add=FILE | --no-add] [--no-vrsf] [--id=ID] [PATH]\r\n"
    u"       ombrix-cli uninstall --for=hime|gcin|fcitx5|ibus-table|rime [--id=ID]\r\n"
#endif
    u"\r\n"
    u"PATH is a folder holding liu-uni.tab (the current folder when left out) or a\r\n"
    u"table file of any name, such as liu-uni2.tab.\r\n"
    u"\r\n"
    u"patch (the default)  patches the table and keeps the table as loaded in the\r\n"
    u"                     same name plus .bak\r\n"
    u"check                works out what a patch would do and reports it; writes nothing\r\n"
    u"export               writes the table a patch would make to OUTPUT, for other\r\n"
    u"                     input methods; with fcitx5 or rime an OUTPUT folder gets\r\n"
    u"                     the table and the input method's own file beside it\r\n"
    u"lookup               prints each character's codes in the table, shortest first:\r\n"
    u"                     CODE for a first candidate, CODE:N for the N-th\r\n"
    u"restore              undoes a patch: puts the .bak back as the table, after one\r\n"
    u"                     question; afterwards there is no .bak\r\n"
#ifndef _WIN32
    u"install              puts the table a patch would make into your input method\r\n"
    u"                     (the table itself unchanged); uninstall takes it out again\r\n"
#endif
    u"\r\n"
    u"  --no-import           do not import the rare characters (匯入罕用字 off)\r\n"
    u"  --remove-homophones   leave out the homophone table (移除同音字表 on)\r\n"
    u"  --add=FILE            add the characters of FILE instead of liu-uni-add.txt\r\n"
    u"                        beside the table\r\n"
    u"  --no-add              add no characters of the user's own, even where\r\n"
    u"                        liu-uni-add.txt is there\r\n"
    u"  --json                check, lookup: one JSON object instead of the lines\r\n"
    u"  --as-patched          lookup: in the table a patch would make (what install\r\n"
    u"                        puts into the input methods), not the table as it stands\r\n"
    u"  --no-vrsf             export, install: no codes of their own for a code's 2nd\r\n"
    u"                        to 5th candidate (the code, then v, r, s or f)\r\n"
    u"  --list                check: each repeat removed and each mark changed\r\n"
    u"  --format=FORMAT       export: cin (gcin, hime), fcitx5, ibus-table or rime\r\n"
    u"  --id=ID               export, install, uninstall: the table's id, its input\r\n"
    u"                        method's and files' name (a-z, 0-9, _); without it\r\n"
    u"                        liu-uni.tab is liu, liu-uniN.tab liuN, another name\r\n"
    u"                        its base name folded to those letters\r\n"
    u"  --yes                 restore: put the backup back without asking\r\n"
#ifndef _WIN32
    u"  --for=INPUT-METHOD    install, uninstall: hime, gcin, fcitx5, ibus-table or rime\r\n"
#endif
    u"  --about               show the About texts\r\n"
#ifdef _WIN32
    u"  --help, -h, /?        show this help\r\n"
#else
    u"  --help, -h            show this help\r\n"
#endif
    u"  --version             show the version\r\n"
    u"\r\n"
    u"Questions are read from standard input: y or yes answers Yes, anything else No.\r\n"
    u"Exit status: 0 when the table was patched (check, export: when every stage\r\n"
    u"succeeded; lookup: when every character was found; restore: when the backup\r\n"
    u"was put back), 1 when the run failed or was abandoned, 2 for a wrong argument.\r\n";

std::u16string AboutText() {
    std::u16string text = about::Caption() + u"\r\n\r\n" + about::Title() + u"\r\n";
    text += std::u16string(about::kUpdatePrefix) + std::u16string(about::kDate) + u"\r\n";
    text += std::u16string(about::kAuthorPrefix) + about::AuthorName() + u"\r\n";
    text += std::u16string(about::kUrlPrefix) + about::WebAddress() + u"\r\n";
    text += std::u16string(about::kMailPrefix) + about::MailAddress() + u"\r\n\r\n";
    text += about::ThanksList() + u"\r\n" + std::u16string(about::kPttLabel) + u"\r\n\r\n";
    text += std::u16string(about::kNotice) + u"\r\n";
    return text;
}

// Gives back the exit status, so that a caller can report and leave in one return. Status 2 keeps
// a wrong argument apart from a run that failed, which gives 1.
int Usage(const std::u16string& message) {
    cli::WriteErr(u"ombrix-cli: " + message + u" (see --help)\r\n");
    return 2;
}

// The patch, as the window's Patch button runs it, on the table PATH names:
// the folder given (or the current one) takes the place of the program's, and
// a table file given by name is patched under its own name.
int RunPatch(const cli::CommandOptions& options) {
    cli::ImportChecked = options.import;
    cli::RmtabChecked = options.rmtab;
    std::u16string dir = options.path;
    if (!dir.empty() && cli::IsFileAt(dir)) {
        // The backup of a table that stands beside it is no table to patch:
        // patched, the original would live on only as its backup's backup.
        const std::u16string suffix(texts::kBackupSuffix);
        if (dir.ends_with(suffix) && cli::IsFileAt(dir.substr(0, dir.size() - suffix.size()))) {
            cli::WriteOut(Join({texts::kErrorIsBackup1, LeafOf(dir), texts::kErrorIsBackup2}));
            return 1;
        }
        TableName = LeafOf(dir);
        dir = FolderWithSeparator(dir);
    }
    if (dir.empty()) {
        AppPath.clear();
    } else {
        AppPath = WithSeparator(dir);
    }
    cli::WatchForStop();
    bool patched = false;
    try {
        patched = PatchCommand();
    } catch (const cli::Stopped&) {
        cli::WriteOut(u"\r\n");
        cli::WriteErr(Join({texts::kConsolePrefix, texts::kConsoleStoppedWhole, texts::kCrLf}));
        return 1;
    }
    cli::WriteOut(u"\r\n");
    return patched ? 0 : 1;
}

int Run(const std::vector<std::u16string>& args) {
    const cli::Command command = cli::ParseArguments(args);
    if (!command.error.empty()) return Usage(command.error);
    using cli::CommandKind;
    switch (command.kind) {
        case CommandKind::Help:
            cli::WriteOut(kUsage);
            return 0;
        case CommandKind::Version:
            cli::WriteOut(std::u16string(texts::kProductName) + u" " + std::u16string(texts::kVersionText) + u"\r\n");
            return 0;
        case CommandKind::About:
            cli::WriteOut(AboutText());
            return 0;
        default:
            break;
    }
    cli::CommandOptions options = command.options;
    AdditionsOverride = command.addFile;
    AdditionsOff = command.noAdd;

    InitStartupValues();
    // A PATH that names nothing is a table that is not there, whichever
    // command was asked; restore may name a table that is gone beside its backup.
    const std::u16string& given = options.path;
    if (!given.empty() && KindOf(given) == FileKind::Missing &&
        !(command.kind == CommandKind::Restore &&
          KindOf(given + std::u16string(texts::kBackupSuffix)) != FileKind::Missing)) {
        const std::u16string line(texts::kConsoleNoFile);
        command.kind == CommandKind::Patch ? cli::WriteOut(line) : cli::WriteErr(line);
        return 1;
    }
    switch (command.kind) {
        case CommandKind::Export:
            return cli::RunExport(options);
        case CommandKind::Check:
            return cli::RunCheck(options);
        case CommandKind::Lookup:
            return cli::RunLookup(options);
        case CommandKind::Restore:
            return cli::RunRestore(options);
#ifndef _WIN32
        case CommandKind::Install:
            return cli::RunInstall(options);
        case CommandKind::Uninstall:
            return cli::RunUninstall(options);
#endif
        default:
            break;
    }

    return RunPatch(options);
}

}  // namespace

#ifdef _WIN32
namespace {

// Started from Explorer: one question first, the patch with its usual
// questions on Yes, and the console kept until Enter, so that the log can be read.
// With no table there, no question about it: the run's own steps say it is
// missing and offer the system folder.
int RunOnItsOwnConsole() {
    std::wstring folder(MAX_PATH, L'\0');
    const DWORD n = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    folder.resize(n < folder.size() ? n : 0);
    if (!folder.empty() && folder.back() != L'\\') folder += L'\\';
    const std::u16string table = std::u16string(folder.begin(), folder.end()) + std::u16string(texts::kTableName);
    int status = 1;
    if (KindOf(table) == FileKind::Missing) {
        status = Run({});
    } else {
        cli::WriteOut(Join({texts::kConsoleAskPatch1, table, texts::kConsoleAskPatch2, texts::kConsoleYesNo}));
        const auto line = cli::ReadLine();
        if (line && cli::IsYes(*line)) status = Run({});
    }
    cli::WriteOut(std::u16string(texts::kConsolePressEnter));
    cli::ReadLine();
    return status;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows passes the arguments as UTF-16");
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    // Two entries are enough to tell one process from several: when more are attached, the call
    // returns their number, say 3, without filling the array. A failure returns 0, which does not
    // pass for 1 either.
    DWORD processes[2] = {};
    DWORD inputMode = 0;
    // GetConsoleMode succeeds on a console handle only, so input redirected from a file or a pipe
    // gives false here.
    const bool inputIsConsole = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &inputMode) != 0;
    if (cli::StartedOnItsOwnConsole(args.empty(), GetConsoleProcessList(processes, 2), inputIsConsole)) {
        return RunOnItsOwnConsole();
    }
    return Run(args);
}
#else
int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) {
        // A name that is not UTF-8 would come back as another name: another folder.
        if (!IsExactUtf8(argv[i])) {
            // The first bad argument ends the program before Run has seen any of them, so no
            // command starts on a path that was misread.
            cli::WriteErr(u"ombrix-cli: an argument is not valid UTF-8; give the folder's name in UTF-8\r\n");
            return 2;
        }
        args.push_back(FromUtf8(argv[i]));
    }
    return Run(args);
}
#endif
