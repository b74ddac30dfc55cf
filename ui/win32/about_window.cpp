// Frm_About: the tool's name, version, date, author, web and mail links, the
// contributors and the notice, shown modally over the main window.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "ui/about_texts.h"
#include "ui/texts.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/window_services.h"

namespace ombrix::win32 {
namespace {

// Shows a modal box of static controls whose places are given in twips. ShowAbout registers the
// window class, creates the window and hands it to RunModal; WM_CREATE arrives during that
// creation, and there CreateControls must run before LoadHandler, which fills in texts, fonts and
// cursors by control ID. From then on AboutProc paints the separator and the thanks list, picks
// the link cursors and turns clicks into ShellOpen or CloseModal. The fonts and cursors sit in the
// one gState, so the code serves one such window at a time.
const wchar_t kAboutClass[] = L"OmbrixAbout";
// Twips, 1440 to the inch: at 96 DPI a pixel is 15 twips, so the client area is 329 by 261 pixels.
constexpr int kClientWidth = 4935, kClientHeight = 3915;
constexpr int kFrameLeft = 2760, kFrameTop = 840;

// Reinterprets the string's own buffer without copying, which works because wchar_t has 16 bits on
// Windows. The pointer dies with the string: a temporary may be passed straight into a call, but
// the result must not be kept.
const wchar_t* W(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }
std::u16string U(std::u16string_view text) { return std::u16string(text); }

// Places are in twips, counted from the group box's corner where inFrame is set and from the
// client area otherwise. The style is added to WS_CHILD and WS_VISIBLE.
struct Label {
    int id;
    int left, top, width, height;
    bool inFrame;
    DWORD style;
};

// SS_NOTIFY on the two link labels makes them report clicks and take part in hit testing; without
// it neither STN_CLICKED nor their own cursor would work. SS_OWNERDRAW sends lbl_THX to
// DrawThanks.
const Label kLabels[] = {
    {ids::lbl_Title, 1080, 360, 2925, 480, false, SS_LEFT},
    {ids::lbl_Update, 360, 1080, 1845, 345, false, SS_LEFT},
    {ids::lbl_Author, 360, 1560, 1845, 345, false, SS_LEFT},
    {ids::lbl_Url, 360, 2040, 2205, 345, false, SS_LEFT},
    {ids::lbl_UrlContext, 975, 2040, 1395, 180, false, SS_LEFT | SS_NOTIFY},
    {ids::lbl_Mail, 360, 2520, 2445, 345, false, SS_LEFT},
    {ids::lbl_MailContext, 975, 2520, 1545, 180, false, SS_LEFT | SS_NOTIFY},
    {ids::lbl_THX, 240, 240, 1455, 1695, true, SS_OWNERDRAW},
    {ids::lbl_Ptt, 1080, 1800, 735, 255, true, SS_LEFT},
    {ids::AboutLabel1, 480, 3360, 2775, 495, false, SS_LEFT},
};

struct AboutState {
    HCURSOR urlPointer = nullptr, mailPointer = nullptr;
    HFONT fonts[5] = {};  // title, size 10, size 11, size 7, default
};
AboutState gState;

HWND Item(HWND window, int id) { return GetDlgItem(window, id); }

// Framed controls are still children of the window, not of the group box, so the frame's corner
// has to be added: lbl_THX at 240, 240 lands at 3000, 1080 twips.
void Place(HWND control, int left, int top, int width, int height, bool inFrame, UINT dpi) {
    if (inFrame) left += kFrameLeft, top += kFrameTop;
    MoveWindow(control, Twips(left, dpi), Twips(top, dpi), Twips(width, dpi), Twips(height, dpi), TRUE);
}

// A link label takes the width of its text in its font.
void FitToText(HWND label) {
    wchar_t text[512];
    const int n = GetWindowTextW(label, text, static_cast<int>(std::size(text)));
    HDC dc = GetDC(label);
    // A fresh DC holds the system font, so the label's own font must be selected for the
    // measurement to fit. Text and font must therefore both be set before this runs.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text, n, &size);
    SelectObject(dc, old);
    ReleaseDC(label, dc);
    RECT rect;
    GetWindowRect(label, &rect);
    // GetWindowRect answers in screen coordinates while MoveWindow takes the parent's client
    // coordinates; the rectangle is mapped as two points.
    MapWindowPoints(nullptr, GetParent(label), reinterpret_cast<POINT*>(&rect), 2);
    MoveWindow(label, rect.left, rect.top, size.cx + 2, size.cy, TRUE);
}

// The control does not copy the font, so the handle must stay valid as long as the control may
// draw with it.
void SetFont(HWND window, int id, HFONT font) {
    SendMessageW(Item(window, id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const UINT dpi = DpiOf(window);
    // For a child window the menu parameter carries the control ID; going through INT_PTR widens
    // it to pointer size first.
    const auto menu = [](int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); };
    const DWORD child = WS_CHILD | WS_VISIBLE;

    // Works out the outer size that leaves the wanted client area. The adjusted left and top turn
    // negative, hence the subtractions below. This replaces the size passed to CreateWindowExW.
    RECT frame{0, 0, Twips(kClientWidth, dpi), Twips(kClientHeight, dpi)};
    AdjustWindowRectEx(&frame, GetWindowLongW(window, GWL_STYLE), FALSE, GetWindowLongW(window, GWL_EXSTYLE));
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);

    HWND icon = CreateWindowExW(0, L"STATIC", nullptr, child | SS_ICON | SS_REALSIZEIMAGE, 0, 0, 0, 0, window,
                                menu(ids::img_Icon), instance, nullptr);
    Place(icon, 240, 240, 735, 615, false, dpi);
    for (const Label& l : kLabels) {
        HWND label =
            CreateWindowExW(0, L"STATIC", L"", child | l.style, 0, 0, 0, 0, window, menu(l.id), instance, nullptr);
        Place(label, l.left, l.top, l.width, l.height, l.inFrame, dpi);
    }
    SetWindowTextW(Item(window, ids::lbl_Ptt), W(U(about::kPttLabel)));
    // The group box comes after the labels it holds, so that it lies below them.
    HWND group = CreateWindowExW(0, L"BUTTON", L"", child | BS_GROUPBOX, 0, 0, 0, 0, window, menu(ids::AboutFrame1),
                                 instance, nullptr);
    Place(group, 0, 0, 1815, 2055, true, dpi);
    HWND ok = CreateWindowExW(0, L"BUTTON", W(U(about::kCloseCaption)), child | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 0,
                              0, window, menu(IDOK), instance, nullptr);
    Place(ok, 3600, 3360, 1020, 345, false, dpi);

    // Fonts left from an earlier showing are deleted before new ones are made for the current DPI;
    // on the first showing all the handles are null.
    for (HFONT& f : gState.fonts) {
        if (f) DeleteObject(f);
        f = nullptr;
    }
    gState.fonts[0] = MessageFont(dpi, 18, true);
    gState.fonts[1] = MessageFont(dpi, 10);
    gState.fonts[2] = MessageFont(dpi, 11);
    gState.fonts[3] = MessageFont(dpi, 7);
    gState.fonts[4] = MessageFont(dpi);
    // These three get the default font here because LoadHandler sets fonts only for the other
    // labels.
    SetFont(window, ids::AboutLabel1, gState.fonts[4]);
    SetFont(window, IDOK, gState.fonts[4]);
    SetFont(window, ids::AboutFrame1, gState.fonts[4]);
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
    SetFont(window, ids::lbl_Title, gState.fonts[0]);
    for (const int id :
         {ids::lbl_Author, ids::lbl_Update, ids::lbl_Url, ids::lbl_UrlContext, ids::lbl_Mail, ids::lbl_MailContext}) {
        SetFont(window, id, gState.fonts[1]);
    }
    SendMessageW(Item(window, ids::img_Icon), STM_SETICON, reinterpret_cast<WPARAM>(ProgramIcon(32)), 0);
    SetFont(window, ids::lbl_THX, gState.fonts[2]);
    SetFont(window, ids::lbl_Ptt, gState.fonts[3]);
    // Has to follow the texts and fonts set above, since both decide the width. Afterwards the
    // clickable area ends about where the text does.
    FitToText(Item(window, ids::lbl_UrlContext));
    FitToText(Item(window, ids::lbl_MailContext));
}

// The thanks list, one line a text line. Lines are spaced by the font's em
// height rather than its full line height, so that the seven lines fit the
// label's height with CJK fonts, whose line gap is large, as they do with the
// fonts the layout was drawn for.
void DrawThanks(const DRAWITEMSTRUCT& item) {
    wchar_t text[512];
    const int n = GetWindowTextW(item.hwndItem, text, static_cast<int>(std::size(text)));
    HDC dc = item.hDC;
    FillRect(dc, &item.rcItem, GetSysColorBrush(COLOR_BTNFACE));
    const auto font = reinterpret_cast<HFONT>(SendMessageW(item.hwndItem, WM_GETFONT, 0, 0));
    HGDIOBJ old = SelectObject(dc, font);
    LOGFONTW logical{};
    GetObjectW(font, sizeof logical, &logical);
    // lfHeight is negative when it states the em height, so its sign is dropped: -15 gives a step
    // of 16 pixels. The lower bound keeps lines moving down even for a height of 0.
    const int step = std::max<int>(std::abs(logical.lfHeight), 1) + 1;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    int y = item.rcItem.top, start = 0;
    // Runs one past the last character so that a final line without a line break is drawn too. For
    // "A\r\nB", i = 2 draws "A" with the \r trimmed and sets start to 3, then i = 4 draws "B".
    for (int i = 0; i <= n; ++i) {
        if (i < n && text[i] != L'\n') continue;
        int end = i;
        if (end > start && text[end - 1] == L'\r') --end;
        TextOutW(dc, item.rcItem.left, y, text + start, end - start);
        y += step;
        start = i + 1;
    }
    SelectObject(dc, old);
}

// The etched separator: grey above, white 14 twips lower.
void PaintSeparator(HWND window) {
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted; without it Windows would keep sending WM_PAINT.
    HDC dc = BeginPaint(window, &paint);
    const UINT dpi = DpiOf(window);
    const struct {
        int y;
        COLORREF colour;
    } lines[] = {{3120, RGB(128, 128, 128)}, {3134, RGB(255, 255, 255)}};
    for (const auto& line : lines) {
        HPEN pen = CreatePen(PS_SOLID, 1, line.colour);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, Twips(360, dpi), Twips(line.y, dpi), nullptr);
        LineTo(dc, Twips(4560, dpi), Twips(line.y, dpi));
        // The pen must be out of the DC before it can be deleted.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    EndPaint(window, &paint);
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
            // wParam is the window under the pointer, here a child that passed the message up.
            // Returning TRUE ends the handling, so the class arrow does not replace the link
            // cursor.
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
            // A system colour brush, the same as the window's background, so labels blend in; it
            // must not be deleted.
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                // No control here has this ID; it is what dialog keyboard handling sends for Esc.
                case IDCANCEL:
                    CloseModal(window);
                    return 0;
                case ids::lbl_UrlContext:
                    // SS_NOTIFY labels also report double clicks and enabling through WM_COMMAND,
                    // so the code is checked to open the link for clicks only.
                    if (HIWORD(wParam) == STN_CLICKED) ShellOpen(about::WebAddress());
                    return 0;
                case ids::lbl_MailContext:
                    if (HIWORD(wParam) == STN_CLICKED) ShellOpen(about::MailTarget());
                    return 0;
            }
            break;
        case WM_CLOSE:
            // Returns without DefWindowProcW, which would destroy the window itself; closing goes
            // through CloseModal, as for the OK button.
            CloseModal(window);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ShowAbout(HWND owner) {
    static bool registered = false;
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    if (!registered) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = AboutProc;
        windowClass.hInstance = instance;
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
        // A class brush given as a system colour needs 1 added, so that colour 0 differs from a
        // null brush.
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        windowClass.lpszClassName = kAboutClass;
        // Stays false if registration fails, so the next call tries again; this call then ends at
        // the null window check.
        registered = RegisterClassExW(&windowClass) != 0;
    }
    // Fixed dialog border, no minimise or maximise; owned, so no taskbar button.
    HWND window =
        CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, kAboutClass, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                        CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, owner, nullptr, instance, nullptr);
    if (!window) return;
    RECT ownerRect;
    GetWindowRect(owner, &ownerRect);
    // 40 pixels right of and below the owner's corner. SWP_NOSIZE keeps the size set during
    // WM_CREATE, and the window was created without WS_VISIBLE, so neither change shows as a jump.
    SetWindowPos(window, nullptr, ownerRect.left + 40, ownerRect.top + 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RunModal(window, owner);
}

}  // namespace ombrix::win32
