/*
 * Checks loading table files into the codec and saving them again, by building files in memory,
 * damaging chosen fields and comparing bytes. A typical test writes its file to a scratch folder,
 * calls LoadTable, then looks at LoadError and the codec's global blocks and sizes; the save tests
 * write those blocks out again. That state outlives a test, so the fixture resets it before each
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "codec/stages.h"
#include "fileops/file_ops.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

class TableFile : public ::testing::Test {
protected:
    void SetUp() override { ResetCodec(); }
    ScratchDir dir;
    // Has to stay below `dir`: members are initialised in order of declaration, and this one uses
    // the folder.
    fs::path file = dir / "liu-uni.tab";
};

// Header as four signed 16-bit fields followed by `bodyBytes` zero bytes.
Bytes Header(std::int32_t index, std::int32_t high, std::int32_t count, std::int32_t flags, std::size_t bodyBytes) {
    Bytes bytes(8 + bodyBytes, 0);
    Put16(bytes, 0, index);
    Put16(bytes, 2, high);
    Put16(bytes, 4, count);
    Put16(bytes, 6, flags);
    return bytes;
}

TEST_F(TableFile, RefusesEveryMalformedShapeWithLoadError1AndLeavesTheFileAlone) {
    // The entries take 2050 + 1 + 1 + 1 + 9 = 2062 bytes. The three trailing bytes leave room for
    // a size field that is one too high, so such a file is not refused merely for being short.
    const Bytes good = MakeTableFile({{Code("ab"), u'x'}, {Code("abc"), u'y'}, {Code("ac"), u'z'}}, {1, 2, 3});
    const std::size_t body = good.size() - 3;  // without the trailing block

    Bytes oneShort(good.begin(), good.begin() + static_cast<long>(body) - 1);
    Bytes highOff = good, flagsOff = good, index2049 = good, countZero = good, countNegative = good;
    Put16(highOff, 2, 2);
    Put16(flagsOff, 6, 2);
    Put16(index2049, 0, 2049);
    Bytes decreasing = good, pastCount = good;
    Put16(decreasing, 2 * 40, 2);  // prefix 40 says 2, prefix 41 says 1 or more below
    Put16(decreasing, 2 * 41, 1);
    Put16(pastCount, 2 * 500, 4);
    Bytes shortTotal = good, zeroIndex = good;
    Put16(shortTotal, 2048, 2);
    // Starts at byte 8 because the first four index slots share their bytes with the header, which
    // has to stay valid here.
    std::fill(zeroIndex.begin() + 8, zeroIndex.begin() + 2050, 0);
    // Zero or negative counts that satisfy the 16-bit size formulas.
    Put16(countZero, 2, 1), Put16(countZero, 4, 0), Put16(countZero, 6, 1);
    Put16(countNegative, 2, 1), Put16(countNegative, 4, -5), Put16(countNegative, 6, 1);
    // IndexSize 32,000 and HighBitsSize 8,192 for 32,767 entries: the 16-bit sum
    // wraps far below the true size, so a short file passes the first check;
    // its index is usable, so only the check of the true sum refuses it.
    Bytes wrapping = Header(32000, 8192, 32767, 4096, 120000);
    // The true size is 32000 + 8192 + 2 * 4096 + 3 * 32767 = 146685, which wraps to 15613 in 16
    // bits; the file's 120008 bytes lie between the two. This last slot makes the index total
    // equal EntryCount.
    Put16(wrapping, 2048, 32767);

    const struct {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"7 bytes", Bytes(7, 0)},
        {"header only", Bytes(good.begin(), good.begin() + 8)},
        {"one byte short", oneShort},
        {"HighBitsSize off by one", highOff},
        {"FlagsSize off by one", flagsOff},
        {"IndexSize 2049", index2049},
        {"EntryCount 0", countZero},
        {"EntryCount negative", countNegative},
        {"16-bit sum wraps", wrapping},
        {"decreasing index", decreasing},
        {"index past EntryCount", pastCount},
        {"index total below EntryCount", shortTotal},
        {"all-zero index", zeroIndex},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.bytes);
        // Reset so that a result left by the previous case cannot pass for this one's.
        LoadError = LoadFailure::OpenNoSystemError;
        EXPECT_FALSE(LoadTable(U16(file))) << c.name;
        EXPECT_EQ(LoadError, LoadFailure::Refused) << c.name;
        EXPECT_EQ(ReadFile(file), c.bytes) << c.name;
    }
}

TEST_F(TableFile, HeaderSizeRulesFollowTheEntryCount) {
    // EntryCount -> HighBitsSize, FlagsSize.
    const struct { int count, high, flags; } cases[] = {{1, 1, 1}, {8, 2, 1}, {9, 3, 2}, {32767, 8192, 4096}};
    for (const auto& c : cases) {
        std::vector<FileEntry> entries;
        // Up to 400 characters share a code, so 32767 entries raise it by 81 at most and stay in
        // key-code order; the last character, U+CDFE, is still below the surrogates.
        for (int i = 0; i < c.count; ++i)
            entries.push_back({Code("ab") + (i / 400), static_cast<char16_t>(0x4E00 + i)});
        WriteFile(file, MakeTableFile(entries));
        ASSERT_TRUE(LoadTable(U16(file))) << c.count;
        EXPECT_EQ(HighBitsSize, c.high);
        EXPECT_EQ(FlagsSize, c.flags);
        EXPECT_EQ(MarksSize, c.flags);
        for (const int delta : {-1, 1}) {
            // The 64 spare bytes keep the file long enough when a field is one too high, so its
            // mismatch with EntryCount is what gets it refused.
            Bytes off = MakeTableFile(entries, Bytes(64, 0));
            Put16(off, 2, c.high + delta);
            WriteFile(file, off);
            EXPECT_FALSE(LoadTable(U16(file))) << c.count << " high " << delta;
            off = MakeTableFile(entries, Bytes(64, 0));
            Put16(off, 6, c.flags + delta);
            WriteFile(file, off);
            EXPECT_FALSE(LoadTable(U16(file))) << c.count << " flags " << delta;
        }
    }
}

TEST_F(TableFile, MissingFileFailsWithASystemError) {
    EXPECT_FALSE(LoadTable(U16(dir / "none.tab")));
    EXPECT_EQ(LoadError, LoadFailure::OpenSystemError);
}

TEST_F(TableFile, ExactLengthHasNoTailAndHeaderBytesAreZeroInMemory) {
    const Bytes bytes = MakeTableFile({{Code("ab"), u'x'}, {Code("abc"), u'y'}});
    WriteFile(file, bytes);
    HomophoneBlock = {7, 7};  // an earlier load's block stays, never written
    ASSERT_TRUE(LoadTable(U16(file)));
    EXPECT_EQ(TailSize, 0);
    EXPECT_EQ(HomophoneBlock, (Bytes{7, 7}));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(IndexBlock[k], 0) << k;

    // With no trailing block both modes must write the same file: the header is filled in again
    // for the output, and the stale 7, 7 is left out.
    for (const bool rmtab : {false, true}) {
        const fs::path out = dir / (rmtab ? "rm.tab" : "keep.tab");
        ASSERT_TRUE(SaveTable(U16(out), rmtab));
        EXPECT_EQ(ReadFile(out), bytes);
        for (int k = 0; k < 8; ++k) EXPECT_EQ(IndexBlock[k], 0) << k;
    }
}

TEST_F(TableFile, SampleRoundTripsByteForByteWithOrWithoutItsTail) {
    const Bytes sample = ReadFile(SampleTable());
    ASSERT_TRUE(LoadTable(U16(SampleTable())));
    EXPECT_EQ(EntryCount, 25069);
    EXPECT_EQ(TailSize, 31330);
    ASSERT_TRUE(SaveTable(U16(file), false));
    EXPECT_EQ(ReadFile(file), sample);
    ASSERT_TRUE(SaveTable(U16(file), true));
    // The header does not count the trailing block, so leaving it out only cuts the last 31330
    // bytes.
    EXPECT_EQ(ReadFile(file), Bytes(sample.begin(), sample.end() - TailSize));
}

TEST_F(TableFile, SaveThatCannotCreateTheFileReportsFalse) {
    ASSERT_TRUE(LoadTable(U16(SampleTable())));
    EXPECT_FALSE(SaveTable(U16(dir / "no-such-folder" / "liu-uni.tab"), false));
}

TEST_F(TableFile, FailedLoadKeepsTheBlocksOfTheLastGoodOne) {
    ASSERT_TRUE(LoadTable(U16(SampleTable())));
    const Bytes entries = EntryBlock;
    Bytes bad = MakeTableFile({{Code("ab"), u'x'}});
    Put16(bad, 2 * 40, 9);  // index past the count
    WriteFile(file, bad);
    EXPECT_FALSE(LoadTable(U16(file)));
    EXPECT_EQ(EntryBlock, entries);
}

}  // namespace
}  // namespace ombrix::test
