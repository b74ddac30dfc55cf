// The console's arguments read into a command, without running it.
#include <gtest/gtest.h>

#include "cli/arguments.h"
#include "formats/table_name.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

using cli::CommandKind;

// Copies each word into a string of its own, so a caller may pass c_str() of a temporary: the
// temporary only has to outlive the full expression that calls this. The list holds the words
// after the program's name, which is why an empty list can stand for a run without arguments.
std::vector<std::u16string> Args(std::initializer_list<const char16_t*> words) {
    std::vector<std::u16string> out;
    for (const char16_t* w : words) out.emplace_back(w);
    return out;
}

// Each row pairs the words with the kind of command they must give and a predicate over the fields
// that row is about. Fields a predicate leaves out are not checked, so a new option needs a row
// that names it.
TEST(Arguments, EachCommandWordAndOptionLandsWhereItBelongs) {
    const struct {
        const char* what;
        std::vector<std::u16string> args;
        // Compared apart from the predicate, so the --help and --version rows can accept any
        // fields and still pin the kind and the empty error.
        CommandKind kind;
        // A std::function gives the lambdas of all rows one type, so they fit in one array.
        std::function<bool(const cli::Command&)> holds;
    } cases[] = {
        {"nothing: a patch of the current folder", Args({}), CommandKind::Patch,
         [](const cli::Command& c) { return c.options.path.empty() && c.options.import && !c.options.rmtab; }},
        {"patch with both options", Args({u"patch", u"--no-import", u"--remove-homophones", u"."}), CommandKind::Patch,
         [](const cli::Command& c) { return c.options.path == u"." && !c.options.import && c.options.rmtab; }},
        {"check --json --list", Args({u"check", u"--json", u"--list", u"."}), CommandKind::Check,
         [](const cli::Command& c) { return c.options.json && c.options.list; }},
        {"export takes PATH and OUTPUT", Args({u"export", u"--format=rime", u"dir", u"out"}), CommandKind::Export,
         [](const cli::Command& c) {
             // Two plain words after export are PATH and then OUTPUT. The next row gives one word,
             // "-", and it must land in output with path left empty: the required argument is
             // filled first.
             return c.options.format == "rime" && c.options.path == u"dir" && c.options.output == u"out";
         }},
        {"export with OUTPUT alone", Args({u"export", u"--format=cin", u"-"}), CommandKind::Export,
         [](const cli::Command& c) { return c.options.path.empty() && c.options.output == u"-"; }},
        {"export --no-vrsf", Args({u"export", u"--no-vrsf", u"--format=cin", u"-"}), CommandKind::Export,
         [](const cli::Command& c) { return !c.options.vrsf; }},
        {"export makes the v/r/s/f codes unless told", Args({u"export", u"--format=cin", u"-"}), CommandKind::Export,
         [](const cli::Command& c) { return c.options.vrsf; }},
        {"lookup with CHARACTERS alone", Args({u"lookup", u"對"}), CommandKind::Lookup,
         [](const cli::Command& c) {
             // The same rule as for export: a single word is the CHARACTERS, and a PATH counts
             // only when a second word follows it.
             return c.options.path.empty() && c.options.characters == u"對" && !c.options.asPatched;
         }},
        {"lookup with PATH, --as-patched and its options",
         Args({u"lookup", u"--as-patched", u"--no-import", u"--add=mine.txt", u"--json", u"dir", u"對"}),
         CommandKind::Lookup,
         [](const cli::Command& c) {
             // --no-import and --add= are given together with --as-patched here; the table of
             // errors below has --no-import and --no-add refused for a lookup without it. The file
             // of additions is a member of the command itself, not of its options.
             return c.options.path == u"dir" && c.options.characters == u"對" && c.options.asPatched &&
                    !c.options.import && c.addFile == u"mine.txt" && c.options.json;
         }},
        {"restore --yes", Args({u"restore", u"--yes", u"."}), CommandKind::Restore,
         [](const cli::Command& c) { return c.options.yes; }},
        {"--add=FILE", Args({u"check", u"--add=mine.txt", u"."}), CommandKind::Check,
         [](const cli::Command& c) { return c.addFile == u"mine.txt" && !c.noAdd; }},
        {"--no-add", Args({u"--no-add", u"."}), CommandKind::Patch, [](const cli::Command& c) { return c.noAdd; }},
        {"--help alone", Args({u"--help"}), CommandKind::Help, [](const cli::Command&) { return true; }},
        {"--version alone", Args({u"--version"}), CommandKind::Version, [](const cli::Command&) { return true; }},
#ifndef _WIN32
        {"install --for=", Args({u"install", u"--for=hime", u"--no-import", u"."}), CommandKind::Install,
         [](const cli::Command& c) { return c.options.target == "hime" && !c.options.import; }},
        {"install --no-vrsf", Args({u"install", u"--for=rime", u"--no-vrsf"}), CommandKind::Install,
         [](const cli::Command& c) { return !c.options.vrsf; }},
        {"uninstall --for=", Args({u"uninstall", u"--for=gcin"}), CommandKind::Uninstall,
         [](const cli::Command& c) { return c.options.target == "gcin" && c.options.id.empty(); }},
        {"install --id=", Args({u"install", u"--for=fcitx5", u"--id=liu4", u"."}), CommandKind::Install,
         [](const cli::Command& c) { return c.options.id == "liu4" && c.options.path == u"."; }},
        {"uninstall --id=", Args({u"uninstall", u"--id=my_table_2", u"--for=rime"}), CommandKind::Uninstall,
         [](const cli::Command& c) { return c.options.id == "my_table_2" && c.options.target == "rime"; }},
#endif
        {"export --id=", Args({u"export", u"--format=cin", u"--id=liu", u"-"}), CommandKind::Export,
         [](const cli::Command& c) { return c.options.id == "liu"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const cli::Command got = cli::ParseArguments(c.args);
        // The check does not end the test, so the kind and the predicate are still tried when the
        // parser reports an error. The path converts the UTF-16 message to a narrow string the
        // stream can print.
        EXPECT_TRUE(got.error.empty()) << fs::path(got.error).string();
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_TRUE(c.holds(got));
    }
}

// Every choice the help lists is taken (the console tests check the list).
TEST(Arguments, EveryFormatAndInputMethodIsTaken) {
    for (const char16_t* format : {u"cin", u"fcitx5", u"ibus-table", u"rime"}) {
        // The joined option is a temporary that lives to the end of this whole statement, long
        // enough for Args to copy it. The closing "-" is the OUTPUT that export insists on;
        // without it the row would fail for a reason other than its format.
        const cli::Command got =
            cli::ParseArguments(Args({u"export", (u"--format=" + std::u16string(format)).c_str(), u"-"}));
        EXPECT_TRUE(got.error.empty()) << fs::path(got.error).string();
        // The option arrives as UTF-16 but is kept as a narrow string, so u"rime" has to be
        // converted before the two can be compared.
        EXPECT_EQ(got.options.format, ToUtf8(format));
    }
#ifndef _WIN32
    // Both commands are tried with each of the five names, ten parses in all. The block is left
    // out on Windows, where the table of errors expects install to be an unknown command.
    for (const char16_t* command : {u"install", u"uninstall"}) {
        for (const char16_t* im : {u"hime", u"gcin", u"fcitx5", u"ibus-table", u"rime"}) {
            // No path is given because uninstall refuses one, while install does without it; the
            // same words therefore suit both commands.
            const cli::Command got = cli::ParseArguments(Args({command, (u"--for=" + std::u16string(im)).c_str()}));
            EXPECT_TRUE(got.error.empty()) << fs::path(got.error).string();
            EXPECT_EQ(got.options.target, ToUtf8(im));
        }
    }
#endif
}

TEST(Arguments, AWrongArgumentSaysWhatIsWrong) {
    const struct {
        std::vector<std::u16string> args;
        // A part of the message, not the whole, so the rest may be reworded freely. It must stay
        // specific enough to tell one refusal from another. For the --id= rows it is the start of
        // the rule; the row of 65 letters is one beyond the 64 allowed.
        const char16_t* says;
    } cases[] = {
        {Args({u"chek"}), u"unknown command 'chek'"},
        {Args({u"check", u"--format=cin"}), u"unknown option '--format=cin'"},
        {Args({u"export", u"dir", u"out"}), u"export needs --format="},
        {Args({u"export", u"--format=xml", u"out"}), u"unknown format '--format=xml'"},
        {Args({u"export", u"--format=cin"}), u"export needs an OUTPUT file"},
        {Args({u"patch", u"a", u"b"}), u"more than one path: 'b'"},
        {Args({u"restore", u"--no-import"}), u"unknown option '--no-import'"},
        {Args({u"--add=x", u"--no-add"}), u"--add= and --no-add exclude each other"},
        {Args({u"--add="}), u"--add= needs a file"},
        {Args({u"--help", u"."}), u"--help takes no other arguments"},
        {Args({u"lookup"}), u"lookup needs the CHARACTERS"},
        {Args({u"lookup", u"dir", u""}), u"lookup needs the CHARACTERS"},
        {Args({u"lookup", u"a", u"b", u"c"}), u"more than one path: 'c'"},
        {Args({u"lookup", u"--no-import", u"對"}), u"only with --as-patched"},
        {Args({u"lookup", u"--no-add", u"對"}), u"only with --as-patched"},
        {Args({u"lookup", u"--list", u"對"}), u"unknown option '--list'"},
        {Args({u"check", u"--no-vrsf"}), u"unknown option '--no-vrsf'"},
        {Args({u"check", u"--as-patched"}), u"unknown option '--as-patched'"},
        {Args({u"check", u"--id=liu4"}), u"unknown option '--id=liu4'"},
        {Args({u"export", u"--format=cin", u"--id=", u"-"}), u"--id= takes 1 to 64 lower-case letters"},
        {Args({u"export", u"--format=cin", u"--id=Liu4", u"-"}), u"--id= takes 1 to 64 lower-case letters"},
        {Args({u"export", u"--format=cin", u"--id=keyboard-us", u"-"}), u"--id= takes 1 to 64 lower-case letters"},
        {Args({u"export", u"--format=cin", u"--id=嘸蝦米", u"-"}), u"--id= takes 1 to 64 lower-case letters"},
        {Args({u"export", u"--format=cin", (u"--id=" + std::u16string(65, u'a')).c_str(), u"-"}),
         u"--id= takes 1 to 64 lower-case letters"},
        {Args({u"export", u"--format=rime", u"--id=luna_pinyin", u"-"}),
         u"--id=luna_pinyin is already the id of an input method of rime-data-luna-pinyin"},
#ifndef _WIN32
        {Args({u"install", u"--for=fcitx5", u"--id=pinyin"}), u"--id=pinyin is already the id of an input method"},
        {Args({u"uninstall", u"--for=rime", u"--id=cangjie5"}), u"--id=cangjie5 is already the id"},
        {Args({u"install", u"--for=hime", u"--no-vrsf", u"--as-patched"}), u"unknown option '--as-patched'"},
        {Args({u"install", u"."}), u"install and uninstall need --for="},
        {Args({u"install", u"--for="}), u"install and uninstall need --for="},
        {Args({u"install", u"--for=kime", u"."}), u"unknown input method '--for=kime'"},
        {Args({u"uninstall", u"--for=Hime"}), u"unknown input method '--for=Hime'"},
        {Args({u"install", u"--for=ibus"}), u"unknown input method '--for=ibus'"},
        {Args({u"uninstall", u"--for=hime", u"."}), u"uninstall takes --for=INPUT-METHOD and --id=ID only"},
#else
        {Args({u"install", u"--for=hime"}), u"unknown command 'install'"},
#endif
    };
    for (const auto& c : cases) {
        const cli::Command got = cli::ParseArguments(c.args);
        // An empty error fails here too, since the expected text is not found in it. The kind and
        // options left beside an error are not checked, so nothing here promises what they hold.
        EXPECT_NE(got.error.find(c.says), std::u16string::npos)
            << fs::path(c.args.front()).string() << ": " << fs::path(got.error).string();
    }
}

// Each table's id and shown name from its file name, or from --id.
TEST(TableNames, EachTableFileGetsAnIdAndANameOfItsOwn) {
    // Without --id the extension goes, letters become lower case, a run of other characters
    // becomes one underscore, and such runs at the ends are dropped: "My Table (2024).tab" gives
    // my_table_2024. Underscores already in the name stay, as in __x__. The shown name keeps the
    // spelling of the file, and a plain number after liu-uni is shown as that number.
    const struct {
        const char* file;
        const char* id;  // --id= ("" none)
        // The value "liu_" is not compared as it stands: it marks the row whose id ends in digits
        // of a hash, for which the loop checks the length and the beginning instead.
        const char* wantId;
        const char* wantShown;
    } cases[] = {
        {"liu-uni.tab", "", "liu", "嘸蝦米"},
        {"LIU-UNI.TAB", "", "liu", "嘸蝦米"},
        {"liu-uni4.tab", "", "liu4", "嘸蝦米 4"},
        {"liu-uni10.tab", "", "liu10", "嘸蝦米 10"},
        {"Liu-Uni2.TAB", "", "liu2", "嘸蝦米 2"},
        {"liu-uni-old.tab", "", "liu_uni_old", "嘸蝦米 (liu-uni-old)"},
        {"liu-uni4x.tab", "", "liu_uni4x", "嘸蝦米 (liu-uni4x)"},
        {"My Table (2024).tab", "", "my_table_2024", "嘸蝦米 (My Table (2024))"},
        {"  __x__ .tab", "", "__x__", "嘸蝦米 (  __x__ )"},
        {"嘸蝦米 官方版.tab", "", "liu_", "嘸蝦米 (嘸蝦米 官方版)"},  // the id's digits below
        {"我的table.v2.tab", "", "table_v2", "嘸蝦米 (我的table.v2)"},
        {"liu-uni", "", "liu", "嘸蝦米"},  // no extension
        {".tab", "", "tab", "嘸蝦米 (.tab)"},
        {"liu-uni.tab", "mine", "mine", "嘸蝦米 (mine)"},
        {"liu-uni4.tab", "liu", "liu", "嘸蝦米"},
        {"liu-uni4.tab", "liu4", "liu4", "嘸蝦米 4"},
        {"liu-uni4.tab", "other", "other", "嘸蝦米 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + std::string(" --id=") + c.id);
        // Rows without an id use the call with one argument, so they test the id made from the
        // file name; the others test that a given id wins over it.
        const formats::TableName got = *c.id ? formats::NameOfTable(c.file, c.id) : formats::NameOfTable(c.file);
        if (std::string(c.wantId) == "liu_") {
            // Nothing left of the name: liu_ and the first 8 hex digits of its SHA-256.
            EXPECT_EQ(got.id.size(), 12u);
            EXPECT_TRUE(got.id.starts_with("liu_")) << got.id;
        } else {
            EXPECT_EQ(got.id, c.wantId);
        }
        // Ids made from a name must pass the same test as given ones, the hashed one included.
        EXPECT_TRUE(formats::IsTableId(got.id)) << got.id;
        EXPECT_EQ(got.shown, c.wantShown);
        // Holds as written because no row has a line end in its file name; the case below shows a
        // line end replaced by a space.
        EXPECT_EQ(got.file, c.file);
    }
    // The SHA-256 of "嘸蝦米.tab" (UTF-8) begins 773be492; another name, other digits.
    EXPECT_EQ(formats::NameOfTable("嘸蝦米.tab").id, "liu_773be492");
    // Neither name leaves a character for the id, so only the hash keeps two such tables from
    // sharing one.
    EXPECT_NE(formats::NameOfTable("嘸蝦米.tab").id, formats::NameOfTable("蝦米.tab").id);
    // A line end in a file's name never reaches a line of the exports.
    EXPECT_EQ(formats::NameOfTable("a\nb.tab").file, "a b.tab");
    // Names that fold to another input method's id are that id (refused by export and install).
    EXPECT_EQ(formats::NameOfTable("Pinyin.tab").id, "pinyin");
    // NameOfTable returns a taken id without objecting; finding the clash is left to IdUsedBy,
    // which gives null for a free id.
    EXPECT_NE(formats::IdUsedBy("pinyin"), nullptr);
    for (const char* used : {"pinyin", "cangjie", "luna_pinyin", "rime", "boshiamy", "default", "chewing"}) {
        EXPECT_NE(formats::IdUsedBy(used), nullptr) << used;
    }
    // The table above derives these four ids from file names, so reserving one of them would get
    // an ordinary table refused under its default id.
    for (const char* free : {"liu", "liu4", "liu_uni_old", "my_table_2024"}) {
        EXPECT_EQ(formats::IdUsedBy(free), nullptr) << free;
    }
}

}  // namespace
}  // namespace ombrix::test
