// The whole pipeline on the full-size sample table, against the expected files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/resources.h"
#include "codec/pipeline.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

// A row of counts.txt. The -1 left when no row matches lets the test's later comparisons fail as
// well, since a real count is not negative.
struct Counts {
    int original = -1, imported = -1, final = -1;
};

Counts ExpectedCounts(const std::string& optionSet) {
    std::ifstream in(Expected("counts.txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string name;
        Counts c;
        // The name is compared only once three integers have followed it, so a malformed row is
        // passed over.
        if (row >> name >> c.original >> c.imported >> c.final && name == optionSet) return c;
    }
    // ADD_FAILURE records the failure and goes on; a fatal ASSERT returns void and cannot stand in
    // a function that returns Counts.
    ADD_FAILURE() << "no counts for " << optionSet;
    return {};
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, PatchingTheSampleGivesTheExpectedFile) {
    const std::string optionSet = GetParam();
    // Matches at position 0 only: "noimport-rmtab" holds "import" at index 2 and still gives
    // false.
    const bool withImport = optionSet.rfind("import", 0) == 0;
    const bool rmtab = optionSet.find("rmtab") != std::string::npos;
    const Counts counts = ExpectedCounts(optionSet);
    ResetCodec();

    const auto table = LoadResourceBytes(u"CUSTOM", 101);
    ASSERT_TRUE(table.has_value());
    Pipeline pipeline(RunTable);
    ASSERT_TRUE(pipeline.Load(ReadFile(SampleTable())));
    // EntryCount is shared state that a later stage may change, so it is compared right after Load
    // and again after Save.
    EXPECT_EQ(EntryCount, counts.original);
    ASSERT_TRUE(pipeline.Repair({withImport, rmtab}, &*table));
    if (withImport) {
        EXPECT_EQ(ImportCount, counts.imported);
    }
    ASSERT_TRUE(pipeline.Save(rmtab));
    EXPECT_EQ(EntryCount, counts.final);
    const Bytes& written = pipeline.Saved();
    const Bytes expected = ReadFile(Expected(optionSet + ".tab"));
    ASSERT_EQ(written.size(), expected.size());
    // The sizes are equal by now, so one index serves both buffers, and a mismatch prints an
    // offset instead of a whole table.
    std::size_t firstDifference = 0;
    while (firstDifference < written.size() && written[firstDifference] == expected[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, written.size()) << "first differing byte at offset " << firstDifference;
}

INSTANTIATE_TEST_SUITE_P(OptionSets, EndToEnd,
                         ::testing::Values("noimport", "noimport-rmtab", "import", "import-rmtab"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // gtest accepts letters, digits and underscores in these names:
                             // "import-rmtab" becomes "import_rmtab".
                             for (auto& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

}  // namespace
}  // namespace ombrix::test
