#include <gtest/gtest.h>

#include <stdexcept>

#include "codec/stages.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

TEST(KeyCode, PacksLettersFirstLetterHighest) {
    struct Case {
        KeyLetters letters;
        KeyCode code;
    };
    const Case cases[] = {
        {{0, 0, 0, 0}, 0},     {{1, 0, 0, 0}, 32768},       {{1, 2, 0, 0}, 34816},  {{1, 2, 3, 0}, 34912},
        {{1, 2, 3, 4}, 34916}, {{31, 31, 31, 31}, 1048575}, {{1, 2, 22, 0}, 35520},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackKeyCode(c.letters), c.code);
        KeyLetters back{9, 9, 9, 9};
        UnpackKeyCode(c.code, back);
        EXPECT_EQ(back, c.letters) << c.code;
    }
}

TEST(KeyCode, UnpackIgnoresBitsAbove19AndDroppingLastLetterGivesShorterCode) {
    KeyLetters letters{};
    UnpackKeyCode(2097151, letters);
    EXPECT_EQ(letters, (KeyLetters{31, 31, 31, 31}));

    UnpackKeyCode(35520, letters);  // ab + v
    letters[2] = 0;
    EXPECT_EQ(PackKeyCode(letters), 34816);
    EXPECT_EQ(LetterOf('v'), 22);
    EXPECT_EQ(LetterOf('r'), 18);
}

TEST(CodeTable, SlotsStartEmptyAppendReplaceAndClear) {
    ResetCodec();
    EXPECT_TRUE(CodeTableSlot(0).empty());
    EXPECT_TRUE(CodeTableSlot(kHighestKeyCode).empty());

    CodeTableAppend(34912, u"A0");
    CodeTableAppend(34912, u"B1C2");
    EXPECT_EQ(CodeTableSlot(34912), u"A0B1C2");
    EXPECT_EQ(CodeTableSlot(34912).size(), 6u);
    EXPECT_EQ(CodeTableSlot(34912)[2], u'B');  // second candidate
    EXPECT_EQ(CodeTableSlot(34912)[3], u'1');  // and its flag digit

    // Growing one slot past its room must not disturb its neighbours.
    CodeTableAppend(34913, u"X0");
    for (int i = 0; i < 50; ++i) CodeTableAppend(34912, u"Z3");
    EXPECT_EQ(CodeTableSlot(34913), u"X0");
    EXPECT_EQ(CodeTableSlot(34912).size(), 106u);
    EXPECT_EQ(CodeTableSlot(34912).substr(0, 6), u"A0B1C2");

    CodeTableReplace(34913, u"Y3");
    EXPECT_EQ(CodeTableSlot(34913), u"Y3");
    CodeTableAppend(kHighestKeyCode, u"Q0");
    EXPECT_EQ(CodeTableSlot(kHighestKeyCode), u"Q0");

    CodeTableClear();
    EXPECT_TRUE(CodeTableSlot(34912).empty());
    EXPECT_TRUE(CodeTableSlot(kHighestKeyCode).empty());
}

TEST(CodeTable, ASlotAppendedToItselfDoublesWhileItMoves) {
    // The text is a view of the slot it goes into; each append moves the slot
    // to a larger room (and the arena itself to a larger block), so the text
    // must be read before anything moves.
    ResetCodec();
    CodeTableAppend(34912, u"甲0乙1");
    CodeTableAppend(34913, u"X0");
    for (int round = 0; round < 12; ++round) CodeTableAppend(34912, CodeTableSlot(34912));
    const EntryView slot = CodeTableSlot(34912);
    ASSERT_EQ(slot.size(), std::size_t{4} << 12);
    for (std::size_t j = 0; j < slot.size(); j += 4) ASSERT_EQ(slot.substr(j, 4), u"甲0乙1") << j;
    EXPECT_EQ(CodeTableSlot(34913), u"X0");
}

TEST(CodeTable, ASlotStopsAtItsLongestAndAChangePastItLeavesTheSlotAlone) {
    // 32,767 pairs are the most a table holds; a slot has room for them, and a
    // change past 65,535 units is refused instead of wrapping the length.
    ResetCodec();
    const EntryString full(65534, u'0');
    CodeTableAppend(34912, full);
    ASSERT_EQ(CodeTableSlot(34912).size(), 65534u);
    CodeTableAppend(34912, u"A");
    ASSERT_EQ(CodeTableSlot(34912).size(), 65535u);
    EXPECT_THROW(CodeTableAppend(34912, u"B"), std::length_error);
    EXPECT_THROW(CodeTableReplace(34913, EntryString(65536, u'0')), std::length_error);
    EXPECT_EQ(CodeTableSlot(34912).size(), 65535u);
    EXPECT_EQ(CodeTableSlot(34912).back(), u'A');
    EXPECT_TRUE(CodeTableSlot(34913).empty());
}

}  // namespace
}  // namespace ombrix::test
