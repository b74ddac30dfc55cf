// Window and shell services of the Windows program beyond those the patch
// command uses.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <type_traits>

#include "win32/layout.h"

namespace ombrix::win32 {

// GDI objects and icons of the program's own, freed when their owner goes.
struct GdiDeleter {
    void operator()(HGDIOBJ object) const { DeleteObject(object); }
};
template <typename Handle>
using OwnedGdi = std::unique_ptr<std::remove_pointer_t<Handle>, GdiDeleter>;
struct IconDeleter {
    void operator()(HICON icon) const { DestroyIcon(icon); }
};
using OwnedIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A window's device context (the screen's for no window), released when it goes.
class ScopedGetDC {
public:
    explicit ScopedGetDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedGetDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedGetDC(const ScopedGetDC&) = delete;
    ScopedGetDC& operator=(const ScopedGetDC&) = delete;
    operator HDC() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// An object selected into a device context; the one it replaced is selected
// back when it goes.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
    ~ScopedSelectObject() {
        if (old_ && old_ != HGDI_ERROR) SelectObject(dc_, old_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// The painting of a window between BeginPaint and EndPaint.
class ScopedPaint {
public:
    explicit ScopedPaint(HWND window) : window_(window), dc_(BeginPaint(window, &paint_)) {}
    ~ScopedPaint() { EndPaint(window_, &paint_); }
    ScopedPaint(const ScopedPaint&) = delete;
    ScopedPaint& operator=(const ScopedPaint&) = delete;
    operator HDC() const { return dc_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC dc_;
};

// The layout's places and twips (win32/layout.h).
using layout::Box;
using layout::Twips;

void MoveTo(HWND control, const Box& box);
// Sizes a window so that its client area is `width` x `height` pixels.
void SetClientSize(HWND window, int width, int height);
// Registers one of the program's window classes: the arrow pointer and the
// dialog face colour.
void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, HICON icon = nullptr, HICON smallIcon = nullptr);
UINT DpiOf(HWND window);
// The system's message font at the given DPI and point size (0: its own size).
HFONT MessageFont(UINT dpi, int pointSize = 0, bool italic = false);

// A window's text, whole.
std::wstring WindowText(HWND window);
// The extent of a control's text in its own font: on one line when
// `wrapWidth` is 0, otherwise wrapped at that many pixels.
SIZE TextExtent(HWND control, int wrapWidth);

HWND MainWindow();
HICON ProgramIcon(int size);
HCURSOR LoadResourceCursor(int id);

// Shows the About window modally over `owner`; returns when it is closed.
void ShowAbout(HWND owner);
// Shows the lookup window modally over `owner`; returns when it is closed.
void ShowLookup(HWND owner);
// Shows `window` and runs its messages, with `owner` disabled, until it is gone.
void RunModal(HWND window, HWND owner);
// A small modal window of the class `name` (registered on first use), owned
// by `owner`: a fixed dialog border, no minimise or maximise, no taskbar button.
HWND CreateModalWindow(const wchar_t* name, WNDPROC procedure, HWND owner);
// Places `window` over `owner`, within the work area of its monitor, and runs
// it as RunModal does.
void RunModalOver(HWND window, HWND owner);
// The work area of the monitor `window` is on (or nearest to).
RECT WorkAreaOf(HWND window);
// A subclass procedure for a read-only edit box: Tab, Shift+Tab, Enter and Esc
// belong to the window's keyboard navigation, while the arrows still move the
// caret to select text.
LRESULT CALLBACK NavigationKeysOnly(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
// Closes a modal window: its owner is enabled first, then the window goes.
void CloseModal(HWND window);
[[noreturn]] void EndProgram();
// Opens a document or address with its associated program; the result is not looked at.
void ShellOpen(const std::u16string& target);

// Runs one queued message with dialog navigation for the window it belongs to.
void DispatchOne(MSG& msg);

}  // namespace ombrix::win32
