// Where the two windows' controls go: each control at its place in the
// layout (given in twips, 1,440 to the inch), grown where its text needs more
// room, and what lies below or beside it pushed along. The rules work on
// numbers only; the windows measure their texts and move their controls.
#pragma once

#include <cstddef>
#include <functional>

namespace ombrix::layout {

struct Size {
    int cx = 0, cy = 0;
};

// A place in pixels, in the window's client area.
struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    void Shift(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    bool operator==(const Box&) const = default;
};

// `window` moved as little as it takes to lie within `area`; a window larger
// than the area keeps its top left corner at the area's.
Box KeepInside(Box window, const Box& area);

// a * b / c rounded to the nearest, halves away from zero (as Windows' MulDiv).
int MulDiv(int a, int b, int c);
// Twips to pixels at a DPI.
int Twips(int twips, unsigned dpi);
// A place of the layout at a DPI. Its edges are converted, not its size, so
// that neighbours in the layout meet without a gap or an overlap.
Box BoxFromTwips(int left, int top, int width, int height, unsigned dpi);
// What a check box or a push button needs around its text at a DPI.
Size CheckBoxRoom(unsigned dpi);
Size ButtonRoom(unsigned dpi);

// --- the main window ---------------------------------------------------------

// Its controls, in tab order; the description label and the frame take no focus.
enum class MainControl { Patch, Import, Rmtab, About, Exit, Log };
inline constexpr std::size_t kMainControls = 6;

struct MainPlaces {
    Box controls[kMainControls];  // by MainControl
    Box frame, label;
    int clientWidth = 0, clientHeight = 0;
};

// The texts measured: the description wrapped at a width (its box's), and
// each check box's and button's caption on one line.
enum class MainText { Label, Patch, Import, Rmtab, About, Exit };
using MainMeasure = std::function<Size(MainText text, int wrapWidth)>;

MainPlaces MainLayout(unsigned dpi, const MainMeasure& measure);

// --- the About window --------------------------------------------------------

enum class AboutLabel { Title, Update, Author, Url, UrlContext, Mail, MailContext, Thanks, Ptt, Notice };
inline constexpr std::size_t kAboutLabels = 10;

struct AboutPlaces {
    Box labels[kAboutLabels];  // by AboutLabel
    Box icon, frame, ok;
    int clientWidth = 0, clientHeight = 0;
    int separatorTop = 0, separatorLeft = 0, separatorRight = 0;  // the etched line
};

// The texts measured: the notice wrapped at a width (its box's), the others
// on their lines (the thanks list as it is drawn), and the button's caption.
enum class AboutText { Title, Update, Author, Url, UrlContext, Mail, MailContext, Thanks, Ptt, Notice, Ok };
using AboutMeasure = std::function<Size(AboutText text, int wrapWidth)>;

AboutPlaces AboutLayout(unsigned dpi, const AboutMeasure& measure);
// The same within `widest` pixels of client width: the texts that come from
// the build's settings (title, author, web and mail addresses, contributors)
// are cut to the widest width that lets the window fit, shown with an
// ellipsis by the window. A window that fits as it is stays as it is.
AboutPlaces AboutLayout(unsigned dpi, const AboutMeasure& measure, int widest);

// --- the lookup window -------------------------------------------------------

// The edit box for characters, the read-only box of their lines and the
// close button, one below the other in tab order.
struct LookupPlaces {
    Box edit, result, close;
    int clientWidth = 0, clientHeight = 0;
};

// The texts measured on one line: a line of text in the boxes' font (its
// height sets the boxes'), and the button's caption.
enum class LookupText { Line, Close };
using LookupMeasure = std::function<Size(LookupText text)>;

// The result box holds this many lines before it scrolls.
inline constexpr int kLookupResultLines = 6;

LookupPlaces LookupLayout(unsigned dpi, const LookupMeasure& measure);

}  // namespace ombrix::layout
