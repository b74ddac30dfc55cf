// Window and shell services of the Windows program.
#include "win32/window_services.h"

#include <commctrl.h>
#include <shellapi.h>

#include "fileops/file_ops.h"
#include "win32/control_ids.h"
#include "win32/wide.h"

namespace ombrix::win32 {

namespace {

HWND gModal = nullptr;  // the About window while it is shown

}  // namespace

void MoveTo(HWND control, const Box& box) { MoveWindow(control, box.left, box.top, box.Width(), box.Height(), TRUE); }

void SetClientSize(HWND window, int width, int height) {
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon, HICON smallIcon) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hIcon = icon;
    windowClass.hIconSm = smallIcon;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

UINT DpiOf(HWND window) {
    // GetDpiForWindow where the system has it (Windows 10 and later), the screen's otherwise.
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpi = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpi && window) {
        if (const UINT dpi = getDpi(window)) return dpi;
    }
    const int dpi = GetDeviceCaps(ScopedGetDC(nullptr), LOGPIXELSY);
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

HFONT MessageFont(UINT dpi, int pointSize, bool italic) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    const int systemDpi = GetDeviceCaps(ScopedGetDC(nullptr), LOGPIXELSY);
    // The system's metrics are given at the system DPI.
    font.lfHeight = pointSize > 0 ? -MulDiv(pointSize, static_cast<int>(dpi), 72)
                                  : MulDiv(font.lfHeight, static_cast<int>(dpi), systemDpi > 0 ? systemDpi : 96);
    if (italic) font.lfItalic = TRUE;
    return CreateFontIndirectW(&font);
}

std::wstring WindowText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int got = GetWindowTextW(window, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

SIZE TextExtent(HWND control, int wrapWidth) {
    const std::wstring text = WindowText(control);
    const int length = static_cast<int>(text.size());
    const ScopedGetDC dc(control);
    const ScopedSelectObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT rect{0, 0, wrapWidth > 0 ? wrapWidth : 0, 0};
    const UINT format = DT_CALCRECT | DT_NOCLIP | (wrapWidth > 0 ? DT_WORDBREAK : DT_SINGLELINE);
    DrawTextW(dc, text.empty() ? L" " : text.c_str(), text.empty() ? 1 : length, &rect, format);
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Shared images belong to the system, which frees them with the program:
// loading one again, as each opening of About does, costs nothing.
HICON ProgramIcon(int size) {
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ids::kIconResource), IMAGE_ICON,
                                         size, size, LR_DEFAULTCOLOR | LR_SHARED));
}

HCURSOR LoadResourceCursor(int id) {
    return static_cast<HCURSOR>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id), IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE | LR_SHARED));
}

void CloseModal(HWND window) {
    // The owner first, so that Windows has it to activate when the modal
    // window goes, rather than another program's window.
    if (HWND owner = GetWindow(window, GW_OWNER)) EnableWindow(owner, TRUE);
    DestroyWindow(window);
}

void ShellOpen(const std::u16string& target) {
    if (UseWideApi) {
        ShellExecuteW(nullptr, nullptr, W(target), nullptr, nullptr, SW_SHOWNORMAL);
    } else {
        ShellExecuteA(nullptr, nullptr, ToAnsi(target).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
}

namespace {

// Enter in the main window presses the push button that has the focus, and
// from anywhere else (a check box, the log) the Patch button while it is
// enabled, as a dialog's default button.
bool PressWithEnter(const MSG& msg, HWND main) {
    if (msg.message != WM_KEYDOWN || msg.wParam != VK_RETURN) return false;
    if (msg.hwnd != main && !IsChild(main, msg.hwnd)) return false;
    HWND target = GetFocus();
    const bool pushButton = target && IsChild(main, target) &&
                            (SendMessageW(target, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
    if (!pushButton) target = GetDlgItem(main, ids::cmd_Patch);
    if (target && IsWindowEnabled(target)) {
        SendMessageW(main, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(target), BN_CLICKED), reinterpret_cast<LPARAM>(target));
    }
    return true;
}

}  // namespace

void DispatchOne(MSG& msg) {
    // Keys go through dialog navigation of the window they belong to: Tab,
    // access keys, Enter and Esc.
    HWND dialog = gModal && (msg.hwnd == gModal || IsChild(gModal, msg.hwnd)) ? gModal : MainWindow();
    if (dialog && dialog == MainWindow() && PressWithEnter(msg, dialog)) return;
    if (dialog && IsDialogMessageW(dialog, &msg)) return;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
}

void RunModal(HWND window, HWND owner) {
    HWND focused = GetFocus();
    gModal = window;
    EnableWindow(owner, FALSE);
    ShowWindow(window, SW_SHOW);
    SetFocus(GetNextDlgTabItem(window, nullptr, FALSE));
    MSG msg;
    while (IsWindow(window)) {
        const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got <= 0) {
            EnableWindow(owner, TRUE);
            gModal = nullptr;
            EndProgram();
        }
        DispatchOne(msg);
    }
    gModal = nullptr;
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
    // The keyboard goes back to the control that opened the window.
    if (focused && IsWindow(focused) && IsWindowEnabled(focused)) SetFocus(focused);
}

HWND CreateModalWindow(const wchar_t* name, WNDPROC procedure, HWND owner) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW known{};
    known.cbSize = sizeof known;
    if (!GetClassInfoExW(instance, name, &known)) RegisterWindowClass(name, procedure);
    return CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, name, L"", WS_POPUP | WS_CAPTION | WS_SYSMENU,
                           CW_USEDEFAULT, CW_USEDEFAULT, 300, 200, owner, nullptr, instance, nullptr);
}

RECT WorkAreaOf(HWND window) {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor);
    return monitor.rcWork;
}

void RunModalOver(HWND window, HWND owner) {
    RECT ownerRect{}, own{};
    GetWindowRect(owner, &ownerRect);
    GetWindowRect(window, &own);
    const RECT work = WorkAreaOf(owner);
    const Box placed =
        layout::KeepInside({ownerRect.left + 40, ownerRect.top + 40, ownerRect.left + 40 + (own.right - own.left),
                            ownerRect.top + 40 + (own.bottom - own.top)},
                           {work.left, work.top, work.right, work.bottom});
    SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    RunModal(window, owner);
}

LRESULT CALLBACK NavigationKeysOnly(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    if (message == WM_GETDLGCODE) {
        return DefSubclassProc(window, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTMESSAGE);
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace ombrix::win32
