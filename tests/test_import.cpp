// The rare-character import on small code tables and import tables.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "codec/stages.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

// One character with its codes in table order. The order matters, because the first code that
// receives the character is marked differently from the later ones.
struct Group {
    char16_t character;
    std::vector<std::string> codes;
};

// Builds the binary form from items of three bytes, low byte first. 0x40 in the third byte marks a
// character, so U+4E02 becomes 02 4E 40. The codes after it belong to that character; they stay
// below 1,048,576, so their third byte is at most 0F and cannot be taken for the mark.
Bytes MakeImportTable(const std::vector<Group>& groups) {
    Bytes bytes;
    for (const auto& g : groups) {
        bytes.insert(bytes.end(), {static_cast<std::uint8_t>(g.character & 0xFF),
                                   static_cast<std::uint8_t>(g.character >> 8), 0x40});
        for (const auto& keys : g.codes) {
            const auto code = static_cast<std::uint32_t>(Code(keys));
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8),
                                       static_cast<std::uint8_t>(code >> 16)});
        }
    }
    return bytes;
}

class Import : public ::testing::Test {
protected:
    void SetUp() override { ResetCodec(); }
    void Slot(const std::string& keys, const EntryString& text) { CodeTableReplace(Code(keys), text); }
    // Returns a string of its own, which a test can keep and compare after a further run.
    EntryString At(const std::string& keys) { return EntryString(CodeTableSlot(Code(keys))); }
    // Replaces the import table but leaves the code table alone, so a second Run works on the
    // result of the first.
    bool Run(const std::vector<Group>& groups) {
        ImportTable = MakeImportTable(groups);
        return ImportRareChars();
    }
};

TEST_F(Import, AppendsWithFirstCodeTwoAndLaterCodesThree) {
    Slot("ab", u"甲0");
    Slot("abc", u"乙1");
    // The first code of 丂 appends it with 2, the next two with 3, and the repeated "abc" finds it
    // already there. 丒 starts again with 2, which makes 3 + 1 = 4 appended.
    ASSERT_TRUE(Run({{u'丂', {"ab", "abc", "abd", "abc"}},  // a code listed twice
                     {u'丒', {"ab"}}}));                    // a second character under one code
    EXPECT_EQ(At("ab"), u"甲0丂2丒2");
    EXPECT_EQ(At("abc"), u"乙1丂3");
    EXPECT_EQ(At("abd"), u"丂3");
    EXPECT_EQ(ImportCount, 4);
}

TEST_F(Import, ACodeThatHoldsTheCharacterIsSkippedAndTheFlagWaitsForAnAppend) {
    Slot("ab", u"丂0");
    Slot("abc", u"丒1");
    // "ab" already holds 丂, so the 2 goes to "abc" and the 3 to "abd". 丒 adds nothing, and 丗 takes
    // 2 in "abc" and 3 in "ab": 2 + 0 + 2 = 4.
    ASSERT_TRUE(Run({{u'丂', {"ab", "abc", "abd"}},  // first code already holds it
                     {u'丒', {"abc"}},               // every code holds it
                     {u'丗', {"abc", "ab"}}}));
    EXPECT_EQ(At("abc"), u"丒1丂2丗2");
    EXPECT_EQ(At("abd"), u"丂3");
    EXPECT_EQ(At("ab"), u"丂0丗3");
    EXPECT_EQ(ImportCount, 4);
}

// An empty slot whose code ends in v first receives the second candidate of the code without that
// letter, and one ending in r the third. The carried candidate is marked 3 and stands before the
// imported character. A candidate that is itself marked 2 or 3 is not carried.
TEST_F(Import, CarriesOverFromTheShorterCodeOnlyIntoAnEmptySlot) {
    // Each case: the slots before, the import, and the slot of the import's code after.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, EntryString>> before;
        std::string code;
        EntryString after;
        // Counts entries, carried ones included. A pair is two entries, so a carried pair and the
        // imported character make 3.
        int count;
    } cases[] = {
        {"v with two candidates", {{"ab", u"甲0乙1"}}, "abv", u"乙3丂2", 2},
        {"v with one candidate", {{"ab", u"甲0"}}, "abv", u"丂2", 1},
        {"v whose second candidate was imported (2)", {{"ab", u"甲0乙2"}}, "abv", u"丂2", 1},
        {"v whose second candidate was imported (3)", {{"ab", u"甲0乙3"}}, "abv", u"丂2", 1},
        {"r with three candidates", {{"ab", u"甲0乙1丙0"}}, "abr", u"丙3丂2", 2},
        {"r with two candidates", {{"ab", u"甲0乙1"}}, "abr", u"丂2", 1},
        {"two letters ending in v use the one-letter code", {{"a", u"甲0乙0"}}, "av", u"乙3丂2", 2},
        {"a slot that already holds candidates", {{"ab", u"甲0乙1"}, {"abv", u"丁0"}}, "abv", u"丁0丂2", 1},
        {"a code ending in another letter", {{"ab", u"甲0乙1"}}, "abx", u"丂2", 1},
        // The carried candidate is the very character: it stands once, as
        // the candidate carried over, and the import adds no second one.
        {"v whose carried candidate is the character itself", {{"ab", u"甲0丂1"}}, "abv", u"丂3", 1},
        {"r whose carried candidate is the character itself", {{"ab", u"甲0乙1丂0"}}, "abr", u"丂3", 1},
        // A character outside the BMP is one candidate of two entries: the
        // candidates are counted as characters and a pair is carried whole.
        {"v whose second candidate is a pair",
         {{"ab", u"甲0" + Pair(0x20000, u'1')}},
         "abv",
         Pair(0x20000, u'3') + u"丂2",
         3},
        {"v after a pair as the first candidate", {{"ab", Pair(0x20000, u'0') + u"乙1"}}, "abv", u"乙3丂2", 2},
        {"r after two pairs", {{"ab", Pair(0x20000, u'0') + Pair(0x20001, u'0') + u"丙1"}}, "abr", u"丙3丂2", 2},
        {"r whose third candidate is a pair",
         {{"ab", u"甲0乙0" + Pair(0x20001, u'0')}},
         "abr",
         Pair(0x20001, u'3') + u"丂2",
         3},
        {"r with two candidates, one a pair", {{"ab", Pair(0x20000, u'0') + u"乙0"}}, "abr", u"丂2", 1},
    };
    for (const auto& c : cases) {
        // SetUp runs once for the whole test, so each case has to clear the slots of the one
        // before.
        ResetCodec();
        for (const auto& [keys, text] : c.before) Slot(keys, text);
        ASSERT_TRUE(Run({{u'丂', {c.code}}})) << c.name;
        EXPECT_EQ(At(c.code), c.after) << c.name;
        EXPECT_EQ(ImportCount, c.count) << c.name;
    }
}

TEST_F(Import, ASecondRunAddsNothing) {
    Slot("ab", u"甲0乙1");
    const std::vector<Group> groups = {{u'丂', {"abv", "abc"}}, {u'丒', {"abv", "ab"}}};
    ASSERT_TRUE(Run(groups));
    // For 丂, "abv" gets the carried 乙 and the character, and "abc" gets one more. 丒 is added to
    // "abv" and "ab": 2 + 1 + 2 = 5.
    EXPECT_EQ(ImportCount, 5);
    const EntryString abv = At("abv");
    ASSERT_TRUE(Run(groups));
    // The count starts anew with each run; a running total would still be 5 here.
    EXPECT_EQ(ImportCount, 0);
    EXPECT_EQ(At("abv"), abv);
}

TEST_F(Import, RefusesABrokenTableBeforeChangingAnything) {
    // Six bytes: the character in 0 to 2 and its one code in 3 to 5, which the broken copies below
    // change.
    const Bytes good = MakeImportTable({{u'丂', {"ab"}}});
    // The third byte lacks 0x40, so this item reads as a code with no character before it.
    Bytes codeFirst = {0x00, 0x88, 0x00};
    Bytes tooLarge = good, noLetter = good;
    // 0x10 in the third byte is 16 * 65,536 = 1,048,576, and as it does not include 0x40 the item
    // still reads as a code.
    tooLarge[5] = 0x10;  // key code 1,048,576 or more
    noLetter[3] = noLetter[4] = noLetter[5] = 0;
    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"length not a multiple of 3", Bytes(good.begin(), good.end() - 1)},
        {"a code before the first character", codeFirst},
        {"a code of 1,048,576 or more", tooLarge},
        {"a code with no letter", noLetter},
    };
    for (const auto& c : cases) {
        ResetCodec();
        // A leftover count from an earlier run, which a refusal must set to 0 as well.
        ImportCount = 7;
        ImportTable = c.bytes;
        EXPECT_FALSE(ImportRareChars()) << c.name;
        EXPECT_EQ(ImportCount, 0) << c.name;
        // "ab" is the slot the unbroken table would fill. In the first case its character item is
        // intact, so the length has to be checked before anything is appended.
        EXPECT_TRUE(At("ab").empty()) << c.name;
    }
    ResetCodec();
    ImportCount = 7;
    EXPECT_FALSE(ImportRareChars());  // no table read at all
    EXPECT_EQ(ImportCount, 0);
}

// The built-in table: its listing and the binary describe the same groups,
// and the binary keeps the invariants the import relies on.
TEST(ImportTableData, BinaryAndListingAgreeAndKeepTheInvariants) {
    const Bytes bin = ReadFile(ResourceFile("import-table.bin"));
    ASSERT_FALSE(bin.empty());
    ASSERT_EQ(bin.size() % 3, 0u);
    // The first item has to be a character, or fromBin.back() below would be called on an empty
    // vector. The two checks above keep the reads of bin within its size.
    ASSERT_TRUE(bin[2] & 0x40);

    std::vector<Group> fromBin;
    for (std::size_t i = 0; i < bin.size(); i += 3) {
        if (bin[i + 2] & 0x40) {
            // No other bit may be set beside the mark, since the character is taken from the first
            // two bytes alone.
            EXPECT_EQ(bin[i + 2], 0x40) << "item at " << i;
            fromBin.push_back({static_cast<char16_t>(bin[i] | (bin[i + 1] << 8)), {}});
            continue;
        }
        const std::uint32_t code = bin[i] | (bin[i + 1] << 8) | (bin[i + 2] << 16);
        ASSERT_LT(code, 1048576u);
        // Turned back into letters, because the listing gives the codes as spelled keys.
        const std::string keys = Spelled(static_cast<KeyCode>(code));
        EXPECT_GE(keys.size(), 2u) << "code " << code << ": two letters at least, none after an empty one";
        fromBin.back().codes.push_back(keys);
    }

    std::ifstream listing(ResourceFile("import-table.txt"), std::ios::binary);
    std::vector<Group> fromText;
    std::string line;
    while (std::getline(listing, line)) {
        // The file is opened in binary mode, so a Windows line end leaves its carriage return on
        // the line, where it would otherwise stick to the last field.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        // The character's number stands before the first tab and the codes after the second. In
        // "U+2500" the tab is at index 6, so substr(2, 4) yields the hex digits.
        const auto tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        ASSERT_EQ(line.rfind("U+", 0), 0u) << line;
        Group g{static_cast<char16_t>(std::stoul(line.substr(2, tab1 - 2), nullptr, 16)), {}};
        std::istringstream codes(line.substr(tab2 + 1));
        // The codes are separated by white space and keep their order, which the comparison below
        // checks too.
        for (std::string keys; codes >> keys;) g.codes.push_back(keys);
        fromText.push_back(g);
    }
    // The loop below uses one index for both lists, so they must be equally long.
    ASSERT_EQ(fromBin.size(), fromText.size());
    std::size_t codeItems = 0;
    for (std::size_t k = 0; k < fromBin.size(); ++k) {
        EXPECT_EQ(fromBin[k].character, fromText[k].character) << "group " << k;
        EXPECT_EQ(fromBin[k].codes, fromText[k].codes) << "group " << k;
        codeItems += fromBin[k].codes.size();
    }
    EXPECT_EQ(fromBin.front().character, u'\u2500');
    // Each item is either a character or a code, so the two counts together must give the number
    // of three-byte items.
    EXPECT_EQ(fromBin.size() + codeItems, bin.size() / 3);
}

}  // namespace
}  // namespace ombrix::test
