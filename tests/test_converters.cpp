// The sample exported in each format and built by the input method's own
// converter as Debian ships it, unchanged; what the program built is read
// back with the program's own tools and compared with the patched sample:
// every code, its candidates in their order. A converter that is not
// installed fails the test (scripts/setup.sh installs them all).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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
    // The export's codes for the 2nd to 5th candidate, C and v, r, s or f,
    // where the table has no such code; and the table's codes with them.
    Candidates selections, exported;
};

// The codes that choose each code's 2nd to 5th candidate: C followed by v,
// r, s, f with that one candidate, unless the table holds that code.
Candidates SelectionCodes(const Candidates& table) {
    Candidates added;
    for (const auto& [code, candidates] : table) {
        for (std::size_t k = 2; k <= std::min<std::size_t>(candidates.size(), 5); ++k) {
            const std::string selection = code + "vrsf"[k - 2];
            if (!table.count(selection)) added[selection] = {candidates[k - 1]};
        }
    }
    return added;
}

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
        p.selections = SelectionCodes(p.candidates);
        p.exported = p.candidates;
        p.exported.insert(p.selections.begin(), p.selections.end());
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
        // The sample's entries under codes that no keys type are left out, and
        // counted; the v/r/s/f codes are added, and counted.
        EXPECT_EQ(o.err, "ombrix-cli: " + std::to_string(PatchedSample().untypeable) +
                             " entries left out: no keys type their codes (a key missing before a later one)\n"
                             "v/r/s/f 選字：加入 " +
                             std::to_string(PatchedSample().selections.size()) + " 碼\n");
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

    // Every code of the patched sample with its candidates, and every v/r/s/f
    // code (those of five keys among them) with its one.
    static void ExpectPatched(const Candidates& got) {
        const Candidates& want = PatchedSample().exported;
        ASSERT_GT(PatchedSample().candidates.size(), 15000u);
        ASSERT_GT(std::count_if(want.begin(), want.end(), [](const auto& code) { return code.first.size() == 5; }),
                  1000);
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

    // What each input method's converter builds from an export in `dir`,
    // read back with that input method's own tools: code -> candidates.

    // The .cin through hime's and gcin's converters (which must build the
    // same table), read back by hime's own reader.
    Candidates BuiltFromCin(const fs::path& cin) {
        fs::create_directories(dir_ / "gcin");
        fs::create_directories(dir_ / "hime");
        fs::copy_file(cin, dir_ / "gcin" / "liu.cin", fs::copy_options::overwrite_existing);
        fs::copy_file(cin, dir_ / "hime" / "liu.cin", fs::copy_options::overwrite_existing);
        // hime's converter first: it ends at once when it refuses the file;
        // gcin's wants a display.
        const Outcome hime =
            RunTool("/usr/bin/hime-cin2gtab", {(dir_ / "hime" / "liu.cin").string()}, dir_ / "hime.log");
        EXPECT_EQ(hime.status, 0) << hime.out << hime.err;
        const Outcome gcin = RunTool(
            "/usr/bin/xvfb-run", {"-a", "/usr/bin/gcin2tab", (dir_ / "gcin" / "liu.cin").string()}, dir_ / "gcin.log");
        EXPECT_EQ(gcin.status, 0) << gcin.out << gcin.err;
        if (!fs::exists(dir_ / "gcin" / "liu.gtab") || !fs::exists(dir_ / "hime" / "liu.gtab")) {
            ADD_FAILURE() << "no .gtab built";
            return {};
        }
        EXPECT_EQ(ReadFile(dir_ / "gcin" / "liu.gtab"), ReadFile(dir_ / "hime" / "liu.gtab"))
            << "the two converters build the same table";
        const Outcome back = RunTool("/usr/bin/hime-gtab2cin",
                                     {"-i", (dir_ / "gcin" / "liu.gtab").string(), "-o", (dir_ / "back.cin").string()},
                                     dir_ / "back.log");
        EXPECT_EQ(back.status, 0) << back.out << back.err;
        return Between(Text(dir_ / "back.cin"), "%chardef begin", "%chardef end", " \t");
    }

    // The fcitx5 table through libime's converter, dumped back by libime.
    Candidates BuiltByLibime(const fs::path& txt, std::string* keyCode = nullptr) {
        const fs::path dict = dir_ / "liu.main.dict";
        const Outcome built = RunTool("/usr/bin/libime_tabledict", {txt.string(), dict.string()}, dir_ / "build.log");
        EXPECT_EQ(built.status, 0) << built.out << built.err;
        const Outcome dumped = RunTool("/usr/bin/libime_tabledict", {"-d", dict.string(), (dir_ / "dump.txt").string()},
                                       dir_ / "dump.log");
        EXPECT_EQ(dumped.status, 0) << dumped.out << dumped.err;
        const std::string dump = Text(dir_ / "dump.txt");
        if (keyCode) *keyCode = dump.substr(0, dump.find('\n'));
        return Between(dump, "[Data]", "", " ");
    }

    // The ibus-table source through ibus-table's converter in `locale`, its
    // database's rows in the engine's order; `ties` counts codes whose
    // phrases share a frequency (their order would be the database's).
    Candidates BuiltByIbusTable(const fs::path& txt, const std::string& locale, std::size_t* rowCount = nullptr,
                                std::string* ties = nullptr, std::string* keys = nullptr) {
        const fs::path db = dir_ / ("liu-" + locale + ".db");
        const Outcome built = RunTool("/usr/bin/ibus-table-createdb", {"-s", txt.string(), "-n", db.string()},
                                      dir_ / "createdb.log", {}, {"LC_ALL=" + locale, "LANG=" + locale});
        EXPECT_EQ(built.status, 0) << built.out << built.err;
        if (ties) {
            *ties = RunTool("/usr/bin/sqlite3",
                            {db.string(),
                             "select count(*) from (select tabkeys, freq from phrases group by "
                             "tabkeys, freq having count(*) > 1)"},
                            dir_ / "ties.log")
                        .out;
        }
        if (keys) {
            *keys = RunTool("/usr/bin/sqlite3", {db.string(), "select val from ime where attr = 'valid_input_chars'"},
                            dir_ / "keys.log")
                        .out;
        }
        const Outcome rows =
            RunTool("/usr/bin/sqlite3",
                    {"-separator", "\t", db.string(),
                     "select tabkeys, phrase from phrases order by tabkeys, freq desc, user_freq desc"},
                    dir_ / "rows.log");
        EXPECT_EQ(rows.status, 0) << rows.err;
        if (rowCount) *rowCount = static_cast<std::size_t>(std::count(rows.out.begin(), rows.out.end(), '\n'));
        return Between(rows.out, "", "", "\t");
    }

    // The RIME schema in `user` deployed as a user does (put on the list,
    // then built), and `codes` typed key by key through librime.
    Candidates BuiltByRime(const fs::path& user, const std::vector<std::string>& codes) {
        const Outcome added = RunTool("/usr/bin/rime_deployer", {"--add-schema", "liu"}, dir_ / "add.log", {},
                                      {"GLOG_logtostderr=1"}, user);
        EXPECT_EQ(added.status, 0) << added.err;
        const Outcome built = RunTool("/usr/bin/rime_deployer",
                                      {"--build", user.string(), "/usr/share/rime-data", (user / "build").string()},
                                      dir_ / "build.log", {}, {"GLOG_logtostderr=1"}, user);
        EXPECT_EQ(built.status, 0) << built.err;
        EXPECT_TRUE(fs::exists(user / "build" / "liu.table.bin")) << Text(dir_ / "build.log");
        std::string list;
        for (const std::string& code : codes) list += code + "\n";
        WriteFile(dir_ / "codes.txt", Bytes(list.begin(), list.end()));
        fs::create_directories(dir_ / "log");
        const Outcome typed =
            RunTool(OMBRIX_RIME_QUERY, {user.string(), (user / "build").string(), (dir_ / "log").string()},
                    dir_ / "query.log", dir_ / "codes.txt");
        EXPECT_EQ(typed.status, 0) << typed.err;
        Candidates got;
        std::istringstream lines(typed.out);
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');) fields.push_back(cell);
            if (fields.size() > 1) got[fields[0]].assign(fields.begin() + 1, fields.end());
        }
        return got;
    }

    // `codes` typed through librime in the schema BuiltByRime deployed in
    // `user`: each code's candidates with their comments, in the engine's
    // order. Without `plugins` the engine loads none (Lua's among them).
    using Commented = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;
    Commented TypedInRime(const fs::path& user, const std::vector<std::string>& codes, bool plugins = true) {
        std::string list;
        for (const std::string& code : codes) list += code + "\n";
        WriteFile(dir_ / "commented.txt", Bytes(list.begin(), list.end()));
        fs::create_directories(dir_ / "log");
        std::vector<std::string> args = {"--comments"};
        if (!plugins) args.push_back("--no-plugins");
        for (const fs::path& d : {user, user / "build", dir_ / "log"}) args.push_back(d.string());
        const Outcome typed = RunTool(OMBRIX_RIME_QUERY, args, dir_ / "commented.log", dir_ / "commented.txt");
        EXPECT_EQ(typed.status, 0) << typed.err;
        Commented got;
        std::istringstream lines(typed.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream cells(line);
            std::string code;
            std::getline(cells, code, '\t');
            auto& candidates = got[code];
            for (std::string cell; std::getline(cells, cell, '\t');) {
                const auto unit = cell.find('\x1f');
                if (unit == std::string::npos) {
                    candidates.emplace_back(cell, "(no comment field)");
                } else {
                    candidates.emplace_back(cell.substr(0, unit), cell.substr(unit + 1));
                }
            }
        }
        return got;
    }

    static std::vector<std::string> Codes(const Candidates& of) {
        std::vector<std::string> codes;
        for (const auto& [code, candidates] : of) codes.push_back(code);
        return codes;
    }

    ScratchDir dir_;
    const fs::path table_ = dir_ / "table";
};

TEST_F(Converters, GcinAndHimeBuildTheCinTableAsWritten) {
    Export("cin", dir_ / "liu.cin");
    ExpectPatched(BuiltFromCin(dir_ / "liu.cin"));
}

TEST_F(Converters, LibimeBuildsTheFcitx5TableAsWritten) {
    fs::create_directories(dir_ / "fcitx5");
    Export("fcitx5", dir_ / "fcitx5");
    EXPECT_EQ(Names(dir_ / "fcitx5"), (std::vector<std::string>{"liu.conf", "liu.txt"}));
    const std::string conf = Text(dir_ / "fcitx5" / "liu.conf");
    // Nothing moves a candidate: no learning, no order by context or language model.
    for (const char* line :
         {"\nFile=table/liu.main.dict\n", "\nOrderPolicy=No\n", "\nExactMatch=False\n", "\nLearning=False\n",
          "\nUseContextRelatedOrder=False\n", "\nUseSystemLanguageModel=False\n", "\nPinyinKey=grave\n"}) {
        EXPECT_NE(conf.find(line), std::string::npos) << line;
    }
    std::string keyCode;
    const Candidates got = BuiltByLibime(dir_ / "fcitx5" / "liu.txt", &keyCode);
    std::string keys = keyCode.substr(keyCode.find('=') + 1);
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, "',.[]abcdefghijklmnopqrstuvwxyz") << keyCode;
    ExpectPatched(got);
}

TEST_F(Converters, IbusTableBuildsADatabaseInTheTablesOrderInAnyLocale) {
    Export("ibus-table", dir_ / "liu.txt");
    for (const char* locale : {"C", "zh_TW.UTF-8"}) {
        SCOPED_TRACE(locale);
        std::size_t rows = 0;
        std::string ties, keys;
        const Candidates got = BuiltByIbusTable(dir_ / "liu.txt", locale, &rows, &ties, &keys);
        // The engine offers a code's phrases by falling frequency: none may tie.
        EXPECT_EQ(ties, "0\n");
        EXPECT_EQ(rows, PatchedSample().entries + PatchedSample().selections.size());
        EXPECT_EQ(keys, "abcdefghijklmnopqrstuvwxyz,.'[]\n");
        ExpectPatched(got);
    }
}

TEST_F(Converters, RimeBuildsTheSchemaAndTypesEveryCodeThroughLibrime) {
    const fs::path user = dir_ / "rime";
    fs::create_directories(user);
    Export("rime", user);
    EXPECT_EQ(Names(user), (std::vector<std::string>{"liu.dict.yaml", "liu.schema.yaml", "lua"}));
    EXPECT_EQ(Names(user / "lua"), (std::vector<std::string>{"liu_hint.lua"}));
    ExpectPatched(BuiltByRime(user, Codes(PatchedSample().exported)));
}

// "`" and a reading in pinyin: luna_pinyin's characters of that reading,
// each of the table's with all its codes (the selection codes among them)
// as its comment, with Lua's plugin or without it.
TEST_F(Converters, RimeLooksUpTheCodesOfAReadingsCharactersAfterTheGraveKey) {
    const fs::path user = dir_ / "rime";
    fs::create_directories(user);
    Export("rime", user);
    BuiltByRime(user, {});
    // Readings and characters of them the sample holds.
    const std::vector<std::pair<std::string, std::string>> cases = {{"ni", "你"}, {"hao", "好"}, {"dui", "對"}};
    for (const bool plugins : {true, false}) {
        SCOPED_TRACE(plugins ? "with plugins" : "without plugins");
        std::vector<std::string> typed;
        for (const auto& [reading, character] : cases) typed.push_back("`" + reading);
        const Commented got = TypedInRime(user, typed, plugins);
        for (const auto& [reading, character] : cases) {
            SCOPED_TRACE(reading);
            std::vector<std::string> want;
            for (const auto& [code, candidates] : PatchedSample().exported) {
                if (std::find(candidates.begin(), candidates.end(), character) != candidates.end()) {
                    want.push_back(code);
                }
            }
            ASSERT_FALSE(want.empty()) << character << " is not in the sample";
            const auto& offered = got.count("`" + reading) ? got.at("`" + reading) : decltype(got.begin()->second){};
            const auto it =
                std::find_if(offered.begin(), offered.end(), [&](const auto& c) { return c.first == character; });
            ASSERT_NE(it, offered.end()) << character << " is not offered";
            std::vector<std::string> shown;
            std::istringstream words(it->second);
            for (std::string word; words >> word;) shown.push_back(word);
            std::sort(shown.begin(), shown.end());
            EXPECT_EQ(shown, want) << it->second;
        }
    }
}

// With Lua's plugin, a candidate typed under a code longer than its
// quickest (a key more for a later candidate, chosen by a digit or by its
// selection code) shows the quickest as its comment; one typed the quickest
// way, or as quickly another way, shows nothing; without the plugin nothing.
TEST_F(Converters, RimeShowsTheQuickestCodeOfACandidateTypedTheLongWay) {
    // (code, its candidates)
    const std::vector<std::pair<std::string, std::u16string>> table = {
        {"a", u"你"},      // 你's quickest
        {"bc", u"好"},     // 好's quickest
        {"bcd", u"好你"},  // both the long way; bcdv chooses 你
        {"xy", u"甲喜"},   // 喜: xy and 2, or xyv, as quickly as each other
        {"xyzw", u"喜"},   // the long way: xyv, the selection code, is shown
        {"cd", u"丙丁"},   // 丁 a key more than under ef: a digit or cdv
        {"ef", u"丁"},     // 丁's quickest
        {"zz", u"乙"},     // one code only
    };
    std::vector<FileEntry> entries;
    for (const auto& [code, characters] : table) {
        for (const char16_t c : characters) entries.push_back({Code(code), c});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FileEntry& a, const FileEntry& b) { return a.code < b.code; });
    WriteFile(table_ / "liu-uni.tab", MakeTableFile(entries));
    const fs::path user = dir_ / "rime";
    fs::create_directories(user);
    const Outcome o =
        RunProgram(OMBRIX_CLI, {"export", "--no-import", "--format=rime", table_.string(), user.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    BuiltByRime(user, {});
    using Menu = std::vector<std::pair<std::string, std::string>>;
    const Commented want = {
        {"a", {{"你", ""}}},
        {"bc", {{"好", ""}}},
        {"bcd", {{"好", "bc"}, {"你", "a"}}},
        {"bcdv", {{"你", "a"}}},
        {"cd", {{"丙", ""}, {"丁", "ef"}}},
        {"cdv", {{"丁", "ef"}}},
        {"ef", {{"丁", ""}}},
        {"xy", {{"甲", ""}, {"喜", ""}}},
        {"xyv", {{"喜", ""}}},
        {"xyzw", {{"喜", "xyv"}}},
        {"zz", {{"乙", ""}}},
    };
    std::vector<std::string> codes;
    for (const auto& [code, menu] : want) codes.push_back(code);
    EXPECT_EQ(TypedInRime(user, codes), want);
    Commented bare = want;
    for (auto& [code, menu] : bare) {
        for (auto& candidate : menu) candidate.second.clear();
    }
    EXPECT_EQ(TypedInRime(user, codes, false), bare);
    // With the selection codes left out, a later candidate is shown as CODE:N.
    const Outcome without =
        RunProgram(OMBRIX_CLI, {"export", "--no-import", "--no-vrsf", "--format=rime", table_.string(), user.string()});
    ASSERT_EQ(without.status, 0) << without.err;
    BuiltByRime(user, {});
    EXPECT_EQ(TypedInRime(user, {"xyzw", "xy"}),
              (Commented{{"xyzw", Menu{{"喜", "xy:2"}}}, {"xy", Menu{{"甲", ""}, {"喜", ""}}}}));
}

// Characters a converter may read as something else than a candidate: the
// blank, the comment, directive and escape signs of the formats, quotes, the
// other blanks and the line and word separators, a byte order mark.
const std::u16string kAwkward = u" #%\\\"';=\u3000\u00A0\uFEFF\u2028\u0085\u00AD\u200B";

// A table of those characters, each under a code of its own ("ba", "bb", ...)
// and all of them under "c" after 一, through every export and its converter:
// each comes back as itself in its place, or the export leaves it out and
// says so (a space, where the converter has no way to read one).
TEST_F(Converters, EveryConverterGivesBackAwkwardCandidatesOrTheExportSaysWhatItLeftOut) {
    std::vector<FileEntry> entries;
    for (std::size_t i = 0; i < kAwkward.size(); ++i) {
        entries.push_back({Code(std::string("b") + static_cast<char>('a' + i)), kAwkward[i]});
    }
    entries.push_back({Code("c"), u'\u4E00'});
    for (const char16_t c : kAwkward) entries.push_back({Code("c"), c});
    std::stable_sort(entries.begin(), entries.end(),
                     [](const FileEntry& a, const FileEntry& b) { return a.code < b.code; });
    WriteFile(table_ / "liu-uni.tab", MakeTableFile(entries));
    Candidates all;
    for (const FileEntry& e : entries) all[Spelled(e.code)].push_back(ToUtf8(std::u16string(1, e.character)));
    const Candidates selections = SelectionCodes(all);
    ASSERT_EQ(selections.size(), 4u);
    all.insert(selections.begin(), selections.end());

    struct Case {
        const char* format;
        const char* output;  // in the format's folder
        bool dropsSpace;     // the converter cannot read a space back
        const char* saysLeftOut;
    };
    const Case cases[] = {
        // "cv" chooses the space, the second candidate of "c": where the
        // space is left out, so is it, and it is not counted.
        {"cin", "liu.cin", true,
         "ombrix-cli: 2 entries left out: a space as a candidate, which hime-cin2gtab and gcin2tab drop\n"
         "v/r/s/f 選字：加入 3 碼\n"},
        {"fcitx5", "", true,
         "ombrix-cli: 2 entries left out: a space as a candidate, which libime_tabledict drops\n"
         "v/r/s/f 選字：加入 3 碼\n"},
        {"ibus-table", "liu.txt", false, "v/r/s/f 選字：加入 4 碼\n"},
        {"rime", "", false, "v/r/s/f 選字：加入 4 碼\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const fs::path folder = dir_ / c.format;
        fs::create_directories(folder);
        const Outcome o = RunProgram(OMBRIX_CLI, {"export", "--no-import", std::string("--format=") + c.format,
                                                  table_.string(), (folder / c.output).string()});
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_EQ(o.err, c.saysLeftOut);
        Candidates want = all;
        if (c.dropsSpace) {
            want.erase("ba");
            want.erase("cv");
            std::erase(want["c"], " ");
        }
        const std::string format = c.format;
        const Candidates got = format == "cin"      ? BuiltFromCin(folder / c.output)
                               : format == "fcitx5" ? BuiltByLibime(folder / "liu.txt")
                               : format == "rime"   ? BuiltByRime(folder, Codes(all))
                                                    : BuiltByIbusTable(folder / c.output, "C.UTF-8");
        EXPECT_EQ(got, want);
    }
}

// 23 candidates under one code, chosen in librime with the keys a user
// presses: space the first, 0 to 9 the first to the tenth of a page of ten,
// Page_Down to the next page and Page_Up back.
TEST_F(Converters, RimeChoosesWithZeroToNineOnPagesOfTen) {
    std::vector<FileEntry> entries;
    for (char16_t i = 0; i < 23; ++i) entries.push_back({Code("ab"), static_cast<char16_t>(u'\u4E00' + i)});
    WriteFile(table_ / "liu-uni.tab", MakeTableFile(entries));
    const fs::path user = dir_ / "rime";
    fs::create_directories(user);
    const Outcome o =
        RunProgram(OMBRIX_CLI, {"export", "--no-import", "--format=rime", table_.string(), user.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    ASSERT_EQ(BuiltByRime(user, {"ab"})["ab"].size(), 23u);
    // (keys after the code, the candidate they choose)
    std::vector<std::pair<std::string, char16_t>> cases = {
        {"space", 0}, {"Page_Down space", 10}, {"Page_Down Page_Down Page_Up 5", 15}};
    for (char16_t place = 0; place < 23; ++place) {
        std::string keys;
        for (int page = 0; page < place / 10; ++page) keys += "Page_Down ";
        cases.emplace_back(keys + static_cast<char>('0' + place % 10), place);
    }
    std::string lines;
    for (const auto& [keys, place] : cases) lines += "ab\t" + keys + "\n";
    WriteFile(dir_ / "keys.txt", Bytes(lines.begin(), lines.end()));
    const Outcome typed =
        RunTool(OMBRIX_RIME_QUERY, {user.string(), (user / "build").string(), (dir_ / "log").string()},
                dir_ / "keys.log", dir_ / "keys.txt");
    ASSERT_EQ(typed.status, 0) << typed.err;
    std::string want;
    for (const auto& [keys, place] : cases) {
        want += "ab\t" + keys + "\t" + ToUtf8(std::u16string(1, static_cast<char16_t>(u'\u4E00' + place))) + "\n";
    }
    EXPECT_EQ(typed.out, want);
}

}  // namespace
}  // namespace ombrix::test
