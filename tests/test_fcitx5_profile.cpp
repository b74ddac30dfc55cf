// fcitx5's profile with 嘸蝦米 added to the group it starts in and taken out
// again: every other line stays as it was.
#include <gtest/gtest.h>

#include "imsetup/fcitx5.h"
#include "imsetup/rime.h"

namespace ombrix::imsetup {
namespace {

// A profile as fcitx5 5.0 writes it, in a zh_TW session, with two input methods.
const std::string kWritten =
    "[Groups/0]\n# Group Name\nName=預設\n# Layout\nDefault Layout=us\n# Default Input Method\nDefaultIM=pinyin\n\n"
    "[Groups/0/Items/0]\n# Name\nName=keyboard-us\n# Layout\nLayout=\n\n"
    "[Groups/0/Items/1]\n# Name\nName=pinyin\n# Layout\nLayout=\n\n"
    "[GroupOrder]\n0=預設\n";

// Compares whole texts, so a moved blank line or a lost comment fails as well as a wrong value.
// Each case adds, adds again, and where a default was replaced, removes and expects the starting
// text.
TEST(Fcitx5Profile, AddsToTheStartingGroupAndTakesOutWhatItAdded) {
    struct Case {
        // The text before and after adding, then the two values AddToProfile hands back through
        // its reference parameters: the name of the group it changed and the DefaultIM it
        // replaced, empty if the group had none.
        const char* what;
        std::string profile, added, group, previous;
    };
    // The new item takes the next number in its group: after Items/0 and Items/1 comes Items/2. In
    // the second case [GroupOrder] lists B at 0, so [Groups/1] is changed although [Groups/0]
    // comes first in the text.
    const Case cases[] = {
        {"fcitx5's own profile", kWritten,
         "[Groups/0]\n# Group Name\nName=預設\n# Layout\nDefault Layout=us\n# Default Input Method\nDefaultIM=liu\n\n"
         "[Groups/0/Items/0]\n# Name\nName=keyboard-us\n# Layout\nLayout=\n\n"
         "[Groups/0/Items/1]\n# Name\nName=pinyin\n# Layout\nLayout=\n\n"
         "[Groups/0/Items/2]\nName=liu\nLayout=\n\n"
         "[GroupOrder]\n0=預設\n",
         "預設", "pinyin"},
        {"the second group is the one fcitx5 starts in",
         "[Groups/0]\nName=A\nDefaultIM=keyboard-us\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
         "[Groups/1]\nName=B\nDefaultIM=keyboard-de\n\n[Groups/1/Items/0]\nName=keyboard-de\nLayout=\n\n"
         "[GroupOrder]\n0=B\n1=A\n",
         "[Groups/0]\nName=A\nDefaultIM=keyboard-us\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
         "[Groups/1]\nName=B\nDefaultIM=liu\n\n[Groups/1/Items/0]\nName=keyboard-de\nLayout=\n\n"
         "[Groups/1/Items/1]\nName=liu\nLayout=\n\n"
         "[GroupOrder]\n0=B\n1=A\n",
         "B", "keyboard-de"},
        {"a group without items gets the keyboard first", "[Groups/0]\nName=Default\n\n[GroupOrder]\n0=Default\n",
         "[Groups/0]\nName=Default\nDefaultIM=liu\n\n[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n"
         "[Groups/0/Items/1]\nName=liu\nLayout=\n\n[GroupOrder]\n0=Default\n",
         "Default", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string group, previous;
        const std::string added = AddToProfile(c.profile, "liu", group, previous);
        EXPECT_EQ(added, c.added);
        EXPECT_EQ(group, c.group);
        EXPECT_EQ(previous, c.previous);
        std::string again, ignored;
        // Separate output variables keep the second call from overwriting group and previous,
        // which belong to the first add.
        EXPECT_EQ(AddToProfile(added, "liu", again, ignored), added) << "a second install adds nothing";
        if (c.previous.empty()) continue;  // the keyboard added to an empty group stays
        // Removal needs the replaced default from the caller, because after the add the profile
        // itself says only DefaultIM=liu.
        EXPECT_EQ(RemoveFromProfile(added, "liu", c.previous), c.profile);
    }
}

TEST(Fcitx5Profile, WithoutAProfileMakesOneOfTheKeyboardAndLiu) {
    // A profile with no text and one with only a comment must both end as a single new group.
    for (const std::string none : {"", "# nothing here\n"}) {
        std::string group, previous;
        // The result is parsed back, so this test fixes the groups and their values, not the exact
        // bytes of the new profile.
        const std::vector<ProfileGroup> groups = ProfileGroups(AddToProfile(none, "liu", group, previous));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(group, "Default");
        EXPECT_EQ(groups[0].name, "Default");
        EXPECT_EQ(groups[0].layout, "us");
        EXPECT_EQ(groups[0].defaultIm, "liu");
        using Items = std::vector<std::pair<std::string, std::string>>;
        // Each pair is an item's name and layout. The order counts: the keyboard must stand before
        // liu.
        EXPECT_EQ(groups[0].items, (Items{{"keyboard-us", ""}, {"liu", ""}}));
    }
}

TEST(Fcitx5Profile, TakingOutMovesTheLaterItemsUpAndPicksAnotherDefault) {
    // liu stands at Items/1 with two items after it, so taking it out must renumber 2 and 3 to 1
    // and 2 for the list to stay unbroken.
    const std::string profile =
        "[Groups/0]\nName=Default\nDefaultIM=liu\n\n"
        "[Groups/0/Items/0]\nName=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=liu\nLayout=\n\n"
        "[Groups/0/Items/2]\nName=pinyin\nLayout=\n\n[Groups/0/Items/3]\nName=mozc\nLayout=\n";
    struct Case {
        std::string previous, defaultIm;
    };
    // The earlier default is used only if the group still has it: mozc does, chewing does not.
    // With chewing or an empty name the default becomes pinyin, the item after liu, and not
    // keyboard-us, the first in the list.
    for (const Case& c : {Case{"mozc", "mozc"}, Case{"chewing", "pinyin"}, Case{"", "pinyin"}}) {
        SCOPED_TRACE(c.previous);
        const std::vector<ProfileGroup> groups = ProfileGroups(RemoveFromProfile(profile, "liu", c.previous));
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].defaultIm, c.defaultIm);
        using Items = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(groups[0].items, (Items{{"keyboard-us", ""}, {"pinyin", ""}, {"mozc", ""}}));
    }
}

}  // namespace
}  // namespace ombrix::imsetup

namespace ombrix::imsetup {
namespace {

// RIME's default.custom.yaml: the schema put first under `patch:`, and taken out again.
TEST(RimePatch, AddsTheSchemaUnderPatchAndTakesOutOnlyThatLine) {
    // The trailing mark is part of the line that is added, and the expected texts below repeat it
    // exactly.
    const std::string entry = "\"schema_list/@before 0/schema\": liu  # ombrix-cli install";
    struct Case {
        const char* what;
        std::string file, added;
        // True where there was no file before. It is passed to RemoveSchemaPatch, which must then
        // return an empty text rather than a bare patch key.
        bool made;
    };
    // The added line follows the indentation already in use: four spaces under the user's patch,
    // two under a key that was added along with it.
    const Case cases[] = {
        {"no file", "", "patch:  # ombrix-cli install\n  " + entry + "\n", true},
        {"the user's patch, indented by four", "# mine\npatch:\n    switcher/hotkeys:\n      - F4\n",
         "# mine\npatch:\n    " + entry + "\n    switcher/hotkeys:\n      - F4\n", false},
        {"a file without patch", "# nothing yet\n", "# nothing yet\npatch:  # ombrix-cli install\n  " + entry + "\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto added = AddSchemaPatch(c.file, "liu");
        ASSERT_TRUE(added);
        EXPECT_EQ(*added, c.added);
        // Adding to a text that already has the line must succeed and return the same text, not an
        // empty optional.
        EXPECT_EQ(AddSchemaPatch(*added, "liu"), added) << "once only";
        EXPECT_EQ(RemoveSchemaPatch(*added, "liu", c.made), c.made ? "" : c.file) << "the file as it was";
    }
    // A key install added that the user has since put a setting under stays, with the setting.
    EXPECT_EQ(RemoveSchemaPatch("# nothing yet\npatch:  # ombrix-cli install\n  " + entry + "\n  menu/page_size: 9\n",
                                "liu", false),
              "# nothing yet\npatch:  # ombrix-cli install\n  menu/page_size: 9\n");
    // An empty optional tells the caller that no line can be inserted, because the mapping is
    // written inside braces on the key's own line.
    EXPECT_FALSE(AddSchemaPatch("patch: {menu/page_size: 9}\n", "liu")) << "a flow mapping is left alone";
}

}  // namespace
}  // namespace ombrix::imsetup
