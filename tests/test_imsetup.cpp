// The install record as text and back, and the catalogue's folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "imsetup/catalogue.h"
#include "imsetup/record.h"

namespace ombrix::imsetup {
namespace {

const std::string kSha(64, 'a');

Record EveryKind() {
    Record r;
    r.done = true;
    r.previous = "/h/.local/share/ombrix/installed-rime.1-1.before";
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
    setting.value = "['xkb:us::eng', 'table:cangjie']";
    Change unset = setting;
    unset.path = "pagesize", unset.wasSet = false, unset.value.clear();
    r.changes = {folder, file, edit, setting, unset};
    return r;
}

TEST(InstallRecord, EveryKindOfChangeComesBackAsItWasWritten) {
    const Record r = EveryKind();
    const auto parsed = ParseRecord(RecordText("rime", r));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(*parsed, r);
    Record planned = r;
    planned.done = false;
    planned.previous.clear();
    EXPECT_EQ(ParseRecord(RecordText("rime", planned)), planned) << "an unfinished run's record";
}

TEST(InstallRecord, ATextThatIsNotARecordIsRefused) {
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
        {"a change without a path", "state\tdone\nfolder\t\n"},
        {"two states", "state\tdone\nstate\tplanned\n"},
        {"CRLF line ends", "state\tdone\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(ParseRecord(c.text));
    }
}

TEST(Catalogue, NamesFoldersAsTheXdgRulesSay) {
    EXPECT_EQ(std::string(Find("hime")->file), "noseeing.gtab");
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
    EXPECT_EQ(RimeFolders("/h"), std::vector<std::string>{"/h/.local/share/fcitx5/rime"});
    std::filesystem::create_directories(system / "ibus/component");
    std::ofstream(system / "ibus/component/rime.xml") << "x";
    EXPECT_EQ(RimeFolders("/h"), (std::vector<std::string>{"/h/.config/ibus/rime", "/h/.local/share/fcitx5/rime"}));
    ::unsetenv("XDG_DATA_DIRS");
    std::filesystem::remove_all(system);
}

}  // namespace
}  // namespace ombrix::imsetup
