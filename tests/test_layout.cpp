// The two windows' layout rules on measured sizes given by the test: what a
// text that needs more room grows, and what it pushes along.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "win32/layout.h"

namespace ombrix::test {
namespace {

using layout::AboutLabel;
using layout::AboutText;
using layout::Box;
using layout::MainControl;
using layout::MainText;
using layout::Size;

// The layout results keep their boxes in arrays indexed by enumerator value. The enums are scoped,
// so they need this cast both to index and to be printed in a failure message.
std::size_t At(MainControl c) { return static_cast<std::size_t>(c); }
std::size_t At(AboutLabel l) { return static_cast<std::size_t>(l); }

// Texts that fit anywhere, but for the sizes a case gives.
template <typename Text>
std::function<Size(Text, int)> Measure(std::map<Text, Size> sizes) {
    // The map is captured by value because the parameter is gone once Measure returns. The int
    // argument is ignored, so a text has the same size whatever the layout passes, and a text
    // missing from the map measures 1 by 1, small enough to move nothing.
    return [sizes](Text text, int) {
        const auto it = sizes.find(text);
        return it == sizes.end() ? Size{1, 1} : it->second;
    };
}

// Halves round away from zero: 720/1440 is 0.5 and gives 1, 719/1440 gives 0, and -720/1440 gives
// -1. A zero divisor gives -1 instead of a division fault, as the Windows function of this name
// does.
TEST(Layout, RoundsAsWindowsDoes) {
    const struct {
        int a, b, c, want;
    } cases[] = {{1455, 96, 1440, 97}, {720, 1, 1440, 1}, {719, 1, 1440, 0}, {-720, 1, 1440, -1}, {3, 7, 0, -1}};
    for (const auto& c : cases) EXPECT_EQ(layout::MulDiv(c.a, c.b, c.c), c.want) << c.a << " " << c.b << " " << c.c;
    // Neighbours meet at any DPI: the edge both share is converted once.
    for (const unsigned dpi : {96u, 120u, 144u, 192u}) {
        // The first box ends at 3240 + 735 = 3975 twips, which is where the second begins. At 144
        // DPI that edge is 397.5 pixels, so both boxes must round it to 398 or a gap or overlap of
        // one pixel appears.
        const Box about = layout::BoxFromTwips(3240, 2640, 735, 375, dpi);
        const Box exit = layout::BoxFromTwips(3975, 2640, 735, 375, dpi);
        EXPECT_EQ(about.right, exit.left) << dpi;
    }
}

// With an empty map each text measures 1 by 1, so nothing grows and the boxes must equal their
// twip positions converted at the given DPI. At 96 DPI the client area is 5190 * 96 / 1440 = 346
// pixels wide and 225 high.
TEST(Layout, TheMainWindowStandsAtItsPlacesWhenItsTextsFit) {
    for (const unsigned dpi : {96u, 144u}) {
        const layout::MainPlaces p = layout::MainLayout(dpi, Measure<MainText>({}));
        EXPECT_EQ(p.controls[At(MainControl::Patch)], layout::BoxFromTwips(3240, 2160, 1455, 375, dpi)) << dpi;
        EXPECT_EQ(p.controls[At(MainControl::Log)], layout::BoxFromTwips(240, 240, 2655, 2895, dpi)) << dpi;
        EXPECT_EQ(p.frame, layout::BoxFromTwips(3000, 120, 1935, 3015, dpi)) << dpi;
        EXPECT_EQ(p.clientWidth, layout::Twips(5190, dpi));
        EXPECT_EQ(p.clientHeight, layout::Twips(3375, dpi));
    }
}

TEST(Layout, AMainWindowTextThatNeedsRoomPushesWhatLiesBelowAndBeside) {
    // This is the baseline for the blocks below. Each block enlarges a single text and compares
    // against it, so a difference can come only from that text.
    const layout::MainPlaces fit = layout::MainLayout(96, Measure<MainText>({}));
    {
        SCOPED_TRACE("a description two lines taller");
        // The new height is taken from the fitted label, so the growth is exactly 40 pixels
        // whatever the label's own height is.
        const int taller = fit.label.Height() + 40;
        const layout::MainPlaces p = layout::MainLayout(96, Measure<MainText>({{MainText::Label, {50, taller}}}));
        EXPECT_EQ(p.label.Height(), taller);
        for (const MainControl c :
             {MainControl::Patch, MainControl::Import, MainControl::Rmtab, MainControl::About, MainControl::Exit}) {
            EXPECT_EQ(p.controls[At(c)].top, fit.controls[At(c)].top + 40) << At(c);
        }
        EXPECT_EQ(p.frame.bottom, fit.frame.bottom + 40);
        // The log is checked by its bottom edge, since it stretches along with the column beside
        // it instead of moving down.
        EXPECT_EQ(p.controls[At(MainControl::Log)].bottom, fit.controls[At(MainControl::Log)].bottom + 40);
        EXPECT_EQ(p.clientHeight, fit.clientHeight + 40);
    }
    {
        SCOPED_TRACE("an About caption wider than its button");
        // The layout adds this room around a measured caption to get the button's size.
        // Subtracting it from the wanted width makes the button come out exactly `wide`, 100
        // pixels more than before.
        const Size room = layout::ButtonRoom(96);
        const int wide = fit.controls[At(MainControl::About)].Width() + 100;
        const layout::MainPlaces p =
            layout::MainLayout(96, Measure<MainText>({{MainText::About, {wide - room.cx, 10}}}));
        EXPECT_EQ(p.controls[At(MainControl::About)].Width(), wide);
        // Exit, beside it, moves along; the frame and the window widen as far
        // as the row now reaches past the frame's border.
        EXPECT_EQ(p.controls[At(MainControl::Exit)].left, fit.controls[At(MainControl::Exit)].left + 100);
        // The row may reach to 90 twips, or 6 pixels, inside the frame's right edge. That edge is
        // at 4935 twips, or 329 pixels, so `over` counts what lies past 323. The frame and window
        // grow by that excess, not by the full 100.
        const int over = p.controls[At(MainControl::Exit)].right - (fit.frame.right - layout::Twips(90, 96));
        ASSERT_GT(over, 0);
        EXPECT_EQ(p.frame.right, fit.frame.right + over);
        EXPECT_EQ(p.clientWidth, fit.clientWidth + over);
    }
    {
        SCOPED_TRACE("a check box caption taller than its box");
        // The box's own room is subtracted here too, so that the control ends up exactly 12 pixels
        // taller. Both the check box and the button below it must then move by the same 12.
        const Size room = layout::CheckBoxRoom(96);
        const int tall = fit.controls[At(MainControl::Import)].Height() + 12;
        const layout::MainPlaces p =
            layout::MainLayout(96, Measure<MainText>({{MainText::Import, {10, tall - room.cy}}}));
        EXPECT_EQ(p.controls[At(MainControl::Import)].Height(), tall);
        EXPECT_EQ(p.controls[At(MainControl::Rmtab)].top, fit.controls[At(MainControl::Rmtab)].top + 12);
        EXPECT_EQ(p.controls[At(MainControl::Patch)].top, fit.controls[At(MainControl::Patch)].top + 12);
        EXPECT_EQ(p.label, fit.label) << "the description above stays";
    }
}

TEST(Layout, AnAboutTextThatNeedsRoomPushesWhatLiesBelowAndBeside) {
    const layout::AboutPlaces fit = layout::AboutLayout(96, Measure<AboutText>({}));
    {
        // As a CJK font with tall line spacing makes it.
        SCOPED_TRACE("a title taller than its place");
        const int push = 30;
        // The title's height reaches from its top to the frame's old top and 30 pixels beyond. The
        // overlap is therefore exactly `push`, and everything below has to move by that amount and
        // no more.
        const int tall = fit.frame.top - fit.labels[At(AboutLabel::Title)].top + push;
        const layout::AboutPlaces p = layout::AboutLayout(96, Measure<AboutText>({{AboutText::Title, {100, tall}}}));
        for (std::size_t k = 0; k < layout::kAboutLabels; ++k) {
            // The title is left out because it grows downwards from its own place, while the other
            // labels must all move.
            if (k == At(AboutLabel::Title)) continue;
            EXPECT_EQ(p.labels[k].top, fit.labels[k].top + push) << k;
        }
        EXPECT_EQ(p.frame.top, fit.frame.top + push);
        EXPECT_EQ(p.ok.top, fit.ok.top + push);
        EXPECT_EQ(p.separatorTop, fit.separatorTop + push);
        EXPECT_EQ(p.clientHeight, fit.clientHeight + push);
        EXPECT_GE(p.frame.top, p.labels[At(AboutLabel::Title)].bottom) << "the frame no longer runs under the title";
    }
    {
        SCOPED_TRACE("a mail address that reaches the frame");
        const Box& link = fit.labels[At(AboutLabel::MailContext)];
        // The address is made to run 50 pixels past the frame's old left edge.
        const int wide = fit.frame.left - link.left + 50;
        const layout::AboutPlaces p =
            layout::AboutLayout(96, Measure<AboutText>({{AboutText::MailContext, {wide, 10}}}));
        const int shift = p.frame.left - fit.frame.left;
        // The shift must exceed the 50 pixels of overlap, so a gap remains between the address and
        // the frame.
        EXPECT_GT(shift, 50);
        EXPECT_GE(p.frame.left, p.labels[At(AboutLabel::MailContext)].right);
        // These two labels have to travel by the same distance as the frame, or they would lose
        // their place relative to it.
        EXPECT_EQ(p.labels[At(AboutLabel::Thanks)].left, fit.labels[At(AboutLabel::Thanks)].left + shift);
        EXPECT_EQ(p.labels[At(AboutLabel::Ptt)].left, fit.labels[At(AboutLabel::Ptt)].left + shift);
        EXPECT_GE(p.clientWidth, fit.clientWidth + shift);
    }
    {
        SCOPED_TRACE("a thanks list taller than the frame");
        const Box& thanks = fit.labels[At(AboutLabel::Thanks)];
        // The list now ends 40 pixels below the frame's old bottom edge. The checks that follow
        // are inequalities, since the padding under the list is the layout's own choice.
        const int tall = fit.frame.bottom - thanks.top + 40;
        const layout::AboutPlaces p = layout::AboutLayout(96, Measure<AboutText>({{AboutText::Thanks, {20, tall}}}));
        EXPECT_GE(p.frame.bottom, p.labels[At(AboutLabel::Thanks)].bottom);
        EXPECT_GT(p.separatorTop, p.frame.bottom) << "the line below the frame moves down with it";
        EXPECT_GT(p.labels[At(AboutLabel::Notice)].top, fit.labels[At(AboutLabel::Notice)].top);
        EXPECT_GT(p.ok.top, fit.ok.top);
        EXPECT_GE(p.clientHeight, p.ok.bottom);
    }
}

}  // namespace
}  // namespace ombrix::test

namespace ombrix::test {
namespace {

TEST(Layout, TheAboutWindowKeepsWithinTheWidthItIsGiven) {
    // These sizes are in pixels and don't scale with the DPI, so the same limit of 1200 is far too
    // narrow for them at both settings.
    const std::map<AboutText, Size> sizes = {{AboutText::Author, {5000, 16}},
                                             {AboutText::UrlContext, {3000, 16}},
                                             {AboutText::MailContext, {4000, 16}},
                                             {AboutText::Thanks, {2500, 100}},
                                             {AboutText::Title, {6000, 30}}};
    for (const unsigned dpi : {96u, 192u}) {
        SCOPED_TRACE(dpi);
        const layout::AboutPlaces wide = layout::AboutLayout(dpi, Measure<AboutText>(sizes));
        // Without a limit the window must really be wider than 1200, or the limited layout below
        // would prove nothing.
        ASSERT_GT(wide.clientWidth, 1200);
        const layout::AboutPlaces kept = layout::AboutLayout(dpi, Measure<AboutText>(sizes), 1200);
        EXPECT_LE(kept.clientWidth, 1200);
        EXPECT_GT(kept.clientWidth, 1100) << "the texts are cut no more than it takes";
        // Every label still lies within the client area, the frame too.
        for (const Box& b : kept.labels) EXPECT_LE(b.right, kept.clientWidth);
        EXPECT_LE(kept.frame.right, kept.clientWidth);
        // A window that fits is laid out as without a limit.
        const layout::AboutPlaces small = layout::AboutLayout(dpi, Measure<AboutText>({}));
        // The limit equals the natural width here, which is the boundary case: a window that just
        // fits must not have its texts cut.
        const layout::AboutPlaces limited = layout::AboutLayout(dpi, Measure<AboutText>({}), small.clientWidth);
        EXPECT_EQ(limited.clientWidth, small.clientWidth);
        EXPECT_EQ(limited.frame, small.frame);
    }
}

// The window is moved but never resized. In the second case the right edge is 120 too far and the
// bottom 116, so 1000 becomes 880 and 800 becomes 684. In the last, pulling the right edge in
// would put the left at -320, so the left edge takes precedence and stays at 0, leaving the right
// at 1600.
TEST(Layout, AWindowIsMovedWithinTheWorkArea) {
    const Box area{0, 0, 1280, 984};
    const struct {
        Box window, want;
    } cases[] = {
        {{100, 100, 500, 400}, {100, 100, 500, 400}},      // inside already
        {{1000, 800, 1400, 1100}, {880, 684, 1280, 984}},  // off the right and the bottom
        {{-50, -20, 350, 280}, {0, 0, 400, 300}},          // off the left and the top
        {{900, 100, 2500, 300}, {0, 100, 1600, 300}},      // wider than the area: its left at the area's
    };
    for (const auto& c : cases) EXPECT_EQ(layout::KeepInside(c.window, area), c.want);
}

// The lookup window's boxes grow with their font's line, six lines in the
// result box; a long caption widens the button, which stays at the right
// margin, and the window widens with it; nothing overlaps.
TEST(Layout, TheLookupWindowGrowsWithItsFontAndItsCaption) {
    const struct {
        const char* what;
        unsigned dpi;
        layout::Size line, caption;
    } cases[] = {
        {"small texts", 96, {1, 1}, {1, 1}},
        {"a tall font", 96, {0, 40}, {10, 40}},
        {"a caption wider than the boxes", 144, {0, 10}, {1000, 10}},
        {"a tall font at 192 dpi", 192, {0, 60}, {30, 60}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const layout::LookupPlaces p = layout::LookupLayout(
            c.dpi, [&c](layout::LookupText text) { return text == layout::LookupText::Line ? c.line : c.caption; });
        const int margin = layout::Twips(120, c.dpi);
        EXPECT_GE(p.edit.Height(), c.line.cy);
        EXPECT_GE(p.result.Height(), layout::kLookupResultLines * c.line.cy);
        EXPECT_GE(p.close.Width(), c.caption.cx + layout::ButtonRoom(c.dpi).cx);
        EXPECT_GE(p.close.Height(), c.caption.cy + layout::ButtonRoom(c.dpi).cy);
        EXPECT_EQ(p.close.right, p.clientWidth - margin);
        EXPECT_GE(p.close.left, margin);
        EXPECT_GE(p.result.top, p.edit.bottom + margin);
        EXPECT_GE(p.close.top, p.result.bottom + margin);
        EXPECT_EQ(p.clientHeight, p.close.bottom + margin);
        EXPECT_LE(p.result.right, p.clientWidth - margin);
    }
}

}  // namespace
}  // namespace ombrix::test
