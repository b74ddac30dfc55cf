// The user's own characters: the additions file read line by line, the stage
// that adds them, and the patch run with them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/additions.h"
#include "app/patch_command.h"
#include "codec/stages.h"
#include "fake_ui.h"
#include "patch_fixture.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

Bytes B8(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Additions, ReadsLinesAsNotepadSavesThem) {
    std::vector<UserAddition> got;
    std::int32_t line = 0;
    std::u16string problem;
    // A byte order mark, CRLF, comments, blank lines, tabs and runs of
    // spaces, upper case keys, the five further keys, a character outside
    // the BMP, a line without its line end.
    ASSERT_TRUE(ParseAdditions(B8("\xEF\xBB\xBF# names\r\nAB\t甲\r\n\r\n   \t\r\n  # indented comment\r\n"
                                  "z,.'  乙  \r\n[]\t\t\xF0\xA0\x80\x80\r\nabcd 丙"),
                               got, line, problem))
        << line << ToUtf8(problem);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].code, Code("ab"));
    EXPECT_EQ(got[0].character, u"甲");
    EXPECT_EQ(got[0].line, 2);
    EXPECT_EQ(got[1].code, Code("z,.'"));
    EXPECT_EQ(got[1].line, 6);
    EXPECT_EQ(got[2].code, Code("[]"));
    EXPECT_EQ(got[2].character, u"\U00020000");
    EXPECT_EQ(got[3].code, Code("abcd"));
    EXPECT_EQ(got[3].line, 8);
}

TEST(Additions, RefusesALineThatCannotBeTakenByItsNumber) {
    const struct {
        const char* what;
        std::string_view line;
        std::u16string_view problem;
    } cases[] = {
        {"five keys", "abcde 甲", u"字根須為 1 到 4 個嘸蝦米的鍵（a–z , . ' [ ]）。"},
        {"a key outside the alphabet", "a1 甲", u"字根須為 1 到 4 個嘸蝦米的鍵（a–z , . ' [ ]）。"},
        {"a character where the keys go", "甲 ab", u"字根須為 1 到 4 個嘸蝦米的鍵（a–z , . ' [ ]）。"},
        {"no character", "ab", u"字根後缺少要加入的字。"},
        {"no character, blanks after the keys", "ab \t ", u"字根後缺少要加入的字。"},
        {"two characters", "ab 甲乙", u"只能有一個字（字後的異體字選擇符也算一個字）。"},
        {"two characters apart", "ab 甲 乙", u"只能有一個字（字後的異體字選擇符也算一個字）。"},
        {"a variation selector", "ab 葛\xEF\xB8\x80", u"只能有一個字（字後的異體字選擇符也算一個字）。"},
        {"a control character", "ab \x01", u"含有控制字元。"},
        {"a C1 control", "ab \xC2\x85", u"含有控制字元。"},
        {"DEL", "ab \x7F", u"含有控制字元。"},
        {"a lone surrogate", "ab \xED\xA0\x80", u"含有不成對的代理字元，不是一個字。"},
        {"bytes that are no UTF-8", "ab \xFF", u"不是 UTF-8 文字。"},
        {"an overlong form", "ab \xC1\x81", u"不是 UTF-8 文字。"},
        {"a pair written as two surrogates (CESU-8)", "ab \xED\xA1\x80\xED\xB0\x80", u"不是 UTF-8 文字。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<UserAddition> got;
        std::int32_t line = 0;
        std::u16string problem;
        std::string file = "# first\r\nab 甲\r\n";
        file += c.line;
        file += "\r\nac 乙\r\n";
        EXPECT_FALSE(ParseAdditions(B8(file), got, line, problem));
        EXPECT_EQ(line, 3);
        EXPECT_EQ(problem, c.problem);
    }
}

class AddStage : public ::testing::Test {
protected:
    void SetUp() override { ResetCodec(); }
    std::vector<UserAddition> lines;
    void Line(const std::string& keys, std::u16string character) {
        lines.push_back({Code(keys), std::move(character), static_cast<std::int32_t>(lines.size() + 1)});
    }
    AdditionsOutcome outcome;
};

TEST_F(AddStage, AppendsWithTheImportsFlagsAndSkipsWhatACodeHolds) {
    CodeTableAppend(Code("ab"), u"甲0乙1");
    CodeTableAppend(Code("ac"), Pair(0x20000, u'0'));
    Line("ab", u"丙");          // the character's first code: 2
    Line("ab", u"乙");          // held already: skipped
    Line("abc", u"丙");         // a later code of the same character: 3
    Line("ab", u"丙");          // added just now: skipped
    Line("ac", u"\U00020000");  // the pair is held: skipped
    Line("ac", u"\U00020001");  // a pair that shares the high half is another character
    Line("ad", u"2");           // a flag digit's unit is no candidate
    CodeTableAppend(Code("ad"), u"甲2");
    ASSERT_TRUE(AddUserCharacters(lines, outcome));
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"甲0乙1丙2");
    EXPECT_EQ(CodeTableSlot(Code("abc")), u"丙3");
    EXPECT_EQ(CodeTableSlot(Code("ac")), Pair(0x20000, u'0') + Pair(0x20001, u'2'));
    EXPECT_EQ(CodeTableSlot(Code("ad")), u"甲222");
    EXPECT_EQ(outcome.added, 4);
    EXPECT_EQ(outcome.skipped, 3);
}

TEST_F(AddStage, RefusesASixteenthCodeUnderAToZ) {
    // Fourteen codes of the table hold 甲; the first added code is the
    // fifteenth, a code under the further keys does not count, the next is
    // the sixteenth. A pair is counted the same way, by its code point.
    for (const bool pair : {false, true}) {
        SCOPED_TRACE(pair ? "a character outside the BMP" : "a BMP character");
        ResetCodec();
        lines.clear();
        const std::u16string c = pair ? u"\U00020000" : u"甲";
        const std::u16string held = pair ? Pair(0x20000, u'0') : u"甲0";
        for (int k = 0; k < 14; ++k) CodeTableAppend(Code("ab") + k, held);
        // Another character that shares the high half does not count for it.
        CodeTableAppend(Code("ac"), pair ? Pair(0x20001, u'0') : u"乙0");
        Line("ad", c);
        Line(",a", c);
        Line("ae", c);
        EXPECT_FALSE(AddUserCharacters(lines, outcome));
        EXPECT_EQ(outcome.refusal, AdditionsOutcome::Refusal::TooManyCodes);
        EXPECT_EQ(outcome.line, 3);
    }
}

TEST_F(AddStage, RefusesWhatTheTableWouldNotReadBack) {
    // "0" and "1" are refused under any code: under an empty code the decoder
    // would keep one, under a code whose last flag digit is the same it would
    // drop it; a code that holds the digit does not make it a skip.
    CodeTableAppend(Code("ab"), u"甲0");
    CodeTableAppend(Code("ad"), u"00");
    const struct {
        const char* keys;
        std::u16string character;
    } digits[] = {{"ac", u"0"}, {"ab", u"0"}, {"ab", u"1"}, {"ad", u"0"}};
    for (const auto& d : digits) {
        SCOPED_TRACE(d.keys);
        lines.clear();
        Line("ae", u"乙");
        Line(d.keys, d.character);
        EXPECT_FALSE(AddUserCharacters(lines, outcome));
        EXPECT_EQ(outcome.refusal, AdditionsOutcome::Refusal::FlagDigit);
        EXPECT_EQ(outcome.line, 2);
    }
    // Any other character: "2" and "3" are no digits the decoder reads.
    lines.clear();
    Line("ab", u"2");
    Line("ab", u"3");
    EXPECT_TRUE(AddUserCharacters(lines, outcome));
    EXPECT_EQ(outcome.added, 2);
}

TEST(DecodesBack, TellsASlotTheDecoderReadsBackFromOneItDropsFrom) {
    const struct {
        std::u16string slot;
        bool back;
    } cases[] = {
        {u"甲0乙2丙3", true},
        {u"00", true},          // a first candidate stands alone
        {u"甲000", false},      // "0" after a flag digit "0"
        {u"甲312", false},      // "1" after "3", read back as "1"
        {u"甲1乙2甲3", false},  // a repeat
        {u"\xD840"
         u"0\xDC00"
         u"0\xD840"
         u"2\xDC00"
         u"2",
         false},  // a pair twice
        {u"\xD840"
         u"0\xDC00"
         u"0\xD840"
         u"2",
         false},  // a half of the pair after it
        {u"\xD840"
         u"0\xDC00"
         u"0\xD840"
         u"2\xDC01"
         u"2",
         true},  // another pair
    };
    for (const auto& c : cases) EXPECT_EQ(DecodesBack(c.slot), c.back) << ToUtf8(c.slot);
}

TEST_F(AddStage, RefusesTheEntryBeyond32767) {
    for (int k = 0; k < 32765; ++k) {
        const char16_t entry[2] = {static_cast<char16_t>(0x4E00 + k % 20000), u'0'};
        CodeTableAppend(Code("ab") + k / 20000, EntryView(entry, 2));
    }
    Line("ac", u"甲");          // 32,766
    Line("ad", u"\U00020000");  // 32,768: refused
    Line("ae", u"乙");
    EXPECT_FALSE(AddUserCharacters(lines, outcome));
    EXPECT_EQ(outcome.refusal, AdditionsOutcome::Refusal::TooManyEntries);
    EXPECT_EQ(outcome.line, 2);
    ResetCodec();
    for (int k = 0; k < 32765; ++k) {
        const char16_t entry[2] = {static_cast<char16_t>(0x4E00 + k % 20000), u'0'};
        CodeTableAppend(Code("ab") + k / 20000, EntryView(entry, 2));
    }
    lines.clear();
    Line("ac", u"甲");
    Line("ad", u"乙");  // 32,767 exactly
    EXPECT_TRUE(AddUserCharacters(lines, outcome));
    EXPECT_EQ(outcome.added, 2);
}

// The patch run with a file of additions beside the table.
class AdditionsRun : public PatchFixture {
protected:
    void SetUp() override {
        PatchFixture::SetUp();
        AdditionsOverride.clear();
        AdditionsOff = false;
    }
    fs::path A() const { return app / "liu-uni-add.txt"; }
    // The small table of these tests: under the count a patch asks about.
    const std::vector<FileEntry> table = {
        {Code("ab"), u'甲'}, {Code("ab"), u'乙'}, {Code("abc"), u'丙'}, {Code("abcd"), u'丁'}, {Code("ac"), u'戊'}};
    void Patch(bool import) {
        Ui().importValue = import ? 1 : 0;
        Ui().answers = {Answer::Yes};  // the entry count is low: go on
        PatchCommand();
    }
};

TEST_F(AdditionsRun, AddsAfterEverythingElseAndMarksOverIt) {
    // 丙 under ab is its first appended code and now its shortest (3 as the
    // third candidate of ab against 3 under abc: neither marked); 丁 under
    // [] is a further key: unmarked, and its a-z codes are judged alone; the
    // pair under ac, the second candidate of ac (3), beats its abcd code (4).
    WriteFile(T(), MakeTableFile(table));
    WriteFile(A(), B8("\xEF\xBB\xBF"
                      "AB\t丙\r\nabc 丙\r\n[] 丁\r\nac \xF0\xA0\x80\x80\r\nabcd \xF0\xA0\x80\x80\r\n"));
    Patch(false);
    EXPECT_NE(Ui().log.find(u"開始匯入..."), 0u);
    EXPECT_NE(Ui().log.find(u"匯入自訂字 liu-uni-add.txt... OK\r\n自訂字：加入 4 個，略過已有的 1 個\r\n編碼參考檔..."),
              std::u16string::npos)
        << ToUtf8(Ui().log);
    const std::vector<FileEntry> expected = {
        {Code("ab"), u'甲'},
        {Code("ab"), u'乙'},
        {Code("ab"), u'丙'},  // flag digit 2: no flag bit
        {Code("abc"), u'丙'},
        {Code("abcd"), u'丁'},
        {Code("abcd"), char16_t{0xD840}, true, true},
        {Code("abcd"), char16_t{0xDC00}, true, true},
        {Code("ac"), u'戊'},
        {Code("ac"), char16_t{0xD840}},
        {Code("ac"), char16_t{0xDC00}},
        {Code("[]"), u'丁'},
    };
    const auto got = ParseTableFile(ReadFile(T()));
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].code, expected[i].code) << i;
        EXPECT_EQ(got[i].character, expected[i].character) << i;
        EXPECT_EQ(got[i].flag, expected[i].flag) << i;
        EXPECT_EQ(got[i].mark, expected[i].mark) << i;
    }
}

TEST_F(AdditionsRun, ARefusedLineChangesNothing) {
    for (const bool import : {false, true}) {
        SCOPED_TRACE(import ? "with the import" : "without the import");
        StartOver();
        const Bytes original = MakeTableFile(table);
        WriteFile(T(), original);
        WriteFile(A(), B8("ab 甲\r\nab\r\n"));
        Patch(import);
        EXPECT_NE(
            Ui().log.find(
                u"匯入自訂字 liu-uni-add.txt... Fail\r\nError: liu-uni-add.txt 第 2 行：字根後缺少要加入的字。\r\n"),
            std::u16string::npos)
            << ToUtf8(Ui().log);
        EXPECT_EQ(Ui().log.find(u"編碼參考檔"), std::u16string::npos);
        EXPECT_EQ(Content(T()), original);
        EXPECT_FALSE(fs::exists(B()));
        EXPECT_TRUE(Ui().patchEnabled);
    }
}

TEST_F(AdditionsRun, ASixteenthCodeEndsTheRunAtItsLine) {
    std::vector<FileEntry> entries = table;
    for (int k = 0; k < 15; ++k) entries.push_back({Code("ba") + k, u'己'});
    const Bytes original = MakeTableFile(entries);
    WriteFile(T(), original);
    WriteFile(A(), B8("# 己 stands under 15 codes already\nbz 己\n"));
    Patch(false);
    EXPECT_NE(Ui().log.find(u"Fail\r\nError: liu-uni-add.txt 第 2 行：「己」將有超過 15 個字碼。\r\n"),
              std::u16string::npos)
        << ToUtf8(Ui().log);
    EXPECT_EQ(Content(T()), original);
}

TEST_F(AdditionsRun, ASecondPatchAfterALineIsAddedKeepsTheBackup) {
    for (const bool import : {false, true}) {
        SCOPED_TRACE(import ? "with the import" : "without the import");
        StartOver();
        WriteFile(T(), sample);
        WriteFile(A(), B8("ab 甲\n"));
        Ui().importValue = import ? 1 : 0;
        PatchCommand();
        ASSERT_FALSE(Ui().patchEnabled) << ToUtf8(Ui().log);
        ASSERT_EQ(Content(B()), sample);
        WriteFile(A(), B8("ab 甲\nac 乙\n"));
        ResetUi();
        Ui().importValue = import ? 1 : 0;
        PatchCommand();
        EXPECT_NE(Ui().log.find(u"自訂字：加入 1 個，略過已有的 1 個"), std::u16string::npos) << ToUtf8(Ui().log);
        EXPECT_NE(Ui().log.find(u"原有的備份檔 liu-uni.tab.bak 保留不變。"), std::u16string::npos);
        // The restore offer alone: no question about replacing the backup.
        EXPECT_EQ(Ui().questions.size(), 1u);
        EXPECT_EQ(Content(B()), sample);
    }
}

TEST_F(AdditionsRun, AFlagDigitIsRefusedAndATableThatHoldsOneKeepsItsBackup) {
    // A first patch refuses the line before anything changes.
    WriteFile(T(), sample);
    WriteFile(A(), B8("ab 甲\nab\t0\n"));
    PatchCommand();
    const std::u16string refusal =
        u"匯入自訂字 liu-uni-add.txt... Fail\r\nError: liu-uni-add.txt 第 2 "
        u"行：這個字無法存入參考檔（參考檔把它當成標記）。\r\n";
    EXPECT_NE(Ui().log.find(refusal), std::u16string::npos) << ToUtf8(Ui().log);
    EXPECT_EQ(Content(T()), sample);
    EXPECT_FALSE(fs::exists(B()));
    // A table that an earlier patch left with a "0" under ab, its official
    // backup beside it: the next patch, a line added, refuses the same line
    // and leaves both files as they are, with no question about the backup.
    std::vector<FileEntry> withDigit = table;
    withDigit.insert(withDigit.begin() + 2, {Code("ab"), u'0'});
    const Bytes patched = MakeTableFile(withDigit);
    const Bytes official = MakeTableFile(table);
    for (const bool import : {false, true}) {
        SCOPED_TRACE(import ? "with the import" : "without the import");
        StartOver();
        WriteFile(T(), patched);
        WriteFile(B(), official);
        WriteFile(A(), B8("ab\t0\nac 乙\n"));
        Ui().importValue = import ? 1 : 0;
        Ui().answers = {Answer::No, Answer::Yes, Answer::Yes};  // no restore; the low count: go on
        PatchCommand();
        EXPECT_NE(Ui().log.find(Join({u"匯入自訂字 liu-uni-add.txt... Fail\r\nError: liu-uni-add.txt 第 1 行：",
                                      u"這個字無法存入參考檔（參考檔把它當成標記）。\r\n"})),
                  std::u16string::npos)
            << ToUtf8(Ui().log);
        EXPECT_EQ(Content(T()), patched);
        EXPECT_EQ(Content(B()), official);
        for (const Question& q : Ui().questions) EXPECT_EQ(q.text.find(u"已存在"), std::u16string::npos);
        EXPECT_TRUE(Ui().patchEnabled);
    }
}

#ifndef _WIN32  // the system folder of the tests is the scratch folder set for it
TEST_F(AdditionsRun, ATableInTheSystemFolderTakesTheFileBesideTheProgram) {
    // The user may not write the system folder: the additions stand beside the program.
    WriteFile(system / "liu-uni.tab", sample);
    WriteFile(system / "liu-uni-add.txt", B8("ab 乙\n"));
    WriteFile(A(), B8("ab 甲\n"));
    Ui().answers = {Answer::Yes};  // to the system folder
    PatchCommand();
    EXPECT_NE(Ui().log.find(u"匯入自訂字 liu-uni-add.txt... OK\r\n自訂字：加入 1 個，略過已有的 0 個"),
              std::u16string::npos)
        << ToUtf8(Ui().log);
    const auto entries = ParseTableFile(ReadFile(system / "liu-uni.tab"));
    const auto under = [&](char16_t c) {
        return std::any_of(entries.begin(), entries.end(),
                           [&](const FileEntry& e) { return e.code == Code("ab") && e.character == c; });
    };
    EXPECT_TRUE(under(u'甲'));
    EXPECT_FALSE(under(u'乙'));
}
#endif

TEST_F(AdditionsRun, NoFileNoStage) {
    WriteFile(T(), sample);
    PatchCommand();
    EXPECT_EQ(Ui().log.find(u"自訂字"), std::u16string::npos);
    EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
}

}  // namespace
}  // namespace ombrix::test
