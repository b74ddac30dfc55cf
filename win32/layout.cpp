#include "win32/layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <utility>

namespace ombrix::layout {

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    if (c < 0) a = -a, c = -c;
    const std::int64_t product = std::int64_t{a} * b;
    return static_cast<int>(product >= 0 ? (product + c / 2) / c : (product - c / 2) / c);
}

int Twips(int twips, unsigned dpi) { return MulDiv(twips, static_cast<int>(dpi), 1440); }

Box BoxFromTwips(int left, int top, int width, int height, unsigned dpi) {
    return {Twips(left, dpi), Twips(top, dpi), Twips(left + width, dpi), Twips(top + height, dpi)};
}

// The square and the gap before the text, and a little air after it.
Size CheckBoxRoom(unsigned dpi) {
    return {MulDiv(22, static_cast<int>(dpi), 96), MulDiv(2, static_cast<int>(dpi), 96)};
}
// The button's edges and the space a pressed button's text moves.
Size ButtonRoom(unsigned dpi) { return {MulDiv(14, static_cast<int>(dpi), 96), MulDiv(8, static_cast<int>(dpi), 96)}; }

namespace {

// --- the main window: places in twips, those inside the frame relative to it.

constexpr int kMainFrameLeft = 3000, kMainFrameTop = 120;
constexpr int kMainClientWidth = 5190, kMainClientHeight = 3375;

struct Place {
    int left, top, width, height;
    bool inFrame;
};

// By MainControl.
constexpr Place kMainPlaces[kMainControls] = {
    {240, 2040, 1455, 375, true},  // Patch
    {240, 1200, 1335, 255, true},  // Import
    {240, 1560, 1575, 255, true},  // Rmtab
    {240, 2520, 735, 375, true},   // About
    // 975 rather than 960, where About ends: the two buttons meet and do not overlap.
    {975, 2520, 735, 375, true},    // Exit
    {240, 240, 2655, 2895, false},  // Log
};

constexpr std::size_t Index(MainControl c) { return static_cast<std::size_t>(c); }

struct Sheet {
    unsigned dpi;
    MainPlaces& places;

    int Px(int twips) const { return Twips(twips, dpi); }
    Box FromTwips(int left, int top, int width, int height, bool inFrame) const {
        if (inFrame) left += kMainFrameLeft, top += kMainFrameTop;
        return BoxFromTwips(left, top, width, height, dpi);
    }
    // The space the frame's border leaves inside it.
    int FrameInnerRight() const { return places.frame.right - Px(90); }

    // Grows a control inside the frame down by `grow`; what lies below it in
    // the frame moves down with it, and the frame, the log and the window grow.
    void GrowDown(Box& box, int grow) {
        if (grow <= 0) return;
        const int below = box.bottom;
        box.bottom += grow;
        for (std::size_t k = 0; k < kMainControls; ++k) {
            Box& other = places.controls[k];
            if (&other != &box && kMainPlaces[k].inFrame && other.top >= below) other.top += grow, other.bottom += grow;
        }
        Box& label = places.label;
        if (&label != &box && label.top >= below) label.top += grow, label.bottom += grow;
        places.frame.bottom += grow;
        places.controls[Index(MainControl::Log)].bottom += grow;
        places.clientHeight += grow;
    }
    // Widens a control inside the frame to `width`; controls to its right in
    // its row move with it, and the frame and the window widen when the row no
    // longer fits.
    void GrowRight(Box& box, int width) {
        const int grow = width - box.Width();
        if (grow <= 0) return;
        const int right = box.right;
        box.right += grow;
        for (Box& other : places.controls) {
            if (&other != &box && other.left >= right && other.top < box.bottom && other.bottom > box.top) {
                other.left += grow, other.right += grow;
            }
        }
        int widest = 0;
        for (std::size_t k = 0; k < kMainControls; ++k) {
            if (kMainPlaces[k].inFrame) widest = std::max(widest, places.controls[k].right);
        }
        widest = std::max(widest, places.label.right);
        const int over = widest - FrameInnerRight();
        if (over > 0) places.frame.right += over, places.clientWidth += over;
    }
};

// --- the About window: places in twips, the frame's contents relative to it.

constexpr int kAboutClientWidth = 4935, kAboutClientHeight = 3915;
constexpr int kAboutFrameLeft = 2760, kAboutFrameTop = 840;

// By AboutLabel.
constexpr Place kAboutPlaces[kAboutLabels] = {
    {1080, 360, 2925, 480, false},  // Title
    {360, 1080, 1845, 345, false},  // Update
    {360, 1560, 1845, 345, false},  // Author
    {360, 2040, 2205, 345, false},  // Url
    {975, 2040, 1395, 180, false},  // UrlContext
    {360, 2520, 2445, 345, false},  // Mail
    {975, 2520, 1545, 180, false},  // MailContext
    {240, 240, 1455, 1695, true},   // Thanks
    {1080, 1800, 735, 255, true},   // Ptt
    {480, 3360, 2775, 495, false},  // Notice
};

}  // namespace

MainPlaces MainLayout(unsigned dpi, const MainMeasure& measure) {
    MainPlaces places;
    places.clientWidth = Twips(kMainClientWidth, dpi);
    places.clientHeight = Twips(kMainClientHeight, dpi);
    Sheet sheet{dpi, places};
    for (std::size_t k = 0; k < kMainControls; ++k) {
        const Place& p = kMainPlaces[k];
        places.controls[k] = sheet.FromTwips(p.left, p.top, p.width, p.height, p.inFrame);
    }
    places.frame = sheet.FromTwips(0, 0, 1935, 3015, true);
    places.label = sheet.FromTwips(240, 240, 1455, 855, true);

    // The description wraps within its width and grows down.
    sheet.GrowDown(places.label, measure(MainText::Label, places.label.Width()).cy - places.label.Height());
    const struct {
        MainControl control;
        MainText text;
        bool checkBox;
    } grown[] = {{MainControl::Import, MainText::Import, true},
                 {MainControl::Rmtab, MainText::Rmtab, true},
                 {MainControl::Patch, MainText::Patch, false},
                 {MainControl::About, MainText::About, false},
                 {MainControl::Exit, MainText::Exit, false}};
    for (const auto& g : grown) {
        Box& box = places.controls[Index(g.control)];
        const Size text = measure(g.text, 0);
        const Size room = g.checkBox ? CheckBoxRoom(dpi) : ButtonRoom(dpi);
        sheet.GrowDown(box, std::max<int>(text.cy + room.cy, g.checkBox ? sheet.Px(195) : 0) - box.Height());
        sheet.GrowRight(box, text.cx + room.cx);
    }
    return places;
}

namespace {

// The About window as it is being laid out: its places in pixels at a DPI,
// each step growing what its texts need and pushing along what lies beyond.
struct AboutSheet {
    unsigned dpi;
    const AboutMeasure& measure;
    AboutPlaces& out;
    Box frame, ok;
    int clientWidth, clientHeight, separatorTop, gap;

    int Px(int twips) const { return Twips(twips, dpi); }
    Box& At(AboutLabel label) { return out.labels[static_cast<std::size_t>(label)]; }
    static void FitHeight(Box& b, const Size& need) { b.bottom = std::max<int>(b.bottom, b.top + need.cy); }

    // The rows left of the frame: a prefix as wide as its text, its link
    // after it, each as wide as its text; the frame moves right of them.
    void PlaceRows() {
        const struct {
            AboutLabel prefix;
            AboutText prefixText;
            bool linked;
            AboutLabel link;
            AboutText linkText;
        } rows[] = {{AboutLabel::Update, AboutText::Update, false, AboutLabel::Update, AboutText::Update},
                    {AboutLabel::Author, AboutText::Author, false, AboutLabel::Author, AboutText::Author},
                    {AboutLabel::Url, AboutText::Url, true, AboutLabel::UrlContext, AboutText::UrlContext},
                    {AboutLabel::Mail, AboutText::Mail, true, AboutLabel::MailContext, AboutText::MailContext}};
        int rowsRight = 0;
        for (const auto& row : rows) {
            Box& prefix = At(row.prefix);
            const Size prefixText = measure(row.prefixText, 0);
            FitHeight(prefix, prefixText);
            if (row.linked) {
                prefix.right = prefix.left + prefixText.cx + 1;
                Box& link = At(row.link);
                const Size linkText = measure(row.linkText, 0);
                link.left = std::max<int>(link.left, prefix.right);
                link.right = link.left + linkText.cx + 2;
                FitHeight(link, linkText);
                rowsRight = std::max<int>(rowsRight, link.right);
            } else {
                prefix.right = std::max<int>(prefix.right, prefix.left + prefixText.cx + 1);
            }
            rowsRight = std::max<int>(rowsRight, prefix.right);
        }
        if (const int over = rowsRight + gap - frame.left; over > 0) {
            frame.Shift(over, 0);
            At(AboutLabel::Thanks).Shift(over, 0);
            At(AboutLabel::Ptt).Shift(over, 0);
            clientWidth += over;
        }
    }

    // The title above, on one line; a title taller than its place pushes
    // everything below it down: the rows, the frame and what lies below it.
    void PlaceTitle() {
        Box& title = At(AboutLabel::Title);
        const Size titleText = measure(AboutText::Title, 0);
        title.right = std::max<int>(title.right, title.left + titleText.cx + 2);
        FitHeight(title, titleText);
        clientWidth = std::max<int>(clientWidth, title.right + gap);
        if (const int push = title.bottom - frame.top; push > 0) {
            for (std::size_t k = 0; k < kAboutLabels; ++k) {
                if (k != static_cast<std::size_t>(AboutLabel::Title)) out.labels[k].Shift(0, push);
            }
            frame.Shift(0, push);
            ok.Shift(0, push);
            separatorTop += push;
            clientHeight += push;
        }
    }

    // Inside the frame: the thanks list as large as its lines, and the PTT
    // label beside its foot, moved right of the list if they would meet; the
    // frame grows round them, and what lies below it moves down.
    void PlaceFrameContent() {
        Box& thanks = At(AboutLabel::Thanks);
        const Size thanksText = measure(AboutText::Thanks, 0);
        thanks.right = thanks.left + thanksText.cx;
        thanks.bottom =
            std::max<int>(thanks.top + thanksText.cy, std::min<int>(thanks.bottom, At(AboutLabel::Ptt).top));
        Box& ptt = At(AboutLabel::Ptt);
        const Size pttText = measure(AboutText::Ptt, 0);
        ptt.right = std::max<int>(ptt.right, ptt.left + pttText.cx + 1);
        FitHeight(ptt, pttText);
        if (thanks.bottom > ptt.top && thanks.right > ptt.left) ptt.Shift(thanks.right + gap - ptt.left, 0);
        const int frameMargin = Px(90);
        if (const int over = std::max<int>(thanks.right, ptt.right) + frameMargin - frame.right; over > 0) {
            frame.right += over;
            clientWidth = std::max<int>(clientWidth, frame.right + Px(120));
        }
        if (const int over = std::max<int>(thanks.bottom, ptt.bottom) + frameMargin - frame.bottom; over > 0) {
            frame.bottom += over;
            if (const int push = frame.bottom + gap - separatorTop; push > 0) {
                separatorTop += push;
                At(AboutLabel::Notice).Shift(0, push);
                ok.Shift(0, push);
                clientHeight += push;
            }
        }
    }

    // The notice wraps within its width and grows down; the button fits its caption.
    void PlaceFoot() {
        Box& notice = At(AboutLabel::Notice);
        FitHeight(notice, measure(AboutText::Notice, notice.Width()));
        const Size okText = measure(AboutText::Ok, 0);
        const Size room = ButtonRoom(dpi);
        ok.right = std::max<int>(ok.right, ok.left + okText.cx + room.cx);
        ok.bottom = std::max<int>(ok.bottom, ok.top + okText.cy + room.cy);
        clientWidth = std::max<int>(clientWidth, ok.right + Px(120));
        clientHeight = std::max<int>(clientHeight, std::max<int>(notice.bottom, ok.bottom) + Px(60));
    }
};

}  // namespace

AboutPlaces AboutLayout(unsigned dpi, const AboutMeasure& measure) {
    AboutPlaces out;
    const auto fromTwips = [&](int left, int top, int width, int height, bool inFrame) {
        if (inFrame) left += kAboutFrameLeft, top += kAboutFrameTop;
        return BoxFromTwips(left, top, width, height, dpi);
    };
    for (std::size_t k = 0; k < kAboutLabels; ++k) {
        const Place& p = kAboutPlaces[k];
        out.labels[k] = fromTwips(p.left, p.top, p.width, p.height, p.inFrame);
    }
    out.icon = fromTwips(240, 240, 735, 615, false);
    AboutSheet sheet{dpi,
                     measure,
                     out,
                     fromTwips(0, 0, 1815, 2055, true),
                     fromTwips(3600, 3360, 1020, 345, false),
                     Twips(kAboutClientWidth, dpi),
                     Twips(kAboutClientHeight, dpi),
                     Twips(3120, dpi),
                     Twips(60, dpi)};
    sheet.PlaceRows();
    sheet.PlaceTitle();
    sheet.PlaceFrameContent();
    sheet.PlaceFoot();
    out.frame = sheet.frame;
    out.ok = sheet.ok;
    out.clientWidth = sheet.clientWidth;
    out.clientHeight = sheet.clientHeight;
    out.separatorTop = sheet.separatorTop;
    out.separatorLeft = Twips(360, dpi);
    out.separatorRight = sheet.clientWidth - Twips(kAboutClientWidth - 4560, dpi);
    return out;
}

Box KeepInside(Box window, const Box& area) {
    const int dx = std::max(area.left - window.left, std::min(0, area.right - window.right));
    const int dy = std::max(area.top - window.top, std::min(0, area.bottom - window.bottom));
    window.Shift(dx, dy);
    return window;
}

AboutPlaces AboutLayout(unsigned dpi, const AboutMeasure& measure, int widest) {
    // Each text measured once; the cut applies to what the settings make long.
    std::map<std::pair<AboutText, int>, Size> known;
    const auto measured = [&](AboutText text, int wrap) {
        const auto key = std::make_pair(text, wrap);
        const auto at = known.find(key);
        return at != known.end() ? at->second : known.emplace(key, measure(text, wrap)).first->second;
    };
    const auto cutAt = [&](int cut) {
        return AboutLayout(dpi, [&](AboutText text, int wrap) {
            Size size = measured(text, wrap);
            const bool set = text == AboutText::Title || text == AboutText::Author || text == AboutText::UrlContext ||
                             text == AboutText::MailContext || text == AboutText::Thanks;
            if (set) size.cx = std::min<int>(size.cx, cut);
            return size;
        });
    };
    AboutPlaces whole = AboutLayout(dpi, measured);
    if (widest <= 0 || whole.clientWidth <= widest) return whole;
    // The widest cut that fits, found by halving: the window's width rises
    // with the cut.
    int fits = 1, over = whole.clientWidth;
    while (over - fits > 1) {
        const int middle = fits + (over - fits) / 2;
        (cutAt(middle).clientWidth <= widest ? fits : over) = middle;
    }
    return cutAt(fits);
}

LookupPlaces LookupLayout(unsigned dpi, const LookupMeasure& measure) {
    const auto px = [dpi](int twips) { return Twips(twips, dpi); };
    // Twips: a margin round the window and between the rows, and the boxes' width.
    const int margin = px(120), width = px(5160);
    // A box's edge and the air inside it, above and below its text.
    const int boxRoom = MulDiv(8, static_cast<int>(dpi), 96);
    const Size line = measure(LookupText::Line);
    LookupPlaces places;
    places.edit = {margin, margin, margin + width, margin + std::max(px(345), line.cy + boxRoom)};
    const int resultTop = places.edit.bottom + margin;
    places.result = {margin, resultTop, margin + width,
                     resultTop + std::max(px(1800), kLookupResultLines * line.cy + boxRoom)};
    const Size caption = measure(LookupText::Close), room = ButtonRoom(dpi);
    const int buttonWidth = std::max(px(1215), caption.cx + room.cx);
    const int buttonHeight = std::max(px(375), caption.cy + room.cy);
    const int buttonTop = places.result.bottom + margin;
    places.clientWidth = std::max(margin + width, buttonWidth + margin) + margin;
    places.close = {places.clientWidth - margin - buttonWidth, buttonTop, places.clientWidth - margin,
                    buttonTop + buttonHeight};
    places.clientHeight = places.close.bottom + margin;
    return places;
}

}  // namespace ombrix::layout
