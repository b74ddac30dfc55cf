/*
 * Reads the words after the program's name into a Command and runs nothing. The first word is
 * matched against a table of commands and taken off; a loop then tests the remaining words against
 * the options that command accepts and keeps the others as paths. After the loop, with their
 * number known, the paths become table, output or characters, and options are checked against each
 * other. The first mistake ends the parse, so a caller must look at the error before using the
 * kind or the options, which may be half filled by then.
 */
#include "cli/arguments.h"

#include <string_view>

#include "fileops/file_ops.h"
#include "formats/table_name.h"
#include "text/utf.h"

namespace ombrix::cli {

namespace {

// On other systems /? can be an ordinary path, so it asks for help on Windows alone.
bool IsHelp(const std::u16string& arg) {
#ifdef _WIN32
    if (arg == u"/?") return true;
#endif
    return arg == u"--help" || arg == u"-h";
}

// Works on a copy: the result keeps the kind and the options read so far and differs from the
// caller's Command in its error alone.
Command Wrong(Command c, std::u16string error) {
    c.error = std::move(error);
    return c;
}

}  // namespace

Command ParseArguments(std::vector<std::u16string> args) {
    Command c;
    bool named = false;
    if (!args.empty()) {
        const struct {
            std::u16string_view word;
            CommandKind kind;
        } commands[] = {
            {u"patch", CommandKind::Patch},
            {u"check", CommandKind::Check},
            {u"export", CommandKind::Export},
            {u"lookup", CommandKind::Lookup},
            {u"restore", CommandKind::Restore},
#ifndef _WIN32
            // Windows has none of these input methods: an unknown command there.
            {u"install", CommandKind::Install},
            {u"uninstall", CommandKind::Uninstall},
#endif
        };
        // The word is taken off after the loop, not inside it, where the next word would be
        // compared in its place. In "check check" the second word is therefore a path.
        for (const auto& known : commands) {
            if (args[0] == known.word) {
                c.kind = known.kind;
                named = true;
            }
        }
        if (named) args.erase(args.begin());
    }
    // A first word that names no command and no file or folder is a mistyped
    // command, never a path to patch.
    if (!named && !args.empty() && (args[0].empty() || args[0][0] != u'-') && !IsHelp(args[0]) &&
        !FileExists(args[0])) {
        // A word that starts with - passes the test above and is left to the option loop:
        // "--no-import" alone is a patch with one option.
        return Wrong(c, u"unknown command '" + args[0] + u"'");
    }
    CommandOptions& options = c.options;
    std::vector<std::u16string> paths;
    const bool check = c.kind == CommandKind::Check, exporting = c.kind == CommandKind::Export,
               restoring = c.kind == CommandKind::Restore, installing = c.kind == CommandKind::Install,
               uninstalling = c.kind == CommandKind::Uninstall, lookup = c.kind == CommandKind::Lookup;
    bool patchOption = false;  // --no-import, --add= or --no-add, which lookup takes only --as-patched
    for (const auto& arg : args) {
        const bool help = IsHelp(arg);
        // The command word is already off the list, so "check --help" arrives here as one word and
        // gives Help, while "--help --version" is refused.
        if (help || arg == u"--version" || arg == u"--about") {
            // Each stands alone: anything beside it is a mistake, not ignored.
            if (args.size() != 1) return Wrong(c, arg + u" takes no other arguments");
            c.kind = help ? CommandKind::Help : arg == u"--version" ? CommandKind::Version : CommandKind::About;
            return c;
        }
        if (arg.starts_with(u"--for=") && (installing || uninstalling)) {
            // An empty --for= passes here and is refused after the loop, together with an absent
            // one.
            options.target = ToUtf8(arg.substr(6));
            if (!options.target.empty() && options.target != "hime" && options.target != "gcin" &&
                options.target != "fcitx5" && options.target != "ibus-table" && options.target != "rime") {
                return Wrong(c, u"unknown input method '" + arg + u"'");
            }
        } else if (arg.starts_with(u"--id=") && (exporting || installing || uninstalling)) {
            options.id = ToUtf8(arg.substr(5));
            if (!formats::IsTableId(options.id)) {
                return Wrong(c, u"--id= takes 1 to 64 lower-case letters, digits and _: '" + arg + u"'");
            }
            if (const char* by = formats::IdUsedBy(options.id)) {
                return Wrong(c, u"--id=" + arg.substr(5) + u" is already the id of an input method of " + FromUtf8(by) +
                                    u": choose another");
            }
        } else if (uninstalling) {
            // Whatever has matched neither --for= nor --id= ends here for uninstall, paths
            // included, so this branch must stay below those two and above the general ones.
            return Wrong(c, u"uninstall takes --for=INPUT-METHOD and --id=ID only");
        } else if (arg == u"--yes" && restoring) {
            options.yes = true;
        } else if (arg == u"--no-import" && !restoring) {
            options.import = false;
            patchOption = true;
        } else if (arg == u"--remove-homophones" && !exporting && !restoring && !installing && !lookup) {
            options.rmtab = true;
        } else if (arg.starts_with(u"--add=") && !restoring) {
            // 6 is the length of --add=. An empty name must not get through, because an empty
            // addFile stands for the option not being given.
            if (arg.size() == 6) return Wrong(c, u"--add= needs a file");
            c.addFile = arg.substr(6);
            patchOption = true;
        } else if (arg == u"--no-add" && !restoring) {
            c.noAdd = true;
            patchOption = true;
        } else if ((arg == u"--json" && (check || lookup)) || (arg == u"--list" && check)) {
            (arg == u"--json" ? options.json : options.list) = true;
        } else if (arg == u"--as-patched" && lookup) {
            options.asPatched = true;
        } else if (arg == u"--no-vrsf" && (exporting || installing)) {
            options.vrsf = false;
        } else if (arg.starts_with(u"--format=") && exporting) {
            options.format = ToUtf8(arg.substr(9));
            if (options.format != "cin" && options.format != "rime" && options.format != "fcitx5" &&
                options.format != "ibus-table") {
                return Wrong(c, u"unknown format '" + arg + u"'");
            }
        } else if (!arg.empty() && arg[0] == u'-' && arg != u"-") {
            // A lone - and an empty word go on as paths: export takes - for standard output, and
            // lookup refuses an empty last path below.
            return Wrong(c, u"unknown option '" + arg + u"'");
        } else {
            paths.push_back(arg);
        }
    }
    // Tested after the loop, so that the order of the options does not matter.
    if (c.noAdd && !c.addFile.empty()) return Wrong(c, u"--add= and --no-add exclude each other");
    if (lookup && patchOption && !options.asPatched) {
        return Wrong(c, u"lookup takes --no-import, --add= and --no-add only with --as-patched");
    }
    const std::size_t most = exporting || lookup ? 2 : 1;
    // The index is that of the first path too many: check with two paths names the second, export
    // with three names the third.
    if (paths.size() > most) return Wrong(c, u"more than one path: '" + paths[most] + u"'");
    if (exporting) {
        if (options.format.empty()) return Wrong(c, u"export needs --format=cin, fcitx5, ibus-table or rime");
        if (paths.empty()) return Wrong(c, u"export needs an OUTPUT file");
        // The last path is the output and the one before it the table. A single path is thus the
        // output, and options.path stays empty.
        options.output = paths.back();
        if (paths.size() == 2) options.path = paths[0];
    } else if (lookup) {
        if (paths.empty() || paths.back().empty()) return Wrong(c, u"lookup needs the CHARACTERS to look up");
        options.characters = paths.back();
        if (paths.size() == 2) options.path = paths[0];
    } else if (!paths.empty()) {
        options.path = paths[0];
    }
    if ((installing || uninstalling) && options.target.empty()) {
        return Wrong(c, u"install and uninstall need --for=hime, gcin, fcitx5, ibus-table or rime");
    }
    return c;
}

}  // namespace ombrix::cli
