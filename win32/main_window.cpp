// Frm_Main, the program's window: the two options, the three buttons, the
// description and the progress log; and the services the patch command uses.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>

#include "app/controls.h"
#include "app/log.h"
#include "app/patch_command.h"
#include "app/services.h"
#include "app/texts.h"
#include "fileops/file_ops.h"
#include "fileops/win32_handle.h"
#include "win32/control_ids.h"
#include "win32/layout.h"
#include "win32/restart_arguments.h"
#include "win32/wide.h"
#include "win32/window_services.h"

namespace ombrix {
namespace {

const wchar_t kMainClass[] = L"OmbrixMain";

// While a run works, closing the window or pressing Exit only asks it to end:
// the run stops at its next stage boundary, where the folder is whole, puts
// back what it changed, and the program ends then.
bool gInRun = false;
bool gEndAsked = false;
struct EndAsked {};

// Ends the program now, or once the run under way has stopped.
void AskToEnd() {
    if (!gInRun) win32::EndProgram();
    gEndAsked = true;
}

// A patch or an undo; while it works neither can start again.
template <typename Command>
void RunCommand(Command command) {
    gInRun = true;
    try {
        command();
    } catch (const EndAsked&) {
        win32::EndProgram();
    }
    gInRun = false;
    // Asked during the run's last step, after its last boundary.
    if (gEndAsked) win32::EndProgram();
}

using win32::U;
using win32::W;

// The controls in tab order, as layout::MainControl numbers them; the group
// box and the label take no focus.
struct Place {
    Control control;
    int id;
    const wchar_t* windowClass;
    DWORD style;
    DWORD exStyle;
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const Place kPlaces[] = {
    {Control::cmd_Patch, ids::cmd_Patch, L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {Control::chk_Import, ids::chk_Import, L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {Control::chk_rmtab, ids::chk_rmtab, L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0},
    {Control::cmd_About, ids::cmd_About, L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    {Control::cmd_Exit, ids::cmd_Exit, L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0},
    // A scroll bar, so that the whole run can be read back.
    {Control::txt_Msg, ids::txt_Msg, L"EDIT",
     kChild | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, WS_EX_CLIENTEDGE},
};
constexpr std::size_t kControlCount = std::size(kPlaces);
static_assert(kControlCount == layout::kMainControls, "one row a control of the layout");

HWND gMain = nullptr;
HWND gControls[kControlCount] = {};
HWND gFrame = nullptr;
HWND gLabel = nullptr;
HWND gTooltip = nullptr;
win32::OwnedGdi<HFONT> gFont;  // the controls' font at the window's DPI

// The window of a control, found through its row of the table.
HWND Handle(Control control) {
    for (std::size_t k = 0; k < kControlCount; ++k) {
        if (kPlaces[k].control == control) return gControls[k];
    }
    return nullptr;
}
// Sizes the window and its controls for its DPI: each control at its place
// in the layout, grown where its text needs more room with the font in use.
// `dpi` 0: the window's own.
void Layout(HWND window, UINT dpi = 0) {
    if (dpi == 0) dpi = win32::DpiOf(window);
    win32::OwnedGdi<HFONT> owned(win32::MessageFont(dpi));
    HFONT font = owned.get();
    for (HWND control : gControls) SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(gFrame, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    SendMessageW(gLabel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    gFont = std::move(owned);  // the font the controls had goes now that none uses it

    const layout::MainPlaces places = layout::MainLayout(dpi, [](layout::MainText text, int wrap) {
        using layout::MainText;
        HWND control = text == MainText::Label    ? gLabel
                       : text == MainText::Patch  ? Handle(Control::cmd_Patch)
                       : text == MainText::Import ? Handle(Control::chk_Import)
                       : text == MainText::Rmtab  ? Handle(Control::chk_rmtab)
                       : text == MainText::About  ? Handle(Control::cmd_About)
                                                  : Handle(Control::cmd_Exit);
        const SIZE extent = win32::TextExtent(control, wrap);
        return layout::Size{extent.cx, extent.cy};
    });
    win32::SetClientSize(window, places.clientWidth, places.clientHeight);
    for (std::size_t k = 0; k < kControlCount; ++k) win32::MoveTo(gControls[k], places.controls[k]);
    win32::MoveTo(gFrame, places.frame);
    win32::MoveTo(gLabel, places.label);
    InvalidateRect(window, nullptr, TRUE);
}

void SetTip(HWND control, const std::u16string& text) {
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = gMain;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    TOOLINFOW known = tool;  // no text buffer: the query must not copy one
    const bool exists = SendMessageW(gTooltip, TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&known)) != 0;
    tool.lpszText = const_cast<wchar_t*>(W(text));
    SendMessageW(gTooltip, exists ? TTM_UPDATETIPTEXTW : TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto menu = [](int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); };
    for (std::size_t k = 0; k < kControlCount; ++k) {
        const Place& p = kPlaces[k];
        gControls[k] =
            CreateWindowExW(p.exStyle, p.windowClass, L"", p.style, 0, 0, 0, 0, window, menu(p.id), instance, nullptr);
    }
    gFrame = CreateWindowExW(0, L"BUTTON", L"", kChild | BS_GROUPBOX, 0, 0, 0, 0, window, menu(ids::Frame1), instance,
                             nullptr);
    gLabel =
        CreateWindowExW(0, L"STATIC", L"", kChild | SS_LEFT, 0, 0, 0, 0, window, menu(ids::Label1), instance, nullptr);
    SetWindowSubclass(Handle(Control::txt_Msg), win32::NavigationKeysOnly, 1, 0);
    SetWindowTextW(Handle(Control::cmd_Patch), L"&Patch");
    SetWindowTextW(Handle(Control::cmd_About), L"&About");
    SetWindowTextW(Handle(Control::cmd_Exit), L"&Exit");
    SendMessageW(Handle(Control::chk_Import), BM_SETCHECK, BST_CHECKED, 0);
    gTooltip =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, instance, nullptr);
    SendMessageW(gTooltip, TTM_SETMAXTIPWIDTH, 0, 400);
    // The box's own definition carries this tip; the load handler sets it again.
    SetTip(Handle(Control::chk_rmtab), U(texts::kRmtabTip));
    Layout(window);
}

// What the window does as it loads, in this order.
void LoadHandler(HWND window) {
    InitStartupValues();
    SetWindowTextW(window, W(U(texts::kProductName) + u" " + U(texts::kVersionText)));
    SetWindowTextW(gLabel, W(U(texts::kDescription)));
    SetWindowTextW(Handle(Control::chk_Import), W(U(texts::kImportCaption)));
    SetTip(Handle(Control::chk_Import), U(texts::kImportTip));
    SetWindowTextW(Handle(Control::chk_rmtab), W(U(texts::kRmtabCaption)));
    SetTip(Handle(Control::chk_rmtab), U(texts::kRmtabTip));
    AppendLog(U(texts::kOpeningNote));
    // The lookup and the undo, below the system's own items of the window menu.
    HMENU system = GetSystemMenu(window, FALSE);
    AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(system, MF_STRING, ids::mnu_Lookup, W(U(texts::kLookupMenu)));
    AppendMenuW(system, MF_STRING, ids::mnu_Undo, W(U(texts::kUndoMenu)));
    // The controls' sizes follow their texts.
    Layout(window);
}

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            gMain = window;
            CreateControls(window);
            LoadHandler(window);
            return 0;
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED) {
                switch (LOWORD(wParam)) {
                    case ids::cmd_Patch:
                        if (IsWindowEnabled(Handle(Control::cmd_Patch)) && !gInRun) RunCommand(PatchCommand);
                        return 0;
                    case ids::cmd_About:
                        win32::ShowAbout(window);
                        FocusControl(Control::cmd_About);
                        return 0;
                    case ids::cmd_Exit:
                        AskToEnd();
                        return 0;
                }
            }
            break;
        case WM_INITMENUPOPUP:
            // The undo is there while no run works and a backup that is a table stands beside the table.
            if (HIWORD(lParam)) {
                const bool can = !gInRun && UndoAvailable();
                EnableMenuItem(reinterpret_cast<HMENU>(wParam), ids::mnu_Undo,
                               MF_BYCOMMAND | (can ? MF_ENABLED : MF_GRAYED));
                // The lookup, while no run works and the table beside the program (or its backup) loads.
                const bool look = !gInRun && LookupAvailable();
                EnableMenuItem(reinterpret_cast<HMENU>(wParam), ids::mnu_Lookup,
                               MF_BYCOMMAND | (look ? MF_ENABLED : MF_GRAYED));
            }
            break;
        case WM_SYSCOMMAND:
            if ((wParam & 0xFFF0) == ids::mnu_Undo) {
                if (!gInRun && UndoAvailable()) RunCommand(UndoCommand);
                return 0;
            }
            if ((wParam & 0xFFF0) == ids::mnu_Lookup) {
                if (!gInRun && LookupAvailable()) win32::ShowLookup(window);
                return 0;
            }
            break;
#ifdef OMBRIX_TEST_HOOKS
        case ids::kUndoStateMessage:
            return static_cast<LRESULT>(GetMenuState(GetSystemMenu(window, FALSE), ids::mnu_Undo, MF_BYCOMMAND));
        case ids::kLookupStateMessage:
            return static_cast<LRESULT>(GetMenuState(GetSystemMenu(window, FALSE), ids::mnu_Lookup, MF_BYCOMMAND));
#endif
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            // The new DPI comes with the message; the window may not report it yet.
            Layout(window, HIWORD(wParam));
            return 0;
        }
        case WM_CLOSE:
            // The close box ends the program as Exit does; in the middle of a
            // run, once the run has stopped where the folder is whole.
            AskToEnd();
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

// --- the controls as the patch command and the log address them ---------------

void SetControlEnabled(Control control, bool enabled) { EnableWindow(Handle(control), enabled ? TRUE : FALSE); }
void FocusControl(Control control) { SetFocus(Handle(control)); }
int CheckBoxValue(Control control) { return SendMessageW(Handle(control), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0; }
std::size_t TextLength(Control control) { return static_cast<std::size_t>(GetWindowTextLengthW(Handle(control))); }
void SetText(Control control, const std::u16string& text) { SetWindowTextW(Handle(control), W(text)); }
void PlaceCaret(Control control, std::size_t position) { SendMessageW(Handle(control), EM_SETSEL, position, position); }
void ReplaceSelection(Control control, const std::u16string& text) {
    SendMessageW(Handle(control), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(W(text)));
    SendMessageW(Handle(control), EM_SCROLLCARET, 0, 0);
}

// --- services: all that app/services.h declares -----------------------------------

namespace {

// Every message waiting for the window; a WM_QUIT among them asks the run to end.
void DispatchWaiting() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            gEndAsked = true;
        } else {
            win32::DispatchOne(msg);
        }
    }
}

}  // namespace

Answer AskYesNo(const std::u16string& title, const std::u16string& text, Cost cost) {
    const UINT icon = cost == Cost::Overwrites ? MB_ICONWARNING : MB_ICONQUESTION;
    return MessageBoxW(gMain, W(text), W(title), MB_YESNO | MB_DEFBUTTON2 | icon) == IDYES ? Answer::Yes : Answer::No;
}

void PumpEvents() {
#ifdef OMBRIX_TEST_HOOKS
    // The test build can be closed at its Nth boundary (OMBRIX_CLOSE_AT_PUMP=N),
    // as a user's click on the close box would arrive there.
    static int boundary = 0;
    ++boundary;
    static const wchar_t* closeAt = _wgetenv(L"OMBRIX_CLOSE_AT_PUMP");
    if (closeAt && _wtoi(closeAt) == boundary) PostMessageW(gMain, WM_CLOSE, 0, 0);
    // ... or have the undo chosen from its window menu there (OMBRIX_UNDO_AT_PUMP=N).
    static const wchar_t* undoAt = _wgetenv(L"OMBRIX_UNDO_AT_PUMP");
    if (undoAt && _wtoi(undoAt) == boundary) PostMessageW(gMain, WM_SYSCOMMAND, ids::mnu_Undo, 0);
    // ... or be held there, the window answering as ever, while the file
    // OMBRIX_HOLD_FILE names stands (OMBRIX_HOLD_AT_PUMP=N); it makes
    // "NAME.reached" beside that file when it gets there.
    static const wchar_t* holdAt = _wgetenv(L"OMBRIX_HOLD_AT_PUMP");
    static const wchar_t* holdFile = _wgetenv(L"OMBRIX_HOLD_FILE");
    if (holdAt && holdFile && _wtoi(holdAt) == boundary) {
        const std::wstring reached = std::wstring(holdFile) + L".reached";
        CloseHandle(CreateFileW(reached.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
        while (GetFileAttributesW(holdFile) != INVALID_FILE_ATTRIBUTES) {
            DispatchWaiting();
            Sleep(20);
        }
    }
#endif
    DispatchWaiting();
    if (gEndAsked) throw EndAsked{};
}

bool CanRunAsAdministrator() {
    // Only a program that does not yet have the rights can gain them.
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.out())) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool known = GetTokenInformation(token.get(), TokenElevation, &elevation, sizeof elevation, &size) != 0;
    return known && elevation.TokenIsElevated == 0;
}

bool RunAsAdministrator(const AdministratorRun& run) {
    const std::wstring arguments = win32::AdministratorRunArguments(run);
    const std::u16string file = ProgramFilePath();
    if (file.empty()) return false;
    const std::wstring program(W(file));
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    start.fMask = SEE_MASK_NOASYNC;
    start.hwnd = win32::MainWindow();
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = arguments.c_str();
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start)) return false;
    // The new program takes over; this one ends once the run has returned.
    PostMessageW(win32::MainWindow(), WM_CLOSE, 0, 0);
    return true;
}

namespace win32 {

HWND MainWindow() { return gMain; }

[[noreturn]] void EndProgram() { ExitProcess(0); }

}  // namespace win32
}  // namespace ombrix

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    using namespace ombrix;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);

    // The icons at the sizes the system shows them at its DPI, from the
    // image of that size (or the nearest) rather than a scaled 32 px one.
    win32::RegisterWindowClass(kMainClass, MainProc, win32::ProgramIcon(GetSystemMetrics(SM_CXICON)),
                               win32::ProgramIcon(GetSystemMetrics(SM_CXSMICON)));

    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, kMainClass, L"", style, CW_USEDEFAULT, CW_USEDEFAULT, 400, 300,
                                  nullptr, nullptr, instance, nullptr);
    if (!window) return 1;
    ShowWindow(window, show);
    UpdateWindow(window);
    FocusControl(Control::cmd_Patch);
    // A copy started again as administrator takes up the run that lacked the
    // rights at once: its table and its two options.
    if (const auto run = win32::AdministratorRunOf(GetCommandLineW(), TableName)) {
        RestartTarget = run->target;
        SendMessageW(GetDlgItem(window, ids::chk_Import), BM_SETCHECK, run->import ? BST_CHECKED : BST_UNCHECKED, 0);
        SendMessageW(GetDlgItem(window, ids::chk_rmtab), BM_SETCHECK, run->rmtab ? BST_CHECKED : BST_UNCHECKED, 0);
        if (run->undo) {
            PostMessageW(window, WM_SYSCOMMAND, ids::mnu_Undo, 0);
        } else {
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(ids::cmd_Patch, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(window, ids::cmd_Patch)));
        }
    }

    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) win32::DispatchOne(msg);
    return 0;
}
