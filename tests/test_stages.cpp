// Decoding, encoding and the longer-code marks on small tables.
#include <gtest/gtest.h>

#include "codec/stages.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

class Stages : public ::testing::Test {
protected:
    void SetUp() override { ResetCodec(); }

    void Load(const std::vector<FileEntry>& entries) {
        WriteFile(file, MakeTableFile(entries));
        ASSERT_TRUE(LoadTable(U16(file)));
    }
    void LoadAndDecode(const std::vector<FileEntry>& entries) {
        Load(entries);
        ASSERT_TRUE(DecodeTable());
    }
    bool Mark(std::uint32_t i) const { return (MarkBlock[i / 8] >> (7 - i % 8)) & 1; }

    ScratchDir dir;
    fs::path file = dir / "liu-uni.tab";
};

TEST_F(Stages, DecodeDropsARepeatUnderOneCodeKeepingTheFirstFlag) {
    LoadAndDecode({{Code("ab"), u'甲', false},
                   {Code("ab"), u'乙', true},
                   {Code("ab"), u'甲', true},
                   {Code("abc"), u'甲', true},
                   {Code("abc"), u'1', false}});
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"甲0乙1");
    // "1" already stands in the slot as a flag digit, so the candidate "1" is dropped.
    EXPECT_EQ(CodeTableSlot(Code("abc")), u"甲1");
}

TEST_F(Stages, DecodeTakesASurrogatePairAsOneCharacter) {
    // A character outside the BMP is a high and a low surrogate, two entries
    // one after the other under its code.
    constexpr char16_t hi = 0xD840, a = 0xDC00, b = 0xDC01;
    const struct {
        const char* what;
        std::vector<FileEntry> entries;
        std::u16string slot;
    } cases[] = {
        {"two different pairs are both kept",
         {{Code("ab"), hi}, {Code("ab"), a}, {Code("ab"), hi}, {Code("ab"), b}},
         {hi, u'0', a, u'0', hi, u'0', b, u'0'}},
        {"an exact repeat of a pair is dropped",
         {{Code("ab"), hi}, {Code("ab"), a, true}, {Code("ab"), u'甲'}, {Code("ab"), hi}, {Code("ab"), a}},
         {hi, u'0', a, u'1', u'甲', u'0'}},
        {"a pair whose low half stands alone already is kept",
         {{Code("ab"), b}, {Code("ab"), hi}, {Code("ab"), b}},
         {b, u'0', hi, u'0', b, u'0'}},
        // Codes that fall within the prefix: ab's candidates are hi, lo, hi,
        // lo in its slot, the first pair split between two groups.
        {"a pair split between two groups of its code is one character",
         {{Code("ab"), hi}, {Code("abc"), u'甲'}, {Code("ab"), a}, {Code("ab"), hi}, {Code("ab"), a}},
         {hi, u'0', a, u'0'}},
        {"a lone high surrogate is a unit like any other",
         {{Code("ab"), hi}, {Code("ab"), u'甲'}, {Code("ab"), hi}},
         {hi, u'0', u'甲', u'0'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ResetCodec();
        LoadAndDecode(c.entries);
        EXPECT_EQ(CodeTableSlot(Code("ab")), c.slot);
    }
}

TEST_F(Stages, DecodeReadsBitsAtTheirPlaces) {
    // Entry bytes (18, 0E, 00) with high bits 01 under prefix 34 give abc and U+4E00.
    std::vector<FileEntry> entries;
    for (int i = 0; i < 9; ++i) {
        entries.push_back({Code("ab") + 1 + i, static_cast<char16_t>(0x4E00 + 0x4000 * (i % 3)), i == 0 || i == 7});
    }
    Load(entries);
    EXPECT_EQ(EntryBlock[0], 0x00);
    EXPECT_EQ(EntryBlock[1], 0x4E);
    ASSERT_TRUE(DecodeTable());
    for (int i = 0; i < 9; ++i) {
        const EntryView slot = CodeTableSlot(Code("ab") + 1 + i);
        ASSERT_EQ(slot.size(), 2u) << i;
        EXPECT_EQ(slot[0], static_cast<char16_t>(0x4E00 + 0x4000 * (i % 3))) << i;
        EXPECT_EQ(slot[1], (i == 0 || i == 7) ? u'1' : u'0') << i;
    }

    ResetCodec();
    WriteFile(file, MakeTableFile({{Code("abc"), u'\u4E00'}}));
    ASSERT_TRUE(LoadTable(U16(file)));
    EXPECT_EQ(EntryBlock, (Bytes{0x18, 0x0E, 0x00}));
    EXPECT_EQ(HighBitsBlock[0], 0x40);
    ASSERT_TRUE(DecodeTable());
    EXPECT_EQ(CodeTableSlot(34912), u"\u4E000");
}

TEST_F(Stages, DecodeAddsBehindWhatTheSlotsAlreadyHold) {
    CodeTableAppend(Code("ab"), u"乙2");
    LoadAndDecode({{Code("ab"), u'甲'}, {Code("ab"), u'乙', true}});
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"乙2甲0");
}

TEST_F(Stages, DecodeOfAPrefixOutOfKeyCodeOrderDropsRepeatsAcrossTheGaps) {
    // ab, abc, ab again: a code met a second time appends to what it got the
    // first time, and a character it already holds stays out.
    LoadAndDecode({{Code("ab"), u'甲'},
                   {Code("abc"), u'乙', true},
                   {Code("ab"), u'甲', true},
                   {Code("ab"), u'丙'},
                   {Code("abc"), u'乙'},
                   {Code("abc"), u'丁'},
                   {Code("ac"), u'戊'}});
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"甲0丙0");
    EXPECT_EQ(CodeTableSlot(Code("abc")), u"乙1丁0");
    EXPECT_EQ(CodeTableSlot(Code("ac")), u"戊0");
    ASSERT_TRUE(EncodeTable());
    EXPECT_EQ(EntryCount, 5);
}

TEST_F(Stages, DecodeKeepsEveryEntryOverManyTablesInOneProcess) {
    // The decoder numbers the groups of entries across tables, a prefix's
    // entries at a time, and clears its numbers only when they wrap past
    // 65,535. A one-entry table and a table of 32,767 entries under one code,
    // decoded in turn, wrap on every large table and, from any count the
    // process starts with, bring the small table's entry back to a number it
    // had before within four turns: a number kept across the wrap would take
    // its character as a repeat.
    const Bytes small = MakeTableFile({{Code("ab"), u'甲'}});
    const Bytes large = MakeTableFile(std::vector<FileEntry>(32767, {Code("ac"), u'乙'}));
    for (int turn = 0; turn < 8; ++turn) {
        for (const Bytes* table : {&small, &large}) {
            ASSERT_TRUE(LoadTableFromBytes(*table));
            CodeTableClear();
            ASSERT_TRUE(DecodeTable());
            EXPECT_EQ(CodeTableSlot(table == &small ? Code("ab") : Code("ac")), table == &small ? u"甲0" : u"乙0")
                << "turn " << turn;
        }
    }
}

TEST_F(Stages, EncodeOfAnEmptyTableFailsAndKeepsTheBlocks) {
    // A table with no entries is refused by the loader; the encoder never writes one.
    IndexSize = 2050;
    EntryCount = 7;
    IndexBlock = Bytes(2050, 1);
    EXPECT_FALSE(EncodeTable());
    EXPECT_EQ(EntryCount, 7);
    EXPECT_EQ(IndexBlock, Bytes(2050, 1));
}

TEST_F(Stages, EncodeStartsEveryMarkClearOverManyTablesInOneProcess) {
    // The encoder builds its blocks in the storage that earlier blocks left.
    // The marks of entries under an empty first letter are the encoder's
    // alone (the marking stage walks a-z and the further letters): a table's
    // mark there must not come from the table encoded before it.
    std::vector<FileEntry> marked = {{Code("ab"), u'甲'}, {Code("ab"), u'乙'}, {Code("abc"), u'甲'}};
    for (auto& e : marked) e.mark = true;
    const Bytes first = MakeTableFile(marked);
    const Bytes second = MakeTableFile({{Code("0d"), u'甲'}, {Code("0d"), u'乙'}, {Code("0d"), u'丙'}});
    for (int turn = 0; turn < 4; ++turn) {
        for (const Bytes* table : {&first, &second}) {
            ASSERT_TRUE(LoadTableFromBytes(*table));
            CodeTableClear();
            ASSERT_TRUE(DecodeTable());
            ASSERT_TRUE(EncodeTable());
            ASSERT_TRUE(MarkShortestCodes());
        }
        for (std::uint32_t i = 0; i < 3; ++i) EXPECT_FALSE(Mark(i)) << "turn " << turn << ", entry " << i;
    }
}

TEST_F(Stages, EncodeOfOneEntryUnderAbcd) {
    for (const char16_t digit : {u'3', u'2'}) {
        ResetCodec();
        IndexSize = 2060;
        const char16_t pair[2] = {u'\u4E00', digit};
        CodeTableAppend(34916, EntryView(pair, 2));
        ASSERT_TRUE(EncodeTable());
        EXPECT_EQ(EntryBlock[0], 0x19);
        EXPECT_EQ(EntryBlock[1], 0x0E);
        EXPECT_EQ(EntryBlock[2], 0x00);
        EXPECT_EQ(HighBitsBlock[0], 0x40);
        EXPECT_EQ(FlagBlock[0], digit == u'3' ? 0x80 : 0x00);
        for (std::size_t p = 0; p <= 1024; ++p) EXPECT_EQ(ReadIndexValue(IndexBlock, p), p <= 34 ? 0u : 1u) << p;
        for (std::size_t b = 2050; b < 2060; ++b) EXPECT_EQ(IndexBlock[b], 0) << b;
        EXPECT_EQ(EntryCount, 1);
        EXPECT_EQ(HighBitsSize, 1);
        EXPECT_EQ(FlagsSize, 1);
        EXPECT_EQ(MarksSize, 1);
    }
}

TEST_F(Stages, EncodeSizesAndBitPlacesFollowTheCount) {
    const struct {
        int count, high, flags;
    } cases[] = {{4, 1, 1}, {5, 2, 1}, {8, 2, 1}, {9, 3, 2}, {32767, 8192, 4096}};
    for (const auto& c : cases) {
        ResetCodec();
        IndexSize = 2050;
        for (int i = 0; i < c.count; ++i) {
            const char16_t pair[2] = {static_cast<char16_t>(0xC000 + i), u'1'};
            CodeTableAppend(Code("ab") + i / 100, EntryView(pair, 2));
        }
        ASSERT_TRUE(EncodeTable()) << c.count;
        EXPECT_EQ(EntryCount, c.count);
        EXPECT_EQ(HighBitsSize, c.high);
        EXPECT_EQ(FlagsSize, c.flags);
        EXPECT_EQ(MarksSize, c.flags);
        if (c.count >= 9) {
            EXPECT_EQ(HighBitsBlock[1] & 0xC0, 0xC0);  // entry 4
            EXPECT_EQ(FlagBlock[1] & 0x80, 0x80);      // entry 8
        }
    }
}

TEST_F(Stages, EncodeRefusesTablesItCannotWrite) {
    const struct {
        const char* name;
        KeyCode code;
        EntryString text;
        int repeat;
        std::int16_t indexSize;
    } cases[] = {
        {"32,768 entries", Code("ab"), u"x0", 32768, 2050},
        {"an entry under a key code below 4,096", 4095, u"x0", 1, 2050},
        {"a flag that is no digit 0-3", Code("ab"), u"x4", 1, 2050},
        {"an index too short", Code("ab"), u"x0", 1, 2049},
    };
    for (const auto& c : cases) {
        ResetCodec();
        IndexSize = c.indexSize;
        for (int i = 0; i < c.repeat; ++i) {
            EntryString text = c.text;
            text[0] = static_cast<char16_t>(0x4E00 + i % 20000);
            CodeTableAppend(c.code + i / 20000, text);
        }
        EntryCount = 123;
        EXPECT_FALSE(EncodeTable()) << c.name;
        EXPECT_EQ(EntryCount, 123) << c.name;
    }
}

TEST_F(Stages, EncodeKeepsCandidateOrderAndDropsAnOddLastUnit) {
    IndexSize = 2050;
    CodeTableAppend(Code("abc"), u"丙0甲1乙");
    CodeTableAppend(Code("ab"), u"丁2");
    ASSERT_TRUE(EncodeTable());
    EXPECT_EQ(EntryCount, 3);
    EXPECT_EQ(ReadIndexValue(IndexBlock, 1024), 3u);
    CodeTableClear();
    ASSERT_TRUE(DecodeTable());
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"丁0");
    EXPECT_EQ(CodeTableSlot(Code("abc")), u"丙0甲1");
}

TEST_F(Stages, EncodeWritesSlotsAsTheyStandAfterReplacesAndEmptying) {
    // The encoder sizes its blocks by the entries the code table counts as
    // slots change: a slot replaced by a shorter, a longer or an empty text
    // counts what it holds now.
    IndexSize = 2050;
    CodeTableAppend(Code("ab"), u"甲0乙0");
    CodeTableReplace(Code("ab"), u"丙1");
    CodeTableAppend(Code("abc"), u"丁0");
    CodeTableReplace(Code("abc"), u"丁0戊0己0");
    CodeTableAppend(Code("ac"), u"庚0");
    CodeTableReplace(Code("ac"), u"");
    ASSERT_TRUE(EncodeTable());
    EXPECT_EQ(EntryCount, 4);
    CodeTableClear();
    ASSERT_TRUE(DecodeTable());
    EXPECT_EQ(CodeTableSlot(Code("ab")), u"丙1");
    EXPECT_EQ(CodeTableSlot(Code("abc")), u"丁0戊0己0");
    EXPECT_TRUE(CodeTableSlot(Code("ac")).empty());
}

TEST_F(Stages, MarksFollowTheShortestEffectiveLength) {
    // Each case: the entries of one table (in key-code order) and which are marked.
    const struct {
        const char* name;
        std::vector<FileEntry> entries;
        std::vector<bool> marked;
    } cases[] = {
        {"ab and abc", {{Code("ab"), u'甲'}, {Code("abc"), u'甲'}}, {false, true}},
        {"single entry", {{Code("abcd"), u'甲', false, true}}, {false}},
        {"second under ab equals first under abc",
         {{Code("ab"), u'乙'}, {Code("ab"), u'甲'}, {Code("abc"), u'甲'}},
         {false, false, false}},
        {"second under ab and third under ac beat first under abcd",
         {{Code("ab"), u'乙'},
          {Code("ab"), u'甲'},
          {Code("abcd"), u'甲'},
          {Code("ac"), u'丙'},
          {Code("ac"), u'丁'},
          {Code("ac"), u'甲'}},
         {false, false, true, false, false, false}},
        {"further first letters take no part and are never marked",
         {{Code("ab"), u'乙'}, {Code("abc"), u'乙'}, {Code(",a"), u'乙', false, true}},
         {false, true, false}},
        {"the first entry of a prefix is no repeat",
         {{Code("ab"), u'甲'}, {Code("ab"), u'乙'}, {Code("ac"), u'乙'}},
         {false, true, false}},
        {"a repeat is judged against the entry just before it",
         {{Code("ab"), u'甲'}, {Code("ab"), u'乙'}, {Code("abc"), u'丙'}, {Code("acc"), u'乙'}, {Code("acc"), u'丙'}},
         {false, false, false, false, true}},
        {"an empty letter inside counts as a letter",
         {{Code("a0c0"), u'甲'}, {Code("ab"), u'甲'}, {Code("abc"), u'甲'}},
         {true, false, true}},
    };
    // The stage runs over the loaded blocks, whose marks start all clear or
    // all set: it must set and clear each mark itself.
    for (const auto& c : cases) {
        for (const bool start : {false, true}) {
            ResetCodec();
            std::vector<FileEntry> entries = c.entries;
            for (auto& e : entries) e.mark = start;
            Load(entries);
            ASSERT_TRUE(MarkShortestCodes()) << c.name;
            for (std::size_t i = 0; i < c.marked.size(); ++i)
                EXPECT_EQ(Mark(i), c.marked[i]) << c.name << " entry " << i << " from " << start;
            for (std::size_t i = c.marked.size(); i < MarkBlock.size() * 8; ++i)
                ASSERT_FALSE(Mark(i)) << c.name << " bit " << i;
        }
    }
}

TEST_F(Stages, MarksTakeASurrogatePairAsOneCharacter) {
    // U+20000 is D840 DC00, U+20001 D840 DC01: two entries under one code,
    // one candidate, one length and one mark for both.
    constexpr char16_t hi = 0xD840, a = 0xDC00, b = 0xDC01;
    const struct {
        const char* name;
        std::vector<FileEntry> entries;
        std::vector<bool> marked;
    } cases[] = {
        {"a pair first under ab beats abc",
         {{Code("ab"), hi}, {Code("ab"), a}, {Code("abc"), hi}, {Code("abc"), a}},
         {false, false, true, true}},
        {"a pair that is the first candidate has the letters' length alone",
         {{Code("abc"), hi}, {Code("abc"), a}, {Code("ab"), u'甲'}, {Code("ab"), hi}, {Code("ab"), a}},
         {false, false, false, false, false}},
        {"a pair second under ab (3) against a pair first under abcd (4)",
         {{Code("ab"), u'甲'}, {Code("ab"), hi}, {Code("ab"), a}, {Code("abcd"), hi}, {Code("abcd"), a}},
         {false, false, false, true, true}},
        {"the candidate after a pair is no first candidate",
         {{Code("ab"), hi}, {Code("ab"), a}, {Code("ab"), u'甲'}, {Code("abc"), u'甲'}},
         {false, false, false, false}},
        {"two characters that share the high half are judged apart",
         {{Code("ab"), hi},
          {Code("ab"), a},
          {Code("abc"), hi},
          {Code("abc"), b},
          {Code("abcd"), hi},
          {Code("abcd"), b}},
         {false, false, false, false, true, true}},
        {"a lone high half is a unit of its own",
         {{Code("ab"), hi}, {Code("abc"), hi}, {Code("abc"), a}},
         {false, false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetCodec();
        Load(c.entries);
        ASSERT_TRUE(MarkShortestCodes());
        for (std::size_t i = 0; i < c.marked.size(); ++i) EXPECT_EQ(Mark(i), c.marked[i]) << "entry " << i;
    }
}

TEST_F(Stages, MarksCountACharacterOutsideTheBmpByItsCodes) {
    // Sixteen characters that share the high half D840, each under a code
    // of its own, are sixteen characters under one code each; one character
    // under sixteen codes is refused whether it is a unit or a pair.
    const auto table = [](bool shared) {
        std::vector<FileEntry> entries;
        for (int k = 0; k < 16; ++k) {
            entries.push_back({Code("ab") + k, char16_t{0xD840}});
            entries.push_back({Code("ab") + k, static_cast<char16_t>(0xDC00 + (shared ? 0 : k))});
        }
        return entries;
    };
    Load(table(false));
    EXPECT_TRUE(MarkShortestCodes());
    ResetCodec();
    Load(table(true));
    EXPECT_FALSE(MarkShortestCodes());
}

TEST_F(Stages, MarksRefuseACharacterWithSixteenEntries) {
    IndexSize = 2050;
    for (const int count : {15, 16}) {
        ResetCodec();
        IndexSize = 2050;
        for (int i = 0; i < count; ++i) CodeTableAppend(Code("ab") + i, u"甲0");
        ASSERT_TRUE(EncodeTable());
        EXPECT_EQ(MarkShortestCodes(), count == 15) << count;
    }
}

}  // namespace
}  // namespace ombrix::test
