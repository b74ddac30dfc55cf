// ombrix-cli: the patch run of the Windows program on a terminal.
//
//   ombrix-cli [--no-import] [--remove-homophones] [DIR]
//
// patches DIR/liu-uni.tab (DIR: the current directory when not given).
#include <string>
#include <vector>

#include "cli/terminal.h"
#include "codec/table.h"
#include "fileops/file_ops.h"
#include "ui/about_texts.h"
#include "ui/patch_command.h"
#include "ui/texts.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace ombrix;

constexpr char16_t kUsage[] =
    u"Usage: ombrix-cli [--no-import] [--remove-homophones] [DIR]\r\n"
    u"Patches DIR/liu-uni.tab (DIR defaults to the current directory) and keeps the\r\n"
    u"table as loaded in liu-uni.tab.bak.\r\n"
    u"\r\n"
    u"  --no-import           do not import the rare characters (匯入罕用字 off)\r\n"
    u"  --remove-homophones   leave out the homophone table (移除同音字表 on)\r\n"
    u"  --about               show the About texts\r\n"
    u"  --help                show this help\r\n"
    u"  --version             show the version\r\n"
    u"\r\n"
    u"Questions are read from standard input: y or yes answers Yes, anything else No.\r\n"
    u"Exit status: 0 when the table was patched, 1 when the run failed or was\r\n"
    u"abandoned, 2 for a wrong argument.\r\n";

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

int Run(const std::vector<std::u16string>& args) {
    std::u16string dir;
    bool haveDir = false;
    for (const auto& arg : args) {
        if (arg == u"--help" || arg == u"-h") {
            cli::WriteOut(kUsage);
            return 0;
        }
        if (arg == u"--version") {
            cli::WriteOut(std::u16string(texts::kProductName) + u" " + std::u16string(texts::kVersionText) + u"\r\n");
            return 0;
        }
        if (arg == u"--about") {
            cli::WriteOut(AboutText());
            return 0;
        }
        if (arg == u"--no-import") {
            cli::ImportChecked = false;
        } else if (arg == u"--remove-homophones") {
            cli::RmtabChecked = true;
        } else if (!arg.empty() && arg[0] == u'-' && arg != u"-") {
            cli::WriteErr(u"ombrix-cli: unknown option '" + arg + u"' (see --help)\r\n");
            return 2;
        } else if (haveDir) {
            cli::WriteErr(u"ombrix-cli: more than one directory: '" + arg + u"' (see --help)\r\n");
            return 2;
        } else {
            dir = arg;
            haveDir = true;
        }
    }

    InitStartupValues();
    // The directory given (or the current one) takes the place of the program's.
    if (!haveDir || dir.empty()) {
        AppPath.clear();
    } else {
        if (dir.back() != kPathSeparator && dir.back() != u'/') dir += kPathSeparator;
        AppPath = dir;
    }
    PatchCommand();
    const bool patched = !cli::PatchEnabled;
    cli::WriteOut(u"\r\n");
    return patched ? 0 : 1;
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    return Run(args);
}
#else
int main(int argc, char** argv) {
    std::vector<std::u16string> args;
    for (int i = 1; i < argc; ++i) {
        // A name that is not UTF-8 would come back as another name: another folder.
        if (!IsExactUtf8(argv[i])) {
            cli::WriteErr(u"ombrix-cli: an argument is not valid UTF-8; give the folder's name in UTF-8\r\n");
            return 2;
        }
        args.push_back(FromUtf8(argv[i]));
    }
    return Run(args);
}
#endif
