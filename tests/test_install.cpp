// install and uninstall in accounts that have files of their own: each case
// installed and uninstalled with every file of HOME (bytes, mode, link
// target) compared before and after; records tampered with; runs at the
// same time; and read and write failures at each call.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "child_process.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

// What stands at one name: its kind, mode, link target and bytes.
struct Entry {
    std::string kind, link;
    // The permission bits with setuid, setgid and sticky, so a file rewritten with other rights
    // counts as changed.
    unsigned mode = 0;
    Bytes bytes;
    // Compares all four fields. Times and owners are not recorded, so a file replaced by an equal
    // one passes.
    bool operator==(const Entry&) const = default;
};
using Snapshot = std::map<std::string, Entry>;

// Walks the tree below root and records what stands at each name. The root itself is not in the
// result. The iterator does not descend into linked folders, so a link to a folder is one entry.
Snapshot Snap(const fs::path& root) {
    Snapshot s;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        // lstat describes the link itself; stat would follow it and fail to see a dangling one.
        struct stat info {};
        ::lstat(p.c_str(), &info);
        Entry e;
        e.mode = info.st_mode & 07777;
        if (S_ISLNK(info.st_mode)) {
            e.kind = "link", e.link = fs::read_symlink(p).string();
        } else if (S_ISDIR(info.st_mode)) {
            e.kind = "folder";
        } else if (S_ISREG(info.st_mode)) {
            e.kind = "file", e.bytes = ReadFile(p);
        } else {
            // A FIFO ends up here and is not opened, as reading one without a writer would block
            // the test.
            e.kind = "other";
        }
        // Keys are relative to the root, so trees in two different folders can be compared, as the
        // EarlierRelease tests do.
        s[fs::relative(p, root).string()] = e;
    }
    return s;
}

// Names the differences for a failure message: what is only in a, what differs, what is only in b.
// Equal snapshots give an empty text.
std::string Describe(const Snapshot& a, const Snapshot& b) {
    std::string out;
    for (const auto& [name, e] : a) {
        if (!b.count(name))
            out += "only before: " + name + "\n";
        else if (!(b.at(name) == e))
            out += "changed: " + name + "\n";
    }
    for (const auto& [name, e] : b) {
        if (!a.count(name)) out += "only after: " + name + "\n";
    }
    return out;
}

Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Gives each test a home folder of its own and runs the real command-line program against it. A
// test puts the user's files in place, takes a snapshot, runs the program and compares the tree
// again, so whatever the program leaves behind is noticed.
class Account : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(table);
        // The table is outside home, so snapshots of home do not contain it and emptying home
        // between cases does not delete it.
        WriteFile(table / "liu-uni.tab", ReadFile(SampleTable()));
    }
    // Points the program at the test's home. The XDG variables must go because they could lead it
    // to folders outside home, and the bus address because it would connect the run to the session
    // of whoever runs the tests.
    static void Environment(const std::string& h) {
        ::setenv("HOME", h.c_str(), 1);
        ::unsetenv("SUDO_USER");
        for (const char* v :
             {"DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CACHE_HOME"}) {
            ::unsetenv(v);
        }
    }
    Outcome Run(const std::vector<std::string>& args) {
        const std::string h = home.string();
        // The home path is copied into the function, so it does not depend on the fixture or on a
        // local variable when it is called.
        return RunProgram(OMBRIX_CLI, args, nullptr, [h] { Environment(h); });
    }
    // Passes the folder, not a file: the program picks the table in it, which is liu-uni.tab even
    // when liu-uni4.tab lies beside it.
    Outcome Install(const std::string& im) { return Run({"install", "--for=" + im, table.string()}); }
    Outcome Uninstall(const std::string& im) { return Run({"uninstall", "--for=" + im}); }
    // Takes a path relative to home, creates the folders above it and writes the text byte for
    // byte.
    void Put(const fs::path& relative, const std::string& text) {
        fs::create_directories((home / relative).parent_path());
        WriteFile(home / relative, B(text));
    }
    // The record of the table with the id liu. Another id is added to the name, as in
    // installed-rime-liu4.txt.
    fs::path Record(const std::string& im) const { return home / ".local/share/ombrix" / ("installed-" + im + ".txt"); }
    // Must be declared before home and table, whose initialisers use it; members are initialised
    // in the order they are declared.
    ScratchDir dir;
    fs::path home = dir / "home", table = dir / "table";
};

const std::string kTwoGroups =
    "[Groups/0]\nName=預設\nDefault Layout=us\nDefaultIM=pinyin\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
    "[Groups/0/Items/1]\nName=pinyin\nLayout=\n\n[Groups/1]\nName=Other\nDefault Layout=de\nDefaultIM=keyboard-de\n\n"
    "[Groups/1/Items/0]\nName=keyboard-de\nLayout=\n\n[GroupOrder]\n0=預設\n1=Other\n";

// Puts a carriage return before each newline; the input is expected to have none yet.
std::string Crlf(const std::string& s) {
    std::string out;
    for (const char c : s) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

// Each case: the account's own files, the input method, and what install
// does with them: 0, and uninstall gives every file back as it was; or 1
// with that text on standard error and nothing changed.
TEST_F(Account, EachCaseOfTheUsersFilesComesBackAsItWas) {
    const std::string profile = ".config/fcitx5/profile", menu = ".config/ibus/rime/default.custom.yaml";
    struct Case {
        const char* what;
        std::string im;
        // Runs after home has been emptied and before the first snapshot, so what it creates
        // counts as the user's own.
        std::function<void()> setUp;
        int status;
        // Looked for only when status is not 0; successful cases leave it empty.
        std::string says;
    };
    const Case cases[] = {
        {"the user's own gtab", "hime", [&] { Put(".config/hime/noseeing.gtab", "mine\n"); }, 0, ""},
        {"the user's own gtab, a link to a file of theirs", "hime",
         [&] {
             Put("elsewhere/mine.gtab", "mine\n");
             fs::create_directories(home / ".config/hime");
             // The target is relative, so it resolves only from .config/hime. A link moved to
             // another folder and back must keep this exact text.
             fs::create_symlink("../../elsewhere/mine.gtab", home / ".config/hime/noseeing.gtab");
         },
         0, ""},
        {"a .bak already there", "hime",
         [&] {
             // This is the name install would move the user's gtab to, so it must refuse rather
             // than overwrite the older copy.
             Put(".config/hime/noseeing.gtab", "mine\n");
             Put(".config/hime/noseeing.gtab.bak", "older\n");
         },
         1, "已經存在"},
        {"a profile with two groups and another default", "fcitx5", [&] { Put(profile, kTwoGroups); }, 0, ""},
        {"a profile with a byte order mark", "fcitx5", [&] { Put(profile, "\xEF\xBB\xBF" + kTwoGroups); }, 0, ""},
        {"a profile with CRLF lines and no final line end", "fcitx5",
         [&] { Put(profile, Crlf(kTwoGroups.substr(0, kTwoGroups.size() - 1))); }, 0, ""},
        {"a profile of comments only", "fcitx5", [&] { Put(profile, "# mine\n"); }, 1, "沒有可讀的輸入法群組"},
        {"an empty profile", "fcitx5", [&] { Put(profile, ""); }, 1, "沒有可讀的輸入法群組"},
        {"a profile that is a link to a file of the user's", "fcitx5",
         [&] {
             // The snapshot holds both the link and its target: replacing the link with a plain
             // file would fail the comparison even if the content came back.
             Put("dotfiles/profile", kTwoGroups);
             fs::create_directories(home / ".config/fcitx5");
             fs::create_symlink(home / "dotfiles/profile", home / profile);
         },
         0, ""},
        {"a profile that is a dangling link", "fcitx5",
         [&] {
             fs::create_directories(home / ".config/fcitx5");
             // The name exists but cannot be read. Taking it for a missing profile would make
             // install create one through or over the user's link.
             fs::create_symlink(home / "gone", home / profile);
         },
         1, "無法讀取 " + (home / profile).string() + "："},
        {"a profile that is a link to a folder", "fcitx5",
         [&] {
             // Opening a folder succeeds, so this case reaches an error that a dangling link does
             // not.
             fs::create_directories(home / "folder");
             fs::create_directories(home / ".config/fcitx5");
             fs::create_symlink(home / "folder", home / profile);
         },
         1, "無法讀取 " + (home / profile).string() + "："},
        {"a profile that is a FIFO", "fcitx5",
         [&] {
             // An ordinary open for reading would wait for a writer that never comes, so the
             // program has to look at the kind of file first.
             fs::create_directories(home / ".config/fcitx5");
             ::mkfifo((home / profile).c_str(), 0600);
         },
         1, "無法讀取 " + (home / profile).string() + "："},
        {"default.custom.yaml with its own patch", "rime",
         [&] { Put(menu, "# mine\npatch:\n  switcher/hotkeys:\n    - F4\n"); }, 0, ""},
        {"default.custom.yaml with a quoted \"patch\": key", "rime",
         [&] { Put(menu, "\"patch\":\n  menu/page_size: 9\n"); }, 0, ""},
        {"default.custom.yaml with CRLF lines and a byte order mark", "rime",
         [&] { Put(menu, "\xEF\xBB\xBF" + Crlf("patch:\n  menu/page_size: 9\n")); }, 0, ""},
        {"default.custom.yaml in flow style", "rime", [&] { Put(menu, "patch: {menu/page_size: 9}\n"); }, 1,
         "不是可以加入一行的寫法"},
        {"default.custom.yaml that is a FIFO", "rime",
         [&] {
             // The same wait threatens the RIME menu file, which is read by a different path from
             // fcitx5's profile.
             fs::create_directories((home / menu).parent_path());
             ::mkfifo((home / menu).c_str(), 0600);
         },
         1, "無法讀取 " + (home / menu).string() + "："},
        {"default.custom.yaml that is a dangling link", "rime",
         [&] {
             fs::create_directories((home / menu).parent_path());
             fs::create_symlink(home / "gone.yaml", home / menu);
         },
         1, "無法讀取 " + (home / menu).string() + "："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from an empty home. Deleting a tree removes the links in it, not what
        // they point to.
        fs::remove_all(home);
        fs::create_directories(home);
        c.setUp();
        const Snapshot before = Snap(home);
        const Outcome installed = Install(c.im);
        EXPECT_EQ(installed.status, c.status) << installed.err;
        if (c.status != 0) {
            EXPECT_NE(installed.err.find(c.says), std::string::npos) << installed.err;
            // The message must say that nothing was changed, and the snapshot below checks that
            // this is true.
            EXPECT_NE(installed.err.find("未做任何修改"), std::string::npos) << installed.err;
            // The whole tree is compared, so a refused install may not leave a new folder, lock
            // file or record behind either.
            EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
            continue;
        }
        // Without this check an install that did nothing would pass, since uninstall would then
        // have nothing to restore.
        EXPECT_NE(Snap(home), before) << "install changed nothing";
        const Outcome removed = Uninstall(c.im);
        EXPECT_EQ(removed.status, 0) << removed.err;
        const Snapshot after = Snap(home);
        // The program's own folder, record and lock are in the tree too, so uninstall has to clear
        // these away as well.
        EXPECT_EQ(after, before) << Describe(before, after);
    }
}

std::string Text(const fs::path& p) {
    const Bytes b = ReadFile(p);
    return std::string(b.begin(), b.end());
}

// Two tables of different ids in one input method are two input methods,
// each with its own files and record: uninstall --id takes out only its
// own; uninstall without it takes out liu and names the other; after both
// the account is as it was.
TEST_F(Account, TwoTablesSideBySideAreTwoInputMethodsEachWithItsOwnRecord) {
    // The same bytes under another name: the id liu4 comes from the file name, not from the
    // content.
    WriteFile(table / "liu-uni4.tab", ReadFile(SampleTable()));
    const fs::path second = table / "liu-uni4.tab";
    const fs::path data = home / ".local/share", ibusRime = home / ".config/ibus/rime";
    const struct {
        std::string im;
        std::function<void()> setUp;
        // The first entry is also the one looked for in the records below.
        std::vector<std::string> files;  // each table's own, with ID for its id
    } cases[] = {
        {"fcitx5",
         [&] { Put(".config/fcitx5/profile", kTwoGroups); },
         {".local/share/fcitx5/inputmethod/ID.conf", ".local/share/fcitx5/table/ID.main.dict",
          ".local/share/icons/hicolor/48x48/apps/ombrix-ID-fcitx5.png"}},
        {"ibus-table",
         [] {},
         {".local/share/ibus-table/byo-tables/ID.db", ".ibus/byo-tables/ID.db",
          ".local/share/icons/hicolor/48x48/apps/ombrix-ID-ibus-table.png"}},
        {"rime",
         [&] { Put(".config/ibus/rime/user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n"); },
         {".config/ibus/rime/ID.schema.yaml", ".config/ibus/rime/ID.dict.yaml", ".config/ibus/rime/lua/ID_hint.lua",
          ".local/share/fcitx5/rime/ID.schema.yaml"}},
    };
    const auto of = [](const std::string& file, const std::string& id) {
        std::string f = file;
        // Replaces each "ID" until none is left: "table/ID.main.dict" with liu4 gives
        // "table/liu4.main.dict". The loop ends because the ids used here do not contain "ID"
        // themselves.
        for (std::size_t at; (at = f.find("ID")) != std::string::npos;) f.replace(at, 2, id);
        return f;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.im);
        fs::remove_all(home);
        fs::create_directories(home);
        c.setUp();
        const Snapshot before = Snap(home);
        const fs::path record4 = home / ".local/share/ombrix" / ("installed-" + c.im + "-liu4.txt");
        // The ASSERTs leave this lambda and not the test, so the checks on files and records
        // follow in any case.
        const auto installBoth = [&] {
            const Outcome first = Install(c.im);
            ASSERT_EQ(first.status, 0) << first.err;
            const Outcome other = Run({"install", "--for=" + c.im, second.string()});
            ASSERT_EQ(other.status, 0) << other.err;
        };
        installBoth();
        for (const std::string& f : c.files) {
            EXPECT_TRUE(fs::exists(home / of(f, "liu"))) << of(f, "liu");
            EXPECT_TRUE(fs::exists(home / of(f, "liu4"))) << of(f, "liu4");
        }
        ASSERT_TRUE(fs::exists(Record(c.im)));
        ASSERT_TRUE(fs::exists(record4));
        // Each record names its own files only.
        EXPECT_NE(Text(record4).find(of(c.files[0], "liu4")), std::string::npos) << Text(record4);
        // A plain search is enough to tell the two apart: "liu.conf" does not occur in
        // "liu4.conf", as the 4 comes before the dot.
        EXPECT_EQ(Text(record4).find(of(c.files[0], "liu")), std::string::npos) << Text(record4);
        EXPECT_EQ(Text(Record(c.im)).find(of(c.files[0], "liu4")), std::string::npos) << Text(Record(c.im));
        if (c.im == "fcitx5") {
            const std::string conf = Text(data / "fcitx5/inputmethod/liu4.conf");
            // The name shown to the user carries the number too; otherwise both entries in the
            // list would look the same.
            EXPECT_NE(conf.find("Name=嘸蝦米 4\n"), std::string::npos) << conf;
            // The configuration must point to its own dictionary. With liu's file named here the
            // second input method would run on the first one's table.
            EXPECT_NE(conf.find("File=table/liu4.main.dict\n"), std::string::npos) << conf;
            EXPECT_NE(conf.find("Icon=ombrix-liu4-fcitx5\n"), std::string::npos) << conf;
            const std::string profile = Text(home / ".config/fcitx5/profile");
            EXPECT_NE(profile.find("Name=liu\n"), std::string::npos) << profile;
            EXPECT_NE(profile.find("Name=liu4\n"), std::string::npos) << profile;
        } else if (c.im == "rime") {
            const std::string schema = Text(ibusRime / "liu4.schema.yaml");
            EXPECT_NE(schema.find("schema_id: liu4\n"), std::string::npos) << schema;
            EXPECT_NE(schema.find("dictionary: liu4\n"), std::string::npos) << schema;
            EXPECT_NE(schema.find("name: 嘸蝦米 4\n"), std::string::npos) << schema;
            // The Lua hint filter is named after the id as well, matching the file
            // lua/liu4_hint.lua.
            EXPECT_NE(schema.find("lua_filter@*liu4_hint]"), std::string::npos) << schema;
            const std::string menu = Text(ibusRime / "default.custom.yaml");
            // The two spaces and the # after the id make the match exact: "liu  #" is not found in
            // liu4's line.
            EXPECT_NE(menu.find("schema\": liu  #"), std::string::npos) << menu;
            EXPECT_NE(menu.find("schema\": liu4  #"), std::string::npos) << menu;
        }

        // uninstall --id=liu4: liu4's files go, liu's stay as they were.
        const Snapshot both = Snap(home);
        Outcome o = Run({"uninstall", "--for=" + c.im, "--id=liu4"});
        ASSERT_EQ(o.status, 0) << o.err;
        for (const std::string& f : c.files) {
            EXPECT_FALSE(fs::exists(home / of(f, "liu4"))) << of(f, "liu4");
            ASSERT_TRUE(fs::exists(home / of(f, "liu"))) << of(f, "liu");
            // The names in c.files are relative to home, as the snapshot's keys are, so they can
            // be looked up directly.
            EXPECT_EQ(ReadFile(home / of(f, "liu")), both.at(of(f, "liu")).bytes) << of(f, "liu");
        }
        EXPECT_FALSE(fs::exists(record4));
        EXPECT_TRUE(fs::exists(Record(c.im)));
        // The reminder about other installed tables belongs to the form without --id, where the
        // user may have meant a different one.
        EXPECT_EQ(o.out.find("liu4 仍安裝"), std::string::npos) << "--id names no others: " << o.out;

        // Both again; uninstall without --id takes out liu and names liu4.
        o = Run({"install", "--for=" + c.im, second.string()});
        // Installing liu4 again beside liu must work after its removal, which shows that the first
        // uninstall left nothing in the way.
        ASSERT_EQ(o.status, 0) << o.err;
        o = Uninstall(c.im);
        ASSERT_EQ(o.status, 0) << o.err;
        // The message has to give the complete command, so the user can copy it to remove the
        // other table.
        EXPECT_NE(o.out.find("另一個字根檔 liu4 仍安裝在 " + c.im + "：以 ombrix-cli uninstall --for=" + c.im +
                             " --id=liu4 移除。"),
                  std::string::npos)
            << o.out;
        for (const std::string& f : c.files) {
            EXPECT_FALSE(fs::exists(home / of(f, "liu"))) << of(f, "liu");
            EXPECT_TRUE(fs::exists(home / of(f, "liu4"))) << of(f, "liu4");
        }
        EXPECT_FALSE(fs::exists(Record(c.im)));
        // Nothing of liu's left to take out: said, and liu4 named again.
        o = Uninstall(c.im);
        // Nothing of liu's was left to remove, which counts as a failure with status 1, while the
        // hint about liu4 still goes to standard output.
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.out.find("--id=liu4"), std::string::npos) << o.out;
        o = Run({"uninstall", "--for=" + c.im, "--id=liu4"});
        ASSERT_EQ(o.status, 0) << o.err;
        const Snapshot after = Snap(home);
        // Only after the second table is gone must home equal the start: while liu4 was installed,
        // shared files such as the profile still had its lines.
        EXPECT_EQ(after, before) << Describe(before, after);
    }
}

// hime and gcin load 嘸蝦米 from noseeing.gtab alone: a table of another id is
// refused there, as a wrong argument, with nothing changed; --id=liu puts it
// in 嘸蝦米's place. An id of another input method is refused everywhere.
TEST_F(Account, AnIdOtherThanLiuOrOfAnotherInputMethodIsRefused) {
    WriteFile(table / "liu-uni4.tab", ReadFile(SampleTable()));
    // The capital letter is deliberate: the id is made in lower case, so Pinyin.tab collides with
    // the existing pinyin.
    WriteFile(table / "Pinyin.tab", ReadFile(SampleTable()));
    const Snapshot before = Snap(home);
    const struct {
        std::vector<std::string> args;
        // Part of the message on standard error. It names the way out where there is one, such as
        // adding --id=liu.
        std::string says;
    } cases[] = {
        {{"install", "--for=hime", (table / "liu-uni4.tab").string()}, "只從固定的 noseeing.gtab 載入嘸蝦米"},
        {{"install", "--for=gcin", "--id=mine", table.string()},
         "無法另外安裝 mine：要以這個字根檔取代嘸蝦米，請加上 --id=liu"},
        {{"uninstall", "--for=hime", "--id=liu4"}, "hime 只從固定的 noseeing.gtab"},
        {{"install", "--for=fcitx5", (table / "Pinyin.tab").string()},
         "the table's name Pinyin.tab gives the id pinyin, already the id of an input method of"},
        {{"export", "--format=rime", (table / "Pinyin.tab").string(), (dir / "out").string()}, "gives the id pinyin"},
        {{"install", "--for=rime", "--id=luna_pinyin", table.string()}, "--id=luna_pinyin is already the id"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        const Outcome o = Run(c.args);
        // Status 2 stands for a wrong argument, as opposed to the 1 of a run that was understood
        // but could not be carried out.
        EXPECT_EQ(o.status, 2) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
    // The refused export must not have created its output folder, which lies outside home and so
    // outside the snapshots.
    EXPECT_FALSE(fs::exists(dir / "out"));
    // An explicit id overrides the one from the file name, so this table may take the fixed place
    // that liu-uni4.tab alone was refused.
    const Outcome o = Run({"install", "--for=hime", "--id=liu", (table / "liu-uni4.tab").string()});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::exists(home / ".config/hime/noseeing.gtab"));
    ASSERT_EQ(Uninstall("hime").status, 0);
    EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
}

// Each export carries the table's id and name: in its file names and in the
// fields the input method shows.
TEST_F(Account, EachExportCarriesTheTablesIdAndName) {
    WriteFile(table / "liu-uni4.tab", ReadFile(SampleTable()));
    const fs::path out = dir / "out";
    // All the exports share this folder, so their file names have to differ by id, or a later one
    // would overwrite an earlier one.
    fs::create_directories(out);
    const std::string in = (table / "liu-uni4.tab").string();
    // The id comes from the file name, giving liu4, unless --id sets it. An id that is not liu or
    // a numbered liu gets its name in brackets, as in 嘸蝦米 (mine), and --id=liu on liu-uni4.tab
    // gives the plain name.
    const struct {
        std::vector<std::string> args;
        std::string file;
        std::vector<std::string> holds;
    } cases[] = {
        {{"export", "--format=cin", in, (out / "x.cin").string()}, "x.cin", {"%ename liu4\n%cname 嘸蝦米 4\n"}},
        {{"export", "--format=ibus-table", in, (out / "x.txt").string()},
         "x.txt",
         {"NAME = 嘸蝦米 4\n", "NAME.zh_TW = 嘸蝦米 4\n", "-n liu4.db"}},
        {{"export", "--format=fcitx5", in, out.string()},
         "liu4.conf",
         {"Name=嘸蝦米 4\n", "File=table/liu4.main.dict\n"}},
        {{"export", "--format=rime", in, out.string()},
         "liu4.schema.yaml",
         {"schema_id: liu4\n", "name: 嘸蝦米 4\n", "dictionary: liu4\n"}},
        {{"export", "--format=rime", "--id=mine", table.string(), out.string()},
         "mine.schema.yaml",
         {"schema_id: mine\n", "name: 嘸蝦米 (mine)\n", "dictionary: mine\n"}},
        {{"export", "--format=fcitx5", "--id=liu", in, out.string()},
         "liu.conf",
         {"Name=嘸蝦米\n", "File=table/liu.main.dict\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Outcome o = Run(c.args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string text = Text(out / c.file);
        // The newline at the end of most of these texts keeps a longer value from matching:
        // "schema_id: liu4\n" is not found where the id is liu40.
        for (const std::string& h : c.holds) EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text;
    }
    // The newline in front ties the match to the start of a line, so a longer key ending in "name"
    // does not count.
    EXPECT_NE(Text(out / "liu4.dict.yaml").find("\nname: liu4\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(out / "liu4.txt"));
    EXPECT_TRUE(fs::exists(out / "mine.dict.yaml"));
}

// A file install wrote whole and the user changed stays, named, with the
// original beside it; the lines install added to a file it edited go even
// where the user changed the file since.
TEST_F(Account, UninstallKeepsWhatTheUserChangedAndTakesOutOnlyItsLines) {
    Put(".config/hime/noseeing.gtab", "mine\n");
    ASSERT_EQ(Install("hime").status, 0);
    const fs::path gtab = home / ".config/hime/noseeing.gtab";
    // The file no longer has the digest install recorded, and by that uninstall can tell that it
    // is not removing its own work.
    WriteFile(gtab, B("changed by the user\n"));
    const Outcome o = Uninstall("hime");
    EXPECT_EQ(o.status, 0) << o.err;
    // The program has to say both things: which file it left alone, and where the user's earlier
    // file still is.
    EXPECT_NE(o.out.find(gtab.string() + " 在安裝後已被修改，保留不動；原有的檔案仍在 " + gtab.string() + ".bak。"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(ReadFile(gtab), B("changed by the user\n"));
    // The older file is not moved back, because its name is taken by the version the user has
    // changed.
    EXPECT_EQ(ReadFile(gtab.string() + ".bak"), B("mine\n"));

    const fs::path menu = home / ".config/ibus/rime/default.custom.yaml";
    Put(".config/ibus/rime/default.custom.yaml", "patch:\n  menu/page_size: 9\n");
    ASSERT_EQ(Install("rime").status, 0);
    const Bytes edited = ReadFile(menu);
    // Adds a comment above and a key below install's line, so the line is no longer where install
    // put it and the file's digest has changed.
    WriteFile(menu, B("# added later\n" + std::string(edited.begin(), edited.end()) + "  key: value\n"));
    ASSERT_EQ(Uninstall("rime").status, 0);
    // Only the schema line is gone. The user's page size from before and the two lines added later
    // are all kept, in their order.
    EXPECT_EQ(ReadFile(menu), B("# added later\npatch:\n  menu/page_size: 9\n  key: value\n"));
}

// RIME's files compiled from the schema go with uninstall; what RIME learned
// from the user's typing stays, named.
TEST_F(Account, UninstallRemovesRimesCompiledFilesAndKeepsTheUsersTyping) {
    ASSERT_EQ(Install("rime").status, 0);
    const fs::path ibus = home / ".config/ibus/rime";
    // Writes by hand what RIME would leave after compiling the schema and learning from typing,
    // since RIME itself does not run here.
    for (const char* built : {"build/liu.table.bin", "build/liu.prism.bin", "build/liu.schema.yaml",
                              "build/default.yaml", "liu.userdb/CURRENT"}) {
        // Put expects a path relative to home, so the absolute one is turned back into that form.
        Put(fs::relative(ibus / built, home), "built\n");
    }
    const Outcome o = Uninstall("rime");
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(fs::exists(ibus / "build/liu.table.bin"));
    EXPECT_FALSE(fs::exists(ibus / "build/liu.prism.bin"));
    EXPECT_FALSE(fs::exists(ibus / "build/liu.schema.yaml"));
    // Only files named after the schema are removed from build, not the whole folder.
    EXPECT_TRUE(fs::exists(ibus / "build/default.yaml")) << "the front end's own";
    EXPECT_TRUE(fs::exists(ibus / "liu.userdb/CURRENT"));
    // Uninstall leaves the learned words and prints the folder, so the user can delete it.
    EXPECT_NE(o.out.find((ibus / "liu.userdb").string()), std::string::npos) << o.out;
}

// A converter that fails, or builds what the next step cannot take, fails
// the install with its last line of output and changes nothing.
TEST_F(Account, AConverterThatFailsOrBuildsNothingUsableChangesNothing) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    // Each script replaces the converter. The last row exits with 0 and writes no file, so the
    // exit status alone cannot be what decides success.
    const struct {
        const char* what;
        std::string script, says;
    } cases[] = {
        {"exits 1", "echo reading liu.cin; echo line 3: bad key >&2; exit 1", "line 3: bad key"},
        {"killed", "echo started; kill -9 $$", "started"},
        {"writes a gtab without its header", "echo done; printf 'garbage' > liu.gtab", "done"},
        {"writes nothing", "echo nothing written", "nothing written"},
    };
    Put(".config/hime/noseeing.gtab", "mine\n");
    const Snapshot before = Snap(home);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program finds the converter by name, so a script called hime-cin2gtab in a folder at
        // the front of PATH takes its place.
        WriteFile(bin / "hime-cin2gtab", B("#!/bin/sh\n" + c.script + "\n"));
        // Without the execute permission the search through PATH would pass the script over.
        fs::permissions(bin / "hime-cin2gtab", fs::perms::owner_all);
        // The system folders follow the test's own, so a script can still find ordinary commands.
        const std::string h = home.string(), path = bin.string() + ":/usr/bin:/bin";
        const Outcome o = RunProgram(OMBRIX_CLI, {"install", "--for=hime", table.string()}, nullptr, [h, path] {
            Environment(h);
            ::setenv("PATH", path.c_str(), 1);
        });
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("ombrix-cli: hime-cin2gtab 無法轉換字根表，未做任何修改：" + c.says + "\n"),
                  std::string::npos)
            << o.err;
        // The user's gtab must still stand under its own name. If it were moved aside before
        // converting, a failure would leave it displaced.
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
}

// A record edited to name a path outside the input method's folders makes
// uninstall change nothing.
TEST_F(Account, UninstallRefusesARecordNamingAnotherPath) {
    Put(".config/hime/noseeing.gtab", "mine\n");
    // The targets the altered records will point at. Both must still have their content at the
    // end.
    Put("precious.txt", "keep me\n");
    Put(".gcin/noseeing.gtab", "gcin's\n");
    ASSERT_EQ(Install("hime").status, 0);
    const Bytes record = ReadFile(Record("hime"));
    const std::string text(record.begin(), record.end());
    // The record holds absolute paths, so the text to replace has to be built from the current
    // home.
    const std::string gtab = (home / ".config/hime/noseeing.gtab").string();
    // Makes sure the path is in the record. If it were not, the replacement below would throw an
    // out-of-range error instead of failing with the record's text.
    ASSERT_NE(text.find("file\t" + gtab + "\t"), std::string::npos) << text;
    const struct {
        const char* what;
        // The first row begins with the right folder and leaves it through "..", so a comparison
        // of the path's beginning alone would accept it. The third is a place this program does
        // write to, but for gcin and not for hime.
        std::string path;
    } cases[] = {
        {"a path that leaves the folder with ..", (home / ".config/hime/../../precious.txt").string()},
        {"an absolute path elsewhere", (home / "precious.txt").string()},
        {"a path of another input method", (home / ".gcin/noseeing.gtab").string()},
        {"a folder elsewhere", "/etc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string tampered = text;
        if (std::string(c.what) == "a folder elsewhere") {
            // A folder is added as a further line, since the file lines have to stay valid for
            // this one to be the only cause of refusal.
            tampered += "folder\t" + c.path + "\n";
        } else {
            tampered.replace(tampered.find(gtab), gtab.size(), c.path);
        }
        WriteFile(Record("hime"), B(tampered));
        // Taken after the record was altered, so the altered record too must be left as it is.
        const Snapshot before = Snap(home);
        const Outcome o = Uninstall("hime");
        EXPECT_EQ(o.status, 1);
        // The message quotes the offending path as it stands in the record, with its "..", so the
        // user can find the line.
        EXPECT_NE(o.err.find("ombrix-cli: 安裝紀錄 " + Record("hime").string() + " 有不是安裝寫入的項目：" + c.path +
                             "；未做任何修改。"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
    // An unreadable record stops uninstall as well, since nothing then tells which files are its
    // own.
    WriteFile(Record("hime"), B("not a record\n"));
    EXPECT_EQ(Uninstall("hime").status, 1) << "a record that cannot be parsed";
    // With the true record back, uninstall must succeed, which shows that the refused runs removed
    // nothing it still needs.
    WriteFile(Record("hime"), record);
    EXPECT_EQ(Uninstall("hime").status, 0);
    EXPECT_EQ(ReadFile(home / "precious.txt"), B("keep me\n"));
    EXPECT_EQ(ReadFile(home / ".gcin/noseeing.gtab"), B("gcin's\n"));
}

// The earlier release's records (tests/fixtures/old-records/CASE: HOME
// before that release's install, and as its install left it, with the
// record's paths under @HOME@ and small stand-ins for the tables it built).
class EarlierRelease : public Account {
protected:
    static fs::path Case(const std::string& name) { return FixtureDir() / "old-records" / name; }
    // HOME as that release's install of `im` left it in case `name`.
    void LayOut(const std::string& name, const std::string& im) {
        fs::remove_all(home);
        // Links are copied as links. Otherwise the user's linked gtab in hime-own would arrive as
        // a plain file and the comparison with the state before would mean nothing.
        fs::copy(Case(name) / "installed", home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        const Bytes bytes = ReadFile(Record(im));
        std::string text(bytes.begin(), bytes.end());
        // The stored record cannot know the scratch folder, so each placeholder is replaced with
        // the actual home path before the program reads it.
        for (std::size_t at; (at = text.find("@HOME@")) != std::string::npos;) text.replace(at, 6, home.string());
        WriteFile(Record(im), B(text));
    }
    // HOME as it was before that install.
    Snapshot Before(const std::string& name) {
        // A folder beside home. Snapshots use relative names, so this tree can be compared with
        // home directly.
        const fs::path was = dir / "before";
        fs::remove_all(was);
        fs::create_directories(was);
        // A case without this folder stands for an account that had no files, and the result is
        // then an empty snapshot.
        if (fs::exists(Case(name) / "before")) {
            fs::copy(Case(name) / "before", was, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        }
        return Snap(was);
    }
    std::string RecordText(const std::string& im) {
        const Bytes bytes = ReadFile(Record(im));
        return std::string(bytes.begin(), bytes.end());
    }
};

// Uninstall takes back what the earlier release's install did, from its
// record: HOME (bytes, modes, links) as before that install, the record
// gone; an install over it takes the record on, and its uninstall does the same.
TEST_F(EarlierRelease, UninstallAndInstallTakeItsRecordOn) {
    // Cases ending in "-own" start from an account with files of its own, which must come back; in
    // the others everything has to disappear.
    const struct {
        const char* name;
        std::string im, says;
    } cases[] = {
        {"hime", "hime", "已移除 "},                                 // the folders it made, the records' folder too
        {"hime-own", "hime", "已還原原有的 "},                       // the user's gtab, a link, kept aside
        {"fcitx5", "fcitx5", "已從 fcitx5 的輸入法群組移除嘸蝦米"},  // a profile it made
        {"fcitx5-own", "fcitx5", "已還原原有的 "},             // the user's profile, default anthy; liu.conf kept aside
        {"rime", "rime", "已從 RIME 的方案選單移除嘸蝦米"},    // the menus it made
        {"rime-own", "rime", "已改回原來的方案 luna_pinyin"},  // the user's menu, and the schema selected before
        // the page size, set in a session with a bus: reset, here by the command printed
        {"ibus-table", "ibus-table", "dconf reset /org/freedesktop/ibus/engine/table/liu/lookuptablepagesize"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Snapshot before = Before(c.name);
        LayOut(c.name, c.im);
        // Today's records have a "state" line and the old ones do not. This stops the test from
        // passing on a fixture in today's format, which would not exercise the conversion at all.
        ASSERT_EQ(RecordText(c.im).find("state\t"), std::string::npos) << "not the earlier release's record";
        const Outcome removed = Uninstall(c.im);
        EXPECT_EQ(removed.status, 0) << removed.err;
        EXPECT_NE(removed.out.find(c.says), std::string::npos) << removed.out;
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));

        // The second half starts again from the same old state, this time with an install over it
        // instead of an uninstall.
        LayOut(c.name, c.im);
        const Outcome installed = Install(c.im);
        EXPECT_EQ(installed.status, 0) << installed.err;
        // After that install the record is in today's format and finished, yet it must still know
        // what the old one had changed.
        EXPECT_NE(RecordText(c.im).find("state\tdone\n"), std::string::npos) << RecordText(c.im);
        const Outcome again = Uninstall(c.im);
        EXPECT_EQ(again.status, 0) << again.err;
        // The end must be the state before the old install, not the one the new install found.
        // Taking the old release's files for the user's own would bring them back here.
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
}

// A file the earlier release wrote and the user changed since stays, with
// the user's own beside it.
TEST_F(EarlierRelease, AFileChangedSinceItsInstallStays) {
    LayOut("hime-own", "hime");
    const fs::path gtab = home / ".config/hime/noseeing.gtab";
    WriteFile(gtab, B("changed by the user\n"));
    const Outcome o = Uninstall("hime");
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find(gtab.string() + " 在安裝後已被修改，保留不動；原有的檔案仍在 " + gtab.string() + ".bak。"),
              std::string::npos)
        << o.out;
    EXPECT_EQ(ReadFile(gtab), B("changed by the user\n"));
    // The moved file is still a link with its relative target, not a copy of what it pointed to.
    EXPECT_EQ(fs::read_symlink(gtab.string() + ".bak"), "../../dotfiles/mine.gtab");
}

// The earlier release's record edited to name a path outside the input
// method's folders makes uninstall change nothing.
TEST_F(EarlierRelease, ARecordNamingAnotherPathIsRefused) {
    // Written with the fixtures' placeholder; the loop below puts the real home path into all
    // three texts of a case.
    const std::string gtab = "@HOME@/.config/hime/noseeing.gtab";
    const struct {
        const char* what;
        // The piece of the record to look for, what to put in its place, and the path the error
        // message must name.
        std::string from, to, named;
    } cases[] = {
        {"a file that leaves the folder with ..", "file\t" + gtab, "file\t@HOME@/.config/hime/../../precious.txt",
         "@HOME@/.config/hime/../../precious.txt"},
        {"a file kept aside elsewhere", "\t" + gtab + ".bak", "\t@HOME@/precious.txt", "@HOME@/precious.txt"},
        {"a folder elsewhere", "made\t@HOME@/.local\n", "made\t@HOME@/../elsewhere\n", "@HOME@/../elsewhere"},
        {"a profile of hime's", "made\t@HOME@/.local\n", "made\t@HOME@/.local\nprofile\t" + gtab + "\t\tthere\n", gtab},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LayOut("hime-own", "hime");
        Put("precious.txt", "keep me\n");
        std::string text = RecordText("hime"), named = c.named;
        const std::string h = home.string();
        std::string f = c.from, t = c.to;
        // Needed because LayOut has already replaced the placeholders in the record, so the search
        // text must have the real path too.
        for (std::string* s : {&f, &t, &named}) {
            for (std::size_t at; (at = s->find("@HOME@")) != std::string::npos;) s->replace(at, 6, h);
        }
        // Guards the replacement: if the fixture no longer held this text, the test would
        // otherwise stop with an exception that does not show the record.
        ASSERT_NE(text.find(f), std::string::npos) << text;
        text.replace(text.find(f), f.size(), t);
        WriteFile(Record("hime"), B(text));
        const Snapshot before = Snap(home);
        const Outcome o = Uninstall("hime");
        EXPECT_EQ(o.status, 1);
        // An old record is converted before its paths are judged, and the message must still name
        // the path as the old line had it.
        EXPECT_NE(o.err.find("ombrix-cli: 安裝紀錄 " + Record("hime").string() + " 有不是安裝寫入的項目：" + named +
                             "；未做任何修改。"),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
}

// The lock held by another run: install and uninstall change nothing.
TEST_F(Account, ARunThatFindsTheLockHeldChangesNothing) {
    Put(".config/hime/noseeing.gtab", "mine\n");
    fs::create_directories(home / ".local/share/ombrix");
    // An flock lock belongs to the open file, so the lock taken through this descriptor also
    // stands against the program, which opens the file for itself.
    const int fd = ::open((home / ".local/share/ombrix/install.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // With LOCK_NB the test fails at once if the lock is taken, where a plain LOCK_EX would wait.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    // Taken after the folder and the lock file were created, as both must still be there after the
    // refused runs.
    const Snapshot before = Snap(home);
    for (const std::string command : {"install", "uninstall"}) {
        SCOPED_TRACE(command);
        const Outcome o = command == "install" ? Install("hime") : Uninstall("hime");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("ombrix-cli: 另一個 ombrix-cli 正在安裝或移除輸入法，請稍後再試。"), std::string::npos)
            << o.err;
        EXPECT_EQ(Snap(home), before) << Describe(before, Snap(home));
    }
    ::close(fd);
}

// The shell returns 0 only if strace exists and runs; its output is thrown away.
bool HaveStrace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// Whether another process holds the lock file now.
bool LockHeld(const fs::path& lock) {
    // Opened without O_CREAT, so probing too early does not create the file the first run is about
    // to make; a missing file counts as not held.
    const int fd = ::open(lock.c_str(), O_RDWR);
    if (fd < 0) return false;
    // Tries to take the lock without waiting. If that works nobody held it, and closing the
    // descriptor gives it up again at once.
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

// A real first run held, by strace, right after it took the lock, while a
// second install or an uninstall starts: the second changes nothing, the
// first finishes, and uninstall then gives the user's file back.
TEST_F(Account, TwoRunsAtOnceOneWaitsForNothingAndChangesNothing) {
    if (!HaveStrace()) GTEST_SKIP() << "no strace";
    for (const std::string second : {"install", "uninstall"}) {
        SCOPED_TRACE(second);
        fs::remove_all(home);
        fs::create_directories(home);
        Put(".config/hime/noseeing.gtab", "mine\n");
        // The state before either run, for the comparison at the very end; held, below, is the
        // state in the middle of the first.
        const Snapshot original = Snap(home);
        const std::string h = home.string();
        // strace delays the return of the first flock call by 4,000,000 microseconds. The lock is
        // already taken by then, so the other run has four seconds in which to meet it.
        Child first = Spawn("/usr/bin/strace",
                            {"-o", "/dev/null", "-e", "trace=flock", "-e", "inject=flock:delay_exit=4000000:when=1",
                             OMBRIX_CLI, "install", "--for=hime", table.string()},
                            false, [h] { Environment(h); });
        const fs::path lock = home / ".local/share/ombrix/install.lock";
        // Until the first run holds the lock (it sleeps there for seconds).
        for (int k = 0; k < 2000 && !LockHeld(lock); ++k) ::usleep(5000);
        // The loop above gives up after 2000 tries of 5 ms, about ten seconds. Going on without
        // the lock would test two runs one after the other.
        ASSERT_TRUE(LockHeld(lock));
        // The first run is asleep, so any difference from this snapshot must come from the second.
        const Snapshot held = Snap(home);
        const Outcome o = second == "install" ? Install("hime") : Uninstall("hime");
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("另一個 ombrix-cli 正在安裝或移除輸入法，請稍後再試。"), std::string::npos) << o.err;
        EXPECT_EQ(Snap(home), held) << Describe(held, Snap(home));
        // Waits for the first run to wake and finish. It must succeed in spite of the refused one.
        const Outcome done = Finish(first);
        EXPECT_EQ(done.status, 0) << done.err;
        // The user's gtab was moved aside, so the first run did complete its install after the
        // delay.
        EXPECT_EQ(ReadFile(home / ".config/hime/noseeing.gtab.bak"), B("mine\n"));
        ASSERT_EQ(Uninstall("hime").status, 0);
        EXPECT_EQ(Snap(home), original) << Describe(original, Snap(home));
    }
}

// The number of calls of each system call a run makes, counted by strace.
std::map<std::string, int> CallCounts(const fs::path& counts) {
    // Reads the table of strace -c, whose columns are share of time, seconds, microseconds per
    // call, calls, errors and name. The errors column is blank when there were none, so a row has
    // five or six fields: calls is always the fourth and the name the last.
    std::map<std::string, int> calls;
    std::ifstream in(counts);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        // Drops the lines that are not system calls: in the heading the fourth word is
        // "usecs/call", in the ruled lines it starts with a dash, and the sum is named "total".
        if (f.size() >= 5 && f.back() != "total" && std::isdigit(static_cast<unsigned char>(f[3][0]))) {
            calls[f.back()] = std::stoi(f[3]);
        }
    }
    return calls;
}

// A full disk at each write install makes, and a read error at each read:
// the run either finishes (and uninstall gives everything back) or fails
// with nothing of the user's changed; the next run cleans what it left.
TEST_F(Account, AFullDiskOrAReadErrorAtEachCallLosesNothing) {
    if (!HaveStrace()) GTEST_SKIP() << "no strace";
    // Puts the same two files in a fresh home for each run, so the numbering of the calls stays
    // comparable with the counted one.
    const auto setUp = [&] {
        fs::remove_all(home);
        fs::create_directories(home);
        Put(".config/ibus/rime/default.custom.yaml", "# mine\npatch:\n  switcher/hotkeys:\n    - F4\n");
        Put(".config/ibus/rime/user.yaml", "var:\n  previously_selected_schema: luna_pinyin\n");
    };
    setUp();
    const std::string h = home.string();
    const fs::path counts = dir / "counts";
    // A run without injected errors, to learn how many calls of each kind there are to fail. It
    // must succeed, or the counts would cover only part of an install.
    ASSERT_EQ(RunProgram("/usr/bin/strace",
                         {"-c", "-o", counts.string(), OMBRIX_CLI, "install", "--for=rime", table.string()}, nullptr,
                         [h] { Environment(h); })
                  .status,
              0);
    // Shows that install and uninstall work in this account when no error is injected, so a
    // failure in the loop comes from the injection.
    ASSERT_EQ(Uninstall("rime").status, 0);
    const auto calls = CallCounts(counts);
    int failed = 0, finished = 0;
    // Each pair is a system call and the error it is made to return: a full disk for write and
    // rename, an input or output error for the others.
    for (const auto& [call, error] : {std::pair<std::string, std::string>{"write", "ENOSPC"},
                                      {"read", "EIO"},
                                      {"fsync", "EIO"},
                                      {"rename", "ENOSPC"},
                                      {"openat", "EIO"}}) {
        // A call missing from the counts gives 0 and is skipped; at() would throw for it.
        const int n = calls.count(call) ? calls.at(call) : 0;
        // One run for each single call: with three writes counted, the program runs three times
        // and fails at the first, the second and the third.
        for (int k = 1; k <= n; ++k) {
            SCOPED_TRACE(call + " #" + std::to_string(k));
            setUp();
            const Snapshot before = Snap(home);
            // "when=" with one number injects the error at that call only, so later calls work
            // again and the program is able to undo its changes. Calls made while the program is
            // being loaded are counted too, so some runs fail before its own code begins.
            const Outcome o = RunProgram("/usr/bin/strace",
                                         {"-o", "/dev/null", "-e", "trace=" + call, "-e",
                                          "inject=" + call + ":error=" + error + ":when=" + std::to_string(k),
                                          OMBRIX_CLI, "install", "--for=rime", table.string()},
                                         nullptr, [h] { Environment(h); });
            if (o.status == 0) {
                // Some errors can be survived, so success is allowed, but the install must then be
                // complete enough for uninstall to restore the account.
                ++finished;
                EXPECT_EQ(Uninstall("rime").status, 0);
            } else {
                ++failed;
                // The failed run took back what it changed, itself.
                EXPECT_EQ(Snap(home), before) << o.err << Describe(before, Snap(home));
                const Outcome next = Uninstall("rime");
                // The failed run must leave no record that counts as an install, so uninstall
                // finds nothing to remove and returns 1.
                EXPECT_EQ(next.status, 1) << next.out << next.err;
            }
            // Checked on both paths: after the uninstall of a finished run, and after the
            // uninstall that follows a failed one.
            EXPECT_EQ(Snap(home), before) << o.err << Describe(before, Snap(home));
        }
    }
    // If the injection had no effect, every run would finish and the test would pass without
    // having tried a single failure.
    EXPECT_GT(failed, 0) << "no injected failure made a run fail";
    std::cout << "runs failed by an injected error: " << failed << ", finished anyway: " << finished << "\n";
}

}  // namespace
}  // namespace ombrix::test
