/*
 * Checks that the resource loaded as CUSTOM 101 equals import-table.bin byte for byte, and that
 * asking for id 102 yields no value.
 */
#include <gtest/gtest.h>

#include "app/resources.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

TEST(Resources, TheImportTableResourceIsTheBinaryUnchanged) {
    const auto bytes = LoadResourceBytes(u"CUSTOM", 101);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, ReadFile(ResourceFile("import-table.bin")));
    EXPECT_FALSE(LoadResourceBytes(u"CUSTOM", 102).has_value());
}

}  // namespace
}  // namespace ombrix::test
