// The sample exported in each format and built by the input method's own
// converter as Debian ships it, unchanged; what the program built is read
// back with the program's own tools and compared with the patched sample:
// every code, its candidates in their order. A converter that is not
// installed fails the test (scripts/setup.sh installs them all).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "child_process.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

using Candidates = std::map<std::string, std::vector<std::string>>;  // code -> its candidates in order

struct Patched {
    Candidates candidates;
    std::size_t untypeable = 0;  // entries no keys type
    std::size_t entries = 0;     // entries that keys type
};

// The patched sample, read from its bytes: what every converter must give.
const Patched& PatchedSample() {
    static const Patched patched = [] {
        Patched p;
        const std::vector<FileEntry> entries = ParseTableFile(ReadFile(Expected("import.tab")));
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const std::string keys = Spelled(entries[i].code);
            if (keys.empty()) {
                ++p.untypeable;
                continue;
            }
            std::u16string character(1, entries[i].character);
            if (character[0] >= 0xD800 && character[0] <= 0xDBFF && i + 1 < entries.size() &&
                entries[i + 1].code == entries[i].code) {
                character += entries[++i].character;
            }
            p.candidates[keys].push_back(ToUtf8(character));
            ++p.entries;
        }
        return p;
    }();
    return patched;
}

std::string Text(const fs::path& file) {
    const Bytes bytes = ReadFile(file);
    return std::string(bytes.begin(), bytes.end());
}

// A program of the machine, ended after two minutes, its standard input from `input` when given and
// its standard error into `log` (converters can say a lot there).
Outcome RunTool(const std::string& program, const std::vector<std::string>& args, const fs::path& log,
                const fs::path& input = {}, const std::vector<std::string>& environment = {},
                const fs::path& workdir = {}) {
    // gcin's converter shows a message box and waits when it refuses a file:
    // a program that hangs is ended and its test fails.
    std::vector<std::string> timed = {"-k", "5", "120", program};
    timed.insert(timed.end(), args.begin(), args.end());
    Outcome o = RunProgram("/usr/bin/timeout", timed, nullptr, [&] {
        if (!workdir.empty() && ::chdir(workdir.c_str()) != 0) ::_exit(126);
        if (!input.empty()) {
            const int fd = ::open(input.c_str(), O_RDONLY);
            if (fd >= 0) ::dup2(fd, 0);
        }
        const int errors = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0) ::dup2(errors, 2);
        for (const auto& e : environment) ::putenv(const_cast<char*>(e.c_str()));
    });
    o.err = fs::exists(log) ? Text(log) : "";
    if (o.status == 127) o.err += "\n" + program + " is not installed: run scripts/setup.sh";
    if (o.status == 124) o.err += "\n" + program + " did not end within 120 seconds";
    return o;
}

// The sample in a scratch folder, exported with `format` into OUTPUT.
class Converters : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(table_);
        WriteFile(table_ / "liu-uni.tab", ReadFile(SampleTable()));
    }

    void Export(const std::string& format, const fs::path& output) {
        const Outcome o = RunProgram(OMBRIX_CLI, {"export", "--format=" + format, table_.string(), output.string()});
        ASSERT_EQ(o.status, 0) << o.out << o.err;
        // The sample's entries under codes that no keys type are left out, and counted.
        EXPECT_EQ(o.err, "ombrix-cli: " + std::to_string(PatchedSample().untypeable) +
                             " entries left out: no keys type their codes (a key missing before a later one)\n");
    }

    // Lines "code<sep>character" read from `text` between the two marks
    // (from the start or to the end when a mark is empty).
    static Candidates Between(const std::string& text, const std::string& from, const std::string& to,
                              const char* separators) {
        Candidates got;
        std::istringstream lines(text);
        bool in = from.empty();
        for (std::string line; std::getline(lines, line);) {
            if (!in) {
                in = line == from;
                continue;
            }
            if (!to.empty() && line == to) break;
            const auto cut = line.find_first_of(separators);
            const auto rest = line.find_first_not_of(separators, cut);
            if (cut == std::string::npos || rest == std::string::npos) {
                ADD_FAILURE() << "not a line of the table: " << line;
                continue;
            }
            got[line.substr(0, cut)].push_back(line.substr(rest));
        }
        return got;
    }

    static void ExpectPatched(const Candidates& got) {
        const Candidates& want = PatchedSample().candidates;
        ASSERT_GT(want.size(), 15000u);
        EXPECT_EQ(got.size(), want.size()) << "codes";
        std::size_t wrong = 0;
        for (const auto& [code, candidates] : want) {
            const auto it = got.find(code);
            if (it == got.end() || it->second != candidates) {
                if (++wrong <= 5) {
                    ADD_FAILURE() << "code " << code << ": got "
                                  << (it == got.end() ? std::string("nothing")
                                                      : std::to_string(it->second.size()) + " candidates, first " +
                                                            it->second.front());
                }
            }
        }
        EXPECT_EQ(wrong, 0u) << "codes whose candidates differ";
    }

    ScratchDir dir_;
    const fs::path table_ = dir_ / "table";
};

TEST_F(Converters, GcinAndHimeBuildTheCinTableAsWritten) {
    Export("cin", dir_ / "liu.cin");
    // Each converter writes its .gtab beside the .cin it reads; gcin's wants a display.
    fs::create_directories(dir_ / "gcin");
    fs::create_directories(dir_ / "hime");
    fs::copy_file(dir_ / "liu.cin", dir_ / "gcin" / "liu.cin");
    fs::copy_file(dir_ / "liu.cin", dir_ / "hime" / "liu.cin");
    // hime's converter first: it ends at once when it refuses the file.
    const Outcome hime = RunTool("/usr/bin/hime-cin2gtab", {(dir_ / "hime" / "liu.cin").string()}, dir_ / "hime.log");
    ASSERT_EQ(hime.status, 0) << hime.out << hime.err;
    const Outcome gcin = RunTool("/usr/bin/xvfb-run", {"-a", "/usr/bin/gcin2tab", (dir_ / "gcin" / "liu.cin").string()},
                                 dir_ / "gcin.log");
    ASSERT_EQ(gcin.status, 0) << gcin.out << gcin.err;
    ASSERT_TRUE(fs::exists(dir_ / "gcin" / "liu.gtab"));
    ASSERT_TRUE(fs::exists(dir_ / "hime" / "liu.gtab"));
    EXPECT_EQ(ReadFile(dir_ / "gcin" / "liu.gtab"), ReadFile(dir_ / "hime" / "liu.gtab"))
        << "the two converters build the same table";
    // hime's own reader turns the built table back into a .cin.
    const Outcome back =
        RunTool("/usr/bin/hime-gtab2cin",
                {"-i", (dir_ / "gcin" / "liu.gtab").string(), "-o", (dir_ / "back.cin").string()}, dir_ / "back.log");
    ASSERT_EQ(back.status, 0) << back.out << back.err;
    ExpectPatched(Between(Text(dir_ / "back.cin"), "%chardef begin", "%chardef end", " \t"));
}

TEST_F(Converters, LibimeBuildsTheFcitx5TableAsWritten) {
    fs::create_directories(dir_ / "fcitx5");
    Export("fcitx5", dir_ / "fcitx5");
    EXPECT_EQ(Names(dir_ / "fcitx5"), (std::vector<std::string>{"liu.conf", "liu.txt"}));
    const std::string conf = Text(dir_ / "fcitx5" / "liu.conf");
    for (const char* line : {"\nFile=table/liu.main.dict\n", "\nOrderPolicy=No\n", "\nExactMatch=True\n"}) {
        EXPECT_NE(conf.find(line), std::string::npos) << line;
    }
    const fs::path dict = dir_ / "fcitx5" / "liu.main.dict";
    const Outcome built = RunTool("/usr/bin/libime_tabledict", {(dir_ / "fcitx5" / "liu.txt").string(), dict.string()},
                                  dir_ / "build.log");
    ASSERT_EQ(built.status, 0) << built.out << built.err;
    // The built dictionary dumped back to libime's text by libime itself.
    const Outcome dumped =
        RunTool("/usr/bin/libime_tabledict", {"-d", dict.string(), (dir_ / "dump.txt").string()}, dir_ / "dump.log");
    ASSERT_EQ(dumped.status, 0) << dumped.out << dumped.err;
    const std::string dump = Text(dir_ / "dump.txt");
    const std::string keyCode = dump.substr(0, dump.find('\n'));
    std::string keys = keyCode.substr(keyCode.find('=') + 1);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, "',.[]abcdefghijklmnopqrstuvwxyz") << keyCode;
    ExpectPatched(Between(dump, "[Data]", "", " "));
}

TEST_F(Converters, IbusTableBuildsADatabaseInTheTablesOrderInAnyLocale) {
    Export("ibus-table", dir_ / "liu.txt");
    for (const char* locale : {"C", "zh_TW.UTF-8"}) {
        SCOPED_TRACE(locale);
        const fs::path db = dir_ / (std::string("liu-") + locale + ".db");
        const std::string lc = std::string("LC_ALL=") + locale, lang = std::string("LANG=") + locale;
        const Outcome built =
            RunTool("/usr/bin/ibus-table-createdb", {"-s", (dir_ / "liu.txt").string(), "-n", db.string()},
                    dir_ / "createdb.log", {}, {lc, lang});
        ASSERT_EQ(built.status, 0) << built.out << built.err;
        // The engine offers a code's phrases by falling frequency; a tie
        // would leave their order to the database, so none may tie.
        const Outcome ties = RunTool("/usr/bin/sqlite3",
                                     {db.string(),
                                      "select count(*) from (select tabkeys, freq from phrases group by "
                                      "tabkeys, freq having count(*) > 1)"},
                                     dir_ / "ties.log");
        ASSERT_EQ(ties.status, 0) << ties.err;
        EXPECT_EQ(ties.out, "0\n");
        const Outcome rows =
            RunTool("/usr/bin/sqlite3",
                    {"-separator", "\t", db.string(),
                     "select tabkeys, phrase from phrases order by tabkeys, freq desc, user_freq desc"},
                    dir_ / "rows.log");
        ASSERT_EQ(rows.status, 0) << rows.err;
        EXPECT_EQ(static_cast<std::size_t>(std::count(rows.out.begin(), rows.out.end(), '\n')),
                  PatchedSample().entries);
        ExpectPatched(Between(rows.out, "", "", "\t"));
        const Outcome keys =
            RunTool("/usr/bin/sqlite3", {db.string(), "select val from ime where attr = 'valid_input_chars'"},
                    dir_ / "keys.log");
        EXPECT_EQ(keys.out, "abcdefghijklmnopqrstuvwxyz,.'[]\n");
    }
}

TEST_F(Converters, RimeBuildsTheSchemaAndTypesEveryCodeThroughLibrime) {
    const fs::path user = dir_ / "rime";
    fs::create_directories(user);
    Export("rime", user);
    EXPECT_EQ(Names(user), (std::vector<std::string>{"liu.dict.yaml", "liu.schema.yaml"}));
    // As a user deploys it: the schema put on the list, then a build.
    const Outcome added =
        RunTool("/usr/bin/rime_deployer", {"--add-schema", "liu"}, dir_ / "add.log", {}, {"GLOG_logtostderr=1"}, user);
    ASSERT_EQ(added.status, 0) << added.err;
    const Outcome built =
        RunTool("/usr/bin/rime_deployer", {"--build", user.string(), "/usr/share/rime-data", (user / "build").string()},
                dir_ / "build.log", {}, {"GLOG_logtostderr=1"}, user);
    ASSERT_EQ(built.status, 0) << built.err;
    ASSERT_TRUE(fs::exists(user / "build" / "liu.table.bin")) << Text(dir_ / "build.log");
    // Every code typed key by key through librime, as a front end does.
    std::string codes;
    for (const auto& [code, candidates] : PatchedSample().candidates) codes += code + "\n";
    WriteFile(dir_ / "codes.txt", Bytes(codes.begin(), codes.end()));
    fs::create_directories(dir_ / "log");
    const Outcome typed =
        RunTool(OMBRIX_RIME_QUERY, {user.string(), (user / "build").string(), (dir_ / "log").string()},
                dir_ / "query.log", dir_ / "codes.txt");
    ASSERT_EQ(typed.status, 0) << typed.err;
    Candidates got;
    std::istringstream lines(typed.out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
        if (fields.size() > 1) got[fields[0]].assign(fields.begin() + 1, fields.end());
    }
    ExpectPatched(got);
}

}  // namespace
}  // namespace ombrix::test
