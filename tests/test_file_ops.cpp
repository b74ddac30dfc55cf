/*
 * Checks the file calls, the path helpers and the text conversions that the rest of the program
 * builds on. The FileOps tests work on real files in a scratch folder with a non-ASCII name and
 * run twice, once for each value of the global UseWideApi, which the fixture sets before a test
 * and puts back after it. The tests of paths, JSON strings and UTF-8 touch no files and are tables
 * of inputs with the results expected. Those of loading and saving also depend on the codec's
 * shared state, so it is reset first.
 */
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include "codec/stages.h"
#include "fileops/file_ops.h"
#include "formats/json.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

// Runs each test with the wide calls and with the ANSI ones (the same on POSIX).
class FileOps : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { UseWideApi = GetParam(); }
    // UseWideApi is global, so the platform's own choice is put back for the tests that run after
    // this one in the same process.
    void TearDown() override { UseWideApi = IsWinNT(); }
    // The name cannot be written in ASCII, so every path built from it exercises the conversion in
    // both modes.
    ScratchDir dir{u"ombrix-檔案-測試"};
};

TEST_P(FileOps, MoveNeverReplacesAnExistingDestination) {
    WriteFile(dir / "a", {1});
    WriteFile(dir / "b", {2});
    EXPECT_FALSE(MoveFileTo(U16(dir / "a"), U16(dir / "b")));
    // Both files are read after the refused move: the source must still be there and the
    // destination must keep its own byte.
    EXPECT_EQ(ReadFile(dir / "a"), Bytes{1});
    EXPECT_EQ(ReadFile(dir / "b"), Bytes{2});
    EXPECT_TRUE(MoveFileTo(U16(dir / "a"), U16(dir / "c")));
    EXPECT_FALSE(FileExists(U16(dir / "a")));
    EXPECT_EQ(ReadFile(dir / "c"), Bytes{1});
}

TEST_P(FileOps, ExistenceDeleteAndDirectories) {
    fs::create_directory(dir / "folder");
    WriteFile(dir / "file", {1});
    EXPECT_TRUE(FileExists(U16(dir / "folder")));
    EXPECT_TRUE(FileExists(U16(dir / "file")));
    // A missing parent folder is an ordinary "no", the same as a missing file.
    EXPECT_FALSE(FileExists(U16(dir / "missing" / "file")));
    EXPECT_FALSE(DeleteFileAt(U16(dir / "folder")));
    EXPECT_TRUE(DeleteFileAt(U16(dir / "file")));
    EXPECT_FALSE(FileExists(U16(dir / "file")));
    // A second delete reports false, so the result tells whether a file was really removed.
    EXPECT_FALSE(DeleteFileAt(U16(dir / "file")));
    EXPECT_EQ(OpenForRead(U16(dir / "missing")), kInvalidHandle);
    // The folder "missing" does not exist, and creating a file does not create its parents.
    EXPECT_EQ(CreateNewForWrite(U16(dir / "missing" / "file")), kInvalidHandle);
}

TEST_P(FileOps, ReadBlockPastTheEndZeroFillsAndReportsWhatWasRead) {
    WriteFile(dir / "f", {9, 8, 7, 6});
    const FileHandle h = OpenForRead(U16(dir / "f"));
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(GetFileLength(h), 4);
    Bytes block;
    // Starts at a value no read returns, so a count that was never written would show.
    std::int32_t got = -1;
    ASSERT_TRUE(ReadBlock(h, block, 3));
    EXPECT_EQ(block, (Bytes{9, 8, 7}));
    // Four bytes in blocks of three: the first read takes 9, 8, 7; the second finds one byte, 6,
    // fills the other two with zeros, still succeeds and reports 1.
    ASSERT_TRUE(ReadBlock(h, block, 3, &got));
    EXPECT_EQ(block, (Bytes{6, 0, 0}));
    EXPECT_EQ(got, 1);
    EXPECT_TRUE(CloseFile(h));
}

TEST_P(FileOps, DirectoriesEndInTheSeparator) {
    const std::u16string app = GetAppPath();
    ASSERT_FALSE(app.empty());
    // A leaf name can therefore be appended directly to either folder.
    EXPECT_EQ(app.back(), kPathSeparator);
    const std::u16string system = GetSystemDir();
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.back(), kPathSeparator);
}

// A table in a folder with a Chinese name loads and saves through either form
// of the calls; under Wine the ANSI code page is 950.
TEST_P(FileOps, LoadAndSaveInAChineseFolder) {
    ResetCodec();
#ifdef _WIN32
    // The ANSI calls must meet a real double-byte code page here.
    EXPECT_EQ(GetACP(), 950u);
#endif
    const fs::path folder = dir.path() / u"嘸蝦米參考檔";
    fs::create_directory(folder);
    const Bytes sample = ReadFile(SampleTable());
    WriteFile(folder / "liu-uni.tab", sample);
    ASSERT_TRUE(LoadTable(U16(folder / "liu-uni.tab")));
    // The load left the table in the codec, so the file can be moved away before SaveTable, which
    // takes no table argument, writes it anew under the free name.
    ASSERT_TRUE(MoveFileTo(U16(folder / "liu-uni.tab"), U16(folder / "liu-uni.tab.bak")));
    EXPECT_TRUE(FileExists(U16(folder / "liu-uni.tab.bak")));
    ASSERT_TRUE(SaveTable(U16(folder / "liu-uni.tab"), false));
    EXPECT_EQ(ReadFile(folder / "liu-uni.tab"), sample);
    EXPECT_EQ(ReadFile(folder / "liu-uni.tab.bak"), sample);
}

TEST_P(FileOps, LeftoversAreRemovedByTheOneRuleOfWhatIsOurs) {
    // Beside a file: a table's start, an export's text, a second name of
    // another file and a folder under the temporary names in a row, and
    // nothing after a gap. A table's leftovers go; an export's text goes
    // only where any content is ours; a second name and a folder stay.
    const std::u16string path = U16(dir / "out.txt");
    const Bytes tableStart = MakeTableFile({{Code("ab"), u'甲'}});
    for (const LeftoverContent content : {LeftoverContent::Table, LeftoverContent::Any}) {
        SCOPED_TRACE(content == LeftoverContent::Table ? "tables" : "any content");
        WriteFile(dir / "other", {9});
        WriteFile(fs::path(TempNameFor(path, 1)), tableStart);
        WriteFile(fs::path(TempNameFor(path, 2)), {'h', 'i'});
        // The second pass finds the link of the first still there, and create_hard_link throws if
        // its target name exists.
        fs::remove(fs::path(TempNameFor(path, 3)));
        fs::create_hard_link(dir / "other", fs::path(TempNameFor(path, 3)));
        fs::create_directory(fs::path(TempNameFor(path, 4)));
        // Number 5 is left free, so the row of names ends there and number 6 must stay although it
        // holds a table's start.
        WriteFile(fs::path(TempNameFor(path, 6)), tableStart);  // after the first free name
        RemoveOwnLeftovers(path, content);
        EXPECT_FALSE(fs::exists(fs::path(TempNameFor(path, 1))));
        // The text "hi" stays when only tables are ours and goes when any content is.
        EXPECT_EQ(fs::exists(fs::path(TempNameFor(path, 2))), content == LeftoverContent::Table);
        EXPECT_TRUE(fs::exists(fs::path(TempNameFor(path, 3))));
        EXPECT_TRUE(fs::is_directory(fs::path(TempNameFor(path, 4))));
        EXPECT_TRUE(fs::exists(fs::path(TempNameFor(path, 6))));
    }
}

TEST(Paths, FolderAndLeafAtTheLastSeparator) {
    const std::u16string s(1, kPathSeparator);
    // For "a/b/liu-uni.tab" the three results are "liu-uni.tab", "a/b/" and "a/b". Without a
    // separator the folder is "." and directly under the root it is the separator itself, so
    // neither case gives an empty folder.
    const struct {
        std::u16string path, leaf, folderWith, folder;
    } cases[] = {
        {u"liu-uni.tab", u"liu-uni.tab", u"", u"."},
        {u"a/b/liu-uni.tab", u"liu-uni.tab", u"a/b/", u"a/b"},
        {u"/liu-uni.tab", u"liu-uni.tab", u"/", s},
        {u"a/", u"", u"a/", u"a"},
        {u"x" + s + u"y/z", u"z", u"x" + s + u"y/", u"x" + s + u"y"},
#ifdef _WIN32
        {u"C:\\t\\liu-uni.tab", u"liu-uni.tab", u"C:\\t\\", u"C:\\t"},
        {u"a/b\\c", u"c", u"a/b\\", u"a/b"},
#else
        {u"a\\b", u"a\\b", u"", u"."},  // a backslash is part of a POSIX name
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.path));
        EXPECT_EQ(LeafOf(c.path), c.leaf);
        EXPECT_EQ(FolderWithSeparator(c.path), c.folderWith);
        EXPECT_EQ(FolderOf(c.path), c.folder);
    }
    EXPECT_EQ(WithSeparator(u"a"), u"a" + s);
    // A slash already at the end counts as a separator on every platform and gets no second one.
    EXPECT_EQ(WithSeparator(u"a/"), u"a/");
}

TEST(Utf, JsonEscapesTheControlsNoLineCarriesAndLeavesTheC1OnesAsThemselves) {
    EXPECT_EQ(formats::JsonString(u"a\x01\x1F\x7F"), "\"a\\u0001\\u001f\\u007f\"");
    // U+0085 is written as its two UTF-8 bytes, C2 85, with no escape.
    EXPECT_EQ(formats::JsonString(u"\x85"), "\"\xC2\x85\"");
}

TEST(Utf, EachSequenceLengthAndEveryKindOfBadByteConverts) {
    const struct {
        const char* name;
        std::string utf8;
        std::u16string utf16;
        // False for rows with a replacement character: U+FFFD stands in for each bad byte, as in
        // E5 98, which gives two, so the original bytes cannot be rebuilt.
        bool exact;  // the bytes come back unchanged from a round trip
    } cases[] = {
        {"one byte", "a", u"a", true},
        {"two bytes", "\xC3\xA9", u"\u00E9", true},
        {"three bytes", "\xE5\x98\xB8", u"\u5638", true},
        {"four bytes: a surrogate pair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
        {"a lone surrogate keeps its three bytes", "\xED\xA0\x80", u"\xD800", true},
        {"a byte that starts nothing", "\xFF", u"\uFFFD", false},
        {"a sequence cut short", "\xE5\x98", u"\uFFFD\uFFFD", false},
        {"an overlong form", "\xC0\xAF", u"\uFFFD\uFFFD", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"a continuation byte alone", "a\x80z", u"a\uFFFDz", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FromUtf8(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(IsExactUtf8(c.utf8), c.exact) << c.name;
        if (c.exact) {
            EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.name;
        }
    }
}

// true comes out as "Wide" and false as "Ansi" in the test names.
INSTANTIATE_TEST_SUITE_P(Calls, FileOps, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Wide" : "Ansi"; });

}  // namespace
}  // namespace ombrix::test
