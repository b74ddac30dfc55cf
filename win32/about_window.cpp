// Frm_About: the tool's name, version, date, author, web and mail links, the
// contributors and the notice, shown modally over the main window.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/about_texts.h"
#include "app/texts.h"
#include "win32/control_ids.h"
#include "win32/layout.h"
#include "win32/wide.h"
#include "win32/window_services.h"

namespace ombrix::win32 {
namespace {

const wchar_t kAboutClass[] = L"OmbrixAbout";
// The labels, as layout::AboutLabel numbers them.
struct Label {
    int id;
    DWORD style;
};

const Label kLabels[] = {
    // The texts the build's settings give end in an ellipsis where the
    // window, kept within the screen, cuts them.
    {ids::lbl_Title, SS_LEFT | SS_ENDELLIPSIS},
    {ids::lbl_Update, SS_LEFT},
    {ids::lbl_Author, SS_LEFT | SS_ENDELLIPSIS},
    {ids::lbl_Url, SS_LEFT},
    {ids::lbl_UrlContext, SS_LEFT | SS_NOTIFY | SS_ENDELLIPSIS},
    {ids::lbl_Mail, SS_LEFT},
    {ids::lbl_MailContext, SS_LEFT | SS_NOTIFY | SS_ENDELLIPSIS},
    {ids::lbl_THX, SS_OWNERDRAW},
    {ids::lbl_Ptt, SS_LEFT},
    {ids::AboutLabel1, SS_LEFT},
};
static_assert(std::size(kLabels) == layout::kAboutLabels, "one row a label of the layout");

// Fonts and images that the window owns while it is shown.
struct AboutState {
    HCURSOR urlPointer = nullptr, mailPointer = nullptr;          // shared: the system frees them
    OwnedGdi<HFONT> fonts[5];                                     // title, size 10, size 11, size 7, default
    OwnedIcon icon;                                               // sized for the window's DPI
    int separatorTop = 0, separatorLeft = 0, separatorRight = 0;  // pixels
};
AboutState gState;

HWND Item(HWND window, int id) { return GetDlgItem(window, id); }

void FreeResources() {
    for (auto& font : gState.fonts) font.reset();
    gState.icon.reset();
}

void SetFont(HWND window, int id, HFONT font) {
    SendMessageW(Item(window, id), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto menu = [](int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); };
    const DWORD child = WS_CHILD | WS_VISIBLE;
    CreateWindowExW(0, L"STATIC", nullptr, child | SS_ICON | SS_REALSIZEIMAGE, 0, 0, 0, 0, window, menu(ids::img_Icon),
                    instance, nullptr);
    for (const Label& l : kLabels) {
        CreateWindowExW(0, L"STATIC", L"", child | l.style, 0, 0, 0, 0, window, menu(l.id), instance, nullptr);
    }
    SetWindowTextW(Item(window, ids::lbl_Ptt), W(U(about::kPttLabel)));
    // The group box comes after the labels it holds, so that it lies below them.
    CreateWindowExW(0, L"BUTTON", L"", child | BS_GROUPBOX, 0, 0, 0, 0, window, menu(ids::AboutFrame1), instance,
                    nullptr);
    CreateWindowExW(0, L"BUTTON", W(U(about::kCloseCaption)), child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0, 0, window,
                    menu(IDOK), instance, nullptr);
}

// The distance between two lines of the thanks list in the font selected
// into `dc`: the font's whole cell (ascent and descent), so that no line's
// descenders (g, j, p, q, y; the heading's lowest strokes) are cut by the
// next line or the label's bottom. The label and the frame grow to hold it.
int ThanksLineStep(HDC dc, HFONT font) {
    LOGFONTW logical{};
    GetObjectW(font, sizeof logical, &logical);
    TEXTMETRICW metrics{};
    const int cell = GetTextMetricsW(dc, &metrics) ? static_cast<int>(metrics.tmHeight) : 0;
    return std::max<int>({cell, std::abs(logical.lfHeight) + 1, 1});
}

// The thanks list's extent as DrawThanks draws it: one line a text line.
SIZE ThanksExtent(HWND label) {
    const auto labelFont = reinterpret_cast<HFONT>(SendMessageW(label, WM_GETFONT, 0, 0));
    const std::wstring text = WindowText(label);
    const ScopedGetDC dc(label);
    const ScopedSelectObject font(dc, labelFont);
    const int step = ThanksLineStep(dc, labelFont);
    int lines = 0, widest = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == L'\r') --stop;
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(stop - start), &size);
        widest = std::max<int>(widest, size.cx);
        ++lines;
        start = end + 1;
    }
    // The last line's glyphs reach below its step by the font's descent at most.
    return {widest + 1, lines * step + step / 2};
}

// Places the controls at the window's DPI: each at its place in the layout,
// grown where its text needs more room with the font in use. The link labels
// end before Frame1; when a row needs more room the frame moves right and the
// window widens, and when the frame's content needs more room the frame and
// what lies below it move down.
// `dpi` 0: the window's own.
void Layout(HWND window, UINT dpi = 0) {
    if (dpi == 0) dpi = DpiOf(window);

    // The new fonts and icon first; the old ones go once no control uses them.
    OwnedGdi<HFONT> fonts[5] = {OwnedGdi<HFONT>(MessageFont(dpi, 18, true)), OwnedGdi<HFONT>(MessageFont(dpi, 10)),
                                OwnedGdi<HFONT>(MessageFont(dpi, 11)), OwnedGdi<HFONT>(MessageFont(dpi, 7)),
                                OwnedGdi<HFONT>(MessageFont(dpi))};
    SetFont(window, ids::lbl_Title, fonts[0].get());
    for (const int id :
         {ids::lbl_Author, ids::lbl_Update, ids::lbl_Url, ids::lbl_UrlContext, ids::lbl_Mail, ids::lbl_MailContext}) {
        SetFont(window, id, fonts[1].get());
    }
    SetFont(window, ids::lbl_THX, fonts[2].get());
    SetFont(window, ids::lbl_Ptt, fonts[3].get());
    for (const int id : {ids::AboutLabel1, IDOK, ids::AboutFrame1}) SetFont(window, id, fonts[4].get());
    for (std::size_t k = 0; k < std::size(fonts); ++k) gState.fonts[k] = std::move(fonts[k]);
    const int iconSize = MulDiv(32, static_cast<int>(dpi), 96);
    OwnedIcon image(static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ids::kIconResource),
                                                  IMAGE_ICON, iconSize, iconSize, LR_DEFAULTCOLOR)));
    SendMessageW(Item(window, ids::img_Icon), STM_SETICON, reinterpret_cast<WPARAM>(image.get()), 0);
    gState.icon = std::move(image);

    // The work area of the monitor the main window is on, less the frame:
    // the widest the client may be.
    HWND owner = GetWindow(window, GW_OWNER);
    const RECT work = WorkAreaOf(owner ? owner : window);
    RECT outer{}, inner{};
    GetWindowRect(window, &outer);
    GetClientRect(window, &inner);
    const int frame = (outer.right - outer.left) - (inner.right - inner.left);
    const int widest = work.right - work.left - frame;
    const layout::AboutPlaces places = layout::AboutLayout(
        dpi,
        [window](layout::AboutText text, int wrap) {
            using layout::AboutText;
            SIZE extent{};
            if (text == AboutText::Thanks) {
                extent = ThanksExtent(Item(window, ids::lbl_THX));
            } else {
                // A label's text has the label's number (layout.h lists them alike).
                static_assert(static_cast<int>(AboutText::Notice) == static_cast<int>(layout::AboutLabel::Notice));
                const int id = text == AboutText::Ok ? IDOK : kLabels[static_cast<std::size_t>(text)].id;
                extent = TextExtent(Item(window, id), wrap);
            }
            return layout::Size{extent.cx, extent.cy};
        },
        widest);
    gState.separatorTop = places.separatorTop;
    gState.separatorLeft = places.separatorLeft;
    gState.separatorRight = places.separatorRight;
    SetClientSize(window, places.clientWidth, places.clientHeight);
    const auto move = [&](int id, const Box& b) { MoveTo(Item(window, id), b); };
    move(ids::img_Icon, places.icon);
    for (std::size_t k = 0; k < std::size(kLabels); ++k) move(kLabels[k].id, places.labels[k]);
    move(ids::AboutFrame1, places.frame);
    move(IDOK, places.ok);
    InvalidateRect(window, nullptr, TRUE);
}

// What the window does each time it loads, in this order.
void LoadHandler(HWND window) {
    SetWindowTextW(window, W(about::Caption()));
    SetWindowTextW(Item(window, ids::lbl_Title), W(about::Title()));
    SetWindowTextW(Item(window, ids::lbl_Update), W(U(about::kUpdatePrefix) + U(about::kDate)));
    SetWindowTextW(Item(window, ids::lbl_Author), W(U(about::kAuthorPrefix) + about::AuthorName()));
    SetWindowTextW(Item(window, ids::lbl_Url), W(U(about::kUrlPrefix)));
    SetWindowTextW(Item(window, ids::lbl_UrlContext), W(about::WebAddress()));
    SetWindowTextW(Item(window, ids::lbl_Mail), W(U(about::kMailPrefix)));
    SetWindowTextW(Item(window, ids::lbl_MailContext), W(about::MailAddress()));
    gState.urlPointer = LoadResourceCursor(ids::kHandCursor);
    gState.mailPointer = LoadResourceCursor(ids::kHandCursor);
    SetWindowTextW(Item(window, ids::lbl_THX), W(about::ThanksList()));
    SetWindowTextW(Item(window, ids::AboutLabel1), W(U(about::kNotice)));
    Layout(window);
}

// The thanks list, one line a text line, spaced by ThanksLineStep.
void DrawThanks(const DRAWITEMSTRUCT& item) {
    const std::wstring whole = WindowText(item.hwndItem);
    const wchar_t* text = whole.c_str();
    const int n = static_cast<int>(whole.size());
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    const ScopedSelectObject selected(dc, font);
    const int step = ThanksLineStep(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int y = item.rcItem.top, start = 0;
    for (int i = 0; i <= n; ++i) {
        if (i < n && text[i] != L'\n') continue;
        int end = i;
        if (end > start && text[end - 1] == L'\r') --end;
        // A line longer than the list's place ends in an ellipsis.
        RECT line{item.rcItem.left, y, item.rcItem.right, y + step};
        DrawTextW(dc, text + start, end - start, &line,
                  DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT | DT_TOP);
        y += step;
        start = i + 1;
    }
}

// The etched separator: grey above, white 14 twips lower.
void PaintSeparator(HWND window) {
    const ScopedPaint dc(window);
    const UINT dpi = DpiOf(window);
    const struct {
        int y;
        COLORREF colour;
    } lines[] = {{gState.separatorTop, RGB(128, 128, 128)}, {gState.separatorTop + Twips(14, dpi), RGB(255, 255, 255)}};
    for (const auto& line : lines) {
        const OwnedGdi<HPEN> pen(CreatePen(PS_SOLID, 1, line.colour));
        const ScopedSelectObject selected(dc, pen.get());
        MoveToEx(dc, gState.separatorLeft, line.y, nullptr);
        LineTo(dc, gState.separatorRight, line.y);
    }
}

LRESULT CALLBACK AboutProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            CreateControls(window);
            LoadHandler(window);
            return 0;
        case WM_PAINT:
            PaintSeparator(window);
            return 0;
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID == static_cast<UINT>(ids::lbl_THX)) {
                DrawThanks(*item);
                return TRUE;
            }
            break;
        }
        case WM_SETCURSOR: {
            const int id = GetDlgCtrlID(reinterpret_cast<HWND>(wParam));
            if (id == ids::lbl_UrlContext || id == ids::lbl_MailContext) {
                SetCursor(id == ids::lbl_UrlContext ? gState.urlPointer : gState.mailPointer);
                return TRUE;
            }
            break;
        }
        case WM_CTLCOLORSTATIC: {
            HDC dc = reinterpret_cast<HDC>(wParam);
            SetBkMode(dc, TRANSPARENT);
            if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) == ids::lbl_Title) SetTextColor(dc, RGB(0, 0, 0));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                case IDCANCEL:
                    CloseModal(window);
                    return 0;
                case ids::lbl_UrlContext:
                    if (HIWORD(wParam) == STN_CLICKED) ShellOpen(about::WebAddress());
                    return 0;
                case ids::lbl_MailContext:
                    if (HIWORD(wParam) == STN_CLICKED) ShellOpen(about::MailTarget());
                    return 0;
            }
            break;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // The new DPI comes with the message; the window may not report it yet.
            Layout(window, HIWORD(wParam));
            return 0;
        }
        case WM_CLOSE:
            CloseModal(window);
            return 0;
        case WM_DESTROY:
            FreeResources();
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ShowAbout(HWND owner) {
    if (HWND window = CreateModalWindow(kAboutClass, AboutProc, owner)) RunModalOver(window, owner);
}

}  // namespace ombrix::win32
