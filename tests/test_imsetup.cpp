// The install record as text and back, and the catalogue's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imsetup/catalogue.h"
#include "imsetup/record.h"

namespace ombrix::imsetup {
namespace {

// Has the length and the hex digits of a SHA-256 but is the digest of nothing; the parser can
// check only its form.
const std::string kSha(64, 'a');

// Builds a record that fills the optional fields of each kind of change, so that a field dropped
// or swapped by RecordText or ParseRecord shows up as an inequality.
Record EveryKind() {
    Record r;
    r.done = true;
    r.previous = "/h/.local/share/ombrix/installed-rime.1-1.before";
    // The type is left at its default; a folder carries only its path.
    Change folder;
    folder.path = "/h/.config/ibus/rime";
    Change file;
    file.type = Change::Type::File, file.path = "/h/.config/ibus/rime/liu.schema.yaml", file.sha = kSha;
    file.aside = file.path + ".bak", file.movedNow = true, file.saved = "/h/s.before", file.savedSha = kSha;
    Change edit;
    edit.type = Change::Type::Edit, edit.path = "/h/.config/ibus/rime/default.custom.yaml", edit.kind = "menu";
    edit.extra = "luna_pinyin", edit.made = true, edit.sha = kSha, edit.link = "../dotfiles/default.custom.yaml";
    Change setting;
    setting.type = Change::Type::Setting, setting.path = "preload", setting.wasSet = true;
    // Quotes, colons, a comma and a space are in the value on purpose: it must come back from the
    // tab-separated line unchanged.
    setting.value = "['xkb:us::eng', 'table:cangjie']";
    // Copies the setting, then clears the value along with wasSet, since a setting that was not
    // set has no old value to keep.
    Change unset = setting;
    unset.path = "pagesize", unset.wasSet = false, unset.value.clear();
    Change second = unset;  // the page size of a table beside liu
    second.path = "pagesize:liu4";
    r.changes = {folder, file, edit, setting, unset, second};
    return r;
}

TEST(InstallRecord, EveryKindOfChangeComesBackAsItWasWritten) {
    const Record r = EveryKind();
    const auto parsed = ParseRecord(RecordText("rime", r));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, r);
    Record planned = r;
    // A record is also written before the work is finished, and it must be readable for a later
    // run to act on it.
    planned.done = false;
    planned.previous.clear();
    EXPECT_EQ(ParseRecord(RecordText("rime", planned)), planned) << "an unfinished run's record";
}

TEST(InstallRecord, ATextThatIsNotARecordIsRefused) {
    // The base for the rows that add a line or cut one off; it parses, so only that alteration can
    // cause the refusal.
    const std::string good = RecordText("rime", EveryKind());
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"no state", "file\t/a\t" + kSha + "\t\tcarried\t\t\n"},
        {"a line of a kind it does not know", good + "remove\t/etc/passwd\n"},
        {"cut off in its last line", good.substr(0, good.size() - 1)},
        {"a file without its SHA-256", "state\tdone\nfile\t/a\tabc\t\tcarried\t\t\n"},
        {"an edit of a file it never edits", "state\tdone\nedit\t/a\tpasswd\t\tthere\t" + kSha + "\t\t\t\n"},
        {"a setting it never changes", "state\tdone\nsetting\tproxy\tset\tx\n"},
        {"a page size of no table's id", "state\tdone\nsetting\tpagesize:../x\tunset\t\n"},
        {"a change without a path", "state\tdone\nfolder\t\n"},
        {"two states", "state\tdone\nstate\tplanned\n"},
        {"CRLF line ends", "state\tdone\r\n"},
    };
    // An unreadable line must refuse the whole text: a partly read record would have uninstall act
    // on half of what was done.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseRecord(c.text));
    }
}

// The earlier release's record: each line as the change that takes back
// the same, the last taken back first as that release did (profile, page
// size, selected schemas, menus, files); nothing when a line is not one of
// its lines.
TEST(InstallRecord, TheEarlierReleasesRecordReadsAsAFinishedInstall) {
    // none fills the SHA field of changes for which the old text gives no digest, such as c.yaml,
    // which has a "kept" line but no "file" line.
    const std::string sha(64, 'b'), none(64, '0');
    // The old format spreads one file over two lines: b.yaml has a "file" line with its digest and
    // a "kept" line with the name its predecessor was moved to.
    const std::string text = "# ombrix-cli install --for=rime: what uninstall takes back\nfile\t/h/a.yaml\t" + kSha +
                             "\nfile\t/h/b.yaml\t" + sha +
                             "\nkept\t/h/b.yaml\t/h/b.yaml.bak\nkept\t/h/c.yaml\t/h/c.yaml.bak\n" +
                             "made\t/h/x\nmade\t/h/x/y\nprofile\t/h/profile\tpinyin\tthere\npatch\t/h/d.yaml\tmade\n" +
                             "setting\tlookuptablepagesize\nselected\t/h/user.yaml\tluna_pinyin\n";
    const auto make = [](Change::Type type, const std::string& path, const std::string& sha) {
        Change c;
        c.type = type, c.path = path, c.sha = sha;
        return c;
    };
    // The two old lines of b.yaml become one change, holding both the digest and the name it was
    // moved aside to.
    Change b = make(Change::Type::File, "/h/b.yaml", sha), c = make(Change::Type::File, "/h/c.yaml", none);
    b.aside = "/h/b.yaml.bak", c.aside = "/h/c.yaml.bak";
    Change menu = make(Change::Type::Edit, "/h/d.yaml", none), user = make(Change::Type::Edit, "/h/user.yaml", none);
    menu.kind = "menu", menu.made = true, user.kind = "selected", user.extra = "luna_pinyin";
    // The old key lookuptablepagesize is read as today's setting name, pagesize.
    Change page = make(Change::Type::Setting, "pagesize", "");
    Change profile = make(Change::Type::Edit, "/h/profile", none);
    profile.kind = "profile", profile.extra = "pinyin";
    Record want;
    want.done = true;
    // The order differs from the text's: folders, then files, menu, selected schema, page size and
    // profile. Uninstall goes from the back, so the profile is undone first and a folder only
    // after the files in it.
    want.changes = {make(Change::Type::Folder, "/h/x", ""),
                    make(Change::Type::Folder, "/h/x/y", ""),
                    make(Change::Type::File, "/h/a.yaml", kSha),
                    b,
                    c,
                    menu,
                    user,
                    page,
                    profile};
    EXPECT_EQ(ParseRecord(text), want);
    // Writing the converted record in today's format and reading it again must lose nothing.
    EXPECT_EQ(ParseRecord(RecordText("rime", want)), want) << "kept as a record of today";

    // A valid line put before most rows, because a text with no file written is refused for that
    // alone and would hide the fault meant to be tested.
    const std::string file = "file\t/h/a\t" + kSha + "\n";
    const struct {
        const char* what;
        std::string text;
    } refused[] = {
        {"no file written", "made\t/h/x\n"},
        {"a line of a kind it does not know", file + "remove\t/etc/passwd\n"},
        {"a file without its SHA-256", "file\t/h/a\tabc\n"},
        {"a file of today's record without a state", "file\t/a\t" + kSha + "\t\tcarried\t\t\n"},
        {"a file kept aside twice", file + "kept\t/h/a\t/h/a.bak\nkept\t/h/a\t/h/b.bak\n"},
        {"a profile neither made nor there", file + "profile\t/h/profile\tpinyin\tmaybe\n"},
        {"another setting", file + "setting\tproxy\n"},
        {"a folder without a path", file + "made\t\n"},
        {"cut off in its last line", file + "made\t/h/x"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(ParseRecord(r.text));
    }
}

TEST(Catalogue, NamesFoldersAsTheXdgRulesSay) {
    EXPECT_EQ(std::string(Find("hime")->file), "noseeing.gtab");
    // An unknown name gives a null pointer, which callers have to check before using the entry.
    EXPECT_EQ(Find("scim"), nullptr);
    ::setenv("XDG_DATA_HOME", "relative/data", 1);
    EXPECT_EQ(XdgHome("XDG_DATA_HOME", "/h", ".local/share"), "/h/.local/share") << "a relative setting is ignored";
    ::setenv("XDG_DATA_HOME", "/elsewhere", 1);
    EXPECT_EQ(XdgHome("XDG_DATA_HOME", "/h", ".local/share"), "/elsewhere");
    ::unsetenv("XDG_DATA_HOME");

    // The RIME front ends whose package's file is in a system data folder.
    const std::filesystem::path system =
        std::filesystem::temp_directory_path() / ("ombrix-catalogue-" + std::to_string(::getpid()));
    std::filesystem::create_directories(system / "fcitx5/addon");
    std::ofstream(system / "fcitx5/addon/rime.conf") << "x";
    ::setenv("XDG_DATA_DIRS", system.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    // Only fcitx5's marker file exists so far, so ibus's folder is not listed.
    EXPECT_EQ(RimeFolders("/h"), std::vector<std::string>{"/h/.local/share/fcitx5/rime"});
    std::filesystem::create_directories(system / "ibus/component");
    std::ofstream(system / "ibus/component/rime.xml") << "x";
    // ibus comes first although its marker was created later: the order does not follow the file
    // system.
    EXPECT_EQ(RimeFolders("/h"), (std::vector<std::string>{"/h/.config/ibus/rime", "/h/.local/share/fcitx5/rime"}));
    ::unsetenv("XDG_DATA_DIRS");
    std::filesystem::remove_all(system);
}

}  // namespace
}  // namespace ombrix::imsetup
