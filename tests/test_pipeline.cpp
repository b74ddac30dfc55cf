// The pipeline's report on small tables where the file's order and the
// key-code order differ, where a character is a flag digit, and where the
// import carries a candidate over: each figure as the stages decided it.
#include <gtest/gtest.h>

#include "codec/pipeline.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

// An import table: each character followed by its codes.
Bytes ImportItems(const std::vector<std::pair<char16_t, std::vector<KeyCode>>>& items) {
    Bytes bytes;
    for (const auto& [character, codes] : items) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(character & 0xFF), static_cast<std::uint8_t>(character >> 8), 0x40});
        for (const KeyCode code : codes) {
            bytes.insert(bytes.end(),
                         {static_cast<std::uint8_t>(code & 0xFF), static_cast<std::uint8_t>((code >> 8) & 0xFF),
                          static_cast<std::uint8_t>(code >> 16)});
        }
    }
    return bytes;
}

using Repeat = PatchReport::Repeat;
using MarkChange = PatchReport::MarkChange;

TEST(Pipeline, ReportsWhatTheStagesDecided) {
    const struct {
        const char* name;
        std::vector<FileEntry> entries;  // in file order
        Bytes import;                    // empty: no import
        std::vector<Repeat> repeats;
        std::vector<MarkChange> changes;
        std::int32_t imported, carried;
        std::u16string importedCharacters;
    } cases[] = {
        {"codes that fall within a prefix: a repeat across the gap, marks in key-code order",
         {{Code("abc"), u'甲', false, true},
          {Code("ab"), u'乙', false, true},
          {Code("abc"), u'甲'},
          {Code("abd"), u'乙'}},
         {},
         {{Code("abc"), u"甲"}},
         {{Code("ab"), u"乙", true, false}, {Code("abc"), u"甲", true, false}, {Code("abd"), u"乙", false, true}},
         0,
         0,
         u""},
        {"a surrogate pair is one character, listed with its first half's marks when either half's changed",
         {{Code("ab"), char16_t{0xD840}},
          {Code("ab"), char16_t{0xDC00}},
          {Code("abc"), char16_t{0xD840}},
          {Code("abc"), char16_t{0xDC00}},
          {Code("abd"), char16_t{0xD840}, false, true},
          {Code("abd"), char16_t{0xDC00}},
          {Code("abe"), char16_t{0xD840}},
          {Code("abe"), char16_t{0xDC00}, false, true}},
         {},
         {},
         {{Code("abc"), u"\U00020000", false, true},
          {Code("abd"), u"\U00020000", true, true},
          {Code("abe"), u"\U00020000", false, true}},
         0,
         0,
         u""},
        {"a character that is a flag digit already held",
         {{Code("ab"), u'甲'}, {Code("ab"), u'0'}, {Code("ab"), u'1', true}},
         {},
         {{Code("ab"), u"0"}},
         {},
         0,
         0,
         u""},
        {"a carried candidate that the import table lists too",
         {{Code("ab"), u'甲'}, {Code("ab"), u'乙'}},
         ImportItems({{u'丙', {Code("abv")}}, {u'乙', {Code("abv")}}}),
         {},
         {},
         2,
         1,
         u"丙"},
    };
    // One pipeline for every case, as a program that runs again keeps it:
    // nothing of a case's run may reach the next one's report.
    Pipeline pipeline;
    for (const auto& c : cases) {
        ResetCodec();
        PatchReport report;
        const bool import = !c.import.empty();
        ASSERT_TRUE(pipeline.Run(MakeTableFile(c.entries), {import, false}, import ? &c.import : nullptr, &report))
            << c.name;
        EXPECT_EQ(report.entriesLoaded, static_cast<std::int32_t>(c.entries.size())) << c.name;
        ASSERT_EQ(report.repeats.size(), c.repeats.size()) << c.name;
        for (std::size_t k = 0; k < c.repeats.size(); ++k) {
            EXPECT_EQ(report.repeats[k].code, c.repeats[k].code) << c.name;
            EXPECT_EQ(report.repeats[k].character, c.repeats[k].character) << c.name;
        }
        ASSERT_EQ(report.markChanges.size(), c.changes.size()) << c.name;
        std::int32_t set = 0;
        for (std::size_t k = 0; k < c.changes.size(); ++k) {
            const MarkChange& got = report.markChanges[k];
            EXPECT_EQ(got.code, c.changes[k].code) << c.name;
            EXPECT_EQ(got.character, c.changes[k].character) << c.name;
            EXPECT_EQ(got.from, c.changes[k].from) << c.name;
            EXPECT_EQ(got.to, c.changes[k].to) << c.name;
            set += c.changes[k].to;
        }
        EXPECT_EQ(report.marksSet, set) << c.name;
        EXPECT_EQ(report.marksCleared, static_cast<std::int32_t>(c.changes.size()) - set) << c.name;
        EXPECT_EQ(report.imported, c.imported) << c.name;
        EXPECT_EQ(report.carriedOver, c.carried) << c.name;
        EXPECT_EQ(std::u16string(report.importedCharacters.begin(), report.importedCharacters.end()),
                  c.importedCharacters)
            << c.name;
    }
}

TEST(Pipeline, AReportedRunWhoseEncodeFailsLeavesTheLoadedBlocks) {
    // An import item under a code below the first usable one: the encoder
    // refuses the table, and the blocks must still be the table's as loaded
    // (the report holds them while the encoder runs).
    for (const bool report : {false, true}) {
        SCOPED_TRACE(report);
        ResetCodec();
        Pipeline pipeline(RunTable);
        const Bytes file = MakeTableFile({{Code("ab"), u'甲'}, {Code("ab"), u'乙', true}, {Code("abc"), u'丙'}});
        ASSERT_TRUE(pipeline.Load(file));
        const std::vector<std::uint8_t> index = IndexBlock, entries = EntryBlock, marks = MarkBlock;
        const Bytes import = ImportItems({{u'丁', {static_cast<KeyCode>(100)}}});
        PatchReport facts;
        Stage failed = Stage::Decode;
        EXPECT_FALSE(pipeline.Repair(
            {true, false}, &import, [](Stage) { return true; },
            [&failed](Stage stage, bool ok) {
                failed = stage;
                return ok;
            },
            report ? &facts : nullptr));
        EXPECT_EQ(failed, Stage::Encode);
        EXPECT_EQ(IndexBlock, index);
        EXPECT_EQ(EntryBlock, entries);
        EXPECT_EQ(MarkBlock, marks);
        EXPECT_EQ(EntryCount, 3);
    }
}

}  // namespace
}  // namespace ombrix::test
