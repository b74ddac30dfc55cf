// The command line of a copy of the program started again as administrator.
#include "win32/restart_arguments.h"

#include <shellapi.h>

#include <vector>

#include "fileops/paths.h"
#include "win32/wide.h"

namespace ombrix::win32 {

namespace {

// One argument as CommandLineToArgvW splits it back: in quotes, a quote
// escaped, and the backslashes before a quote (or the closing one) doubled.
std::wstring Quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

}  // namespace

std::wstring AdministratorRunArguments(const AdministratorRun& run) {
    if (run.undo) return L"--undo " + Quoted(std::wstring(W(run.target)));
    return L"--run " + Quoted(std::wstring(W(run.target))) + L" --import=" + (run.import ? L"1" : L"0") + L" --rmtab=" +
           (run.rmtab ? L"1" : L"0");
}

std::optional<AdministratorRun> AdministratorRunOf(const wchar_t* commandLine, const std::u16string& tableName) {
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return std::nullopt;
    std::vector<std::wstring> args(argv, argv + count);
    LocalFree(argv);
    // The program's own name, then the four arguments in their order; or
    // the undo's two.
    const bool undo = args.size() == 3 && args[1] == L"--undo";
    if (!undo && (args.size() != 5 || args[1] != L"--run")) return std::nullopt;
    const std::wstring& target = args[2];
    const auto flag = [](const std::wstring& arg, const wchar_t* name) -> std::optional<bool> {
        const std::wstring prefix = std::wstring(name) + L"=";
        if (arg == prefix + L"1") return true;
        if (arg == prefix + L"0") return false;
        return std::nullopt;
    };
    const auto import = undo ? std::optional<bool>(true) : flag(args[3], L"--import");
    const auto rmtab = undo ? std::optional<bool>(false) : flag(args[4], L"--rmtab");
    if (!import || !rmtab) return std::nullopt;
    const bool absolute = (target.size() > 3 && target[1] == L':' && (target[2] == L'\\' || target[2] == L'/')) ||
                          target.starts_with(L"\\\\");
    const std::u16string leaf = LeafOf(std::u16string(target.begin(), target.end()));
    const std::wstring wanted(W(tableName));
    if (!absolute || CompareStringOrdinal(W(leaf), static_cast<int>(leaf.size()), wanted.c_str(),
                                          static_cast<int>(wanted.size()), TRUE) != CSTR_EQUAL) {
        return std::nullopt;
    }
    return AdministratorRun{std::u16string(target.begin(), target.end()), *import, *rmtab, undo};
}

}  // namespace ombrix::win32
