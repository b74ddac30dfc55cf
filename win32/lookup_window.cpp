// The lookup window: a character's codes in the table beside the program, as
// `ombrix-cli lookup` prints them, shown modally over the main window while
// the user types. It reads the table once, as it opens, and writes nothing.
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/patch_command.h"
#include "app/texts.h"
#include "codec/code_table.h"
#include "codec/pipeline.h"
#include "fileops/paths.h"
#include "fileops/table_files.h"
#include "formats/lookup.h"
#include "win32/control_ids.h"
#include "win32/layout.h"
#include "win32/wide.h"
#include "win32/window_services.h"

namespace ombrix::win32 {
namespace {

const wchar_t kLookupClass[] = L"OmbrixLookup";

// Every character of a table with its codes, as the console's lookup finds
// them in the table as it stands: its repeats removed as the decoder removes
// them, nothing imported or added. The table is loaded into a value of its
// own; the code table serves only while the lookup is made.
class TableCodes {
public:
    // False, and nothing known, when the file cannot be read or loaded.
    bool Load(const std::u16string& file) {
        codes_.clear();
        std::vector<std::uint8_t> bytes;
        if (!ReadTableFile(file, bytes)) return false;
        Pipeline pipeline;  // its own TableState
        if (!pipeline.Load(bytes)) return false;
        const bool decoded = pipeline.Repair(
            PatchOptions{false, false, nullptr}, nullptr, [](Stage stage) { return stage == Stage::Decode; },
            [](Stage, bool ok) { return ok; });
        if (!decoded) return false;
        // Each character under some code, once; a surrogate pair is one.
        std::set<std::u16string> characters;
        CodeTableForEach([&characters](KeyCode, EntryView slot) {
            for (std::size_t at = 0; at + 1 < slot.size();) {
                const std::size_t entries = CandidateEntries(slot, at);
                const char16_t units[2] = {slot[at], entries == 2 ? slot[at + 2] : u'\0'};
                characters.emplace(units, entries);
                at += 2 * entries;
            }
            return true;
        });
        const std::vector<std::u16string> all(characters.begin(), characters.end());
        for (formats::CharacterCodes& found : formats::LookUpCodes(all)) {
            codes_.emplace(std::move(found.character), std::move(found.codes));
        }
        CodeTableClear();
        return true;
    }
    // The lines of `text`'s characters, one each, joined by CRLF.
    std::u16string Lines(std::u16string_view text) const {
        std::u16string lines;
        for (const std::u16string& c : formats::CharactersOf(text)) {
            const auto it = codes_.find(c);
            if (!lines.empty()) lines += u"\r\n";
            lines += formats::LookupLine({c, it == codes_.end() ? std::vector<formats::CodeOf>{} : it->second});
        }
        return lines;
    }

private:
    std::map<std::u16string, std::vector<formats::CodeOf>> codes_;
};

struct LookupState {
    TableCodes table;
    bool loaded = false;
    std::u16string loadError;  // the load's line when it failed
    OwnedGdi<HFONT> font;
};
LookupState* gState = nullptr;

HWND Item(HWND window, int id) { return GetDlgItem(window, id); }

void CreateControls(HWND window) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const auto menu = [](int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); };
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    // In tab order: the characters, their lines, the close button.
    CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", child | ES_AUTOHSCROLL, 0, 0, 0, 0, window,
                    menu(ids::txt_Characters), instance, nullptr);
    CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", child | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0,
                    0, 0, 0, window, menu(ids::txt_Codes), instance, nullptr);
    // IDCANCEL, so that Esc reaches it; not a default button, so that Enter
    // in the edit box does not close the window.
    CreateWindowExW(0, L"BUTTON", W(U(texts::kLookupClose)), child | BS_PUSHBUTTON, 0, 0, 0, 0, window, menu(IDCANCEL),
                    instance, nullptr);
    SetWindowSubclass(Item(window, ids::txt_Codes), NavigationKeysOnly, 1, 0);
}

// Sizes the window and its controls for its DPI. `dpi` 0: the window's own.
void Layout(HWND window, UINT dpi = 0) {
    if (dpi == 0) dpi = DpiOf(window);
    OwnedGdi<HFONT> font(MessageFont(dpi));
    for (const int id : {ids::txt_Characters, ids::txt_Codes, IDCANCEL}) {
        SendMessageW(Item(window, id), WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), FALSE);
    }
    gState->font = std::move(font);
    const layout::LookupPlaces places = layout::LookupLayout(dpi, [window](layout::LookupText text) {
        SIZE extent{};
        if (text == layout::LookupText::Close) {
            extent = TextExtent(Item(window, IDCANCEL), 0);
        } else {
            // A line of the boxes: characters of the table and the codes' letters.
            HWND box = Item(window, ids::txt_Codes);
            const ScopedGetDC dc(box);
            const ScopedSelectObject selected(dc, reinterpret_cast<HFONT>(SendMessageW(box, WM_GETFONT, 0, 0)));
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            extent.cy = metrics.tmHeight;
        }
        return layout::Size{extent.cx, extent.cy};
    });
    SetClientSize(window, places.clientWidth, places.clientHeight);
    MoveTo(Item(window, ids::txt_Characters), places.edit);
    MoveTo(Item(window, ids::txt_Codes), places.result);
    MoveTo(Item(window, IDCANCEL), places.close);
    InvalidateRect(window, nullptr, TRUE);
}

// The lines of what the edit box holds now.
void ShowLines(HWND window) {
    std::u16string shown;
    if (!gState->loaded) {
        shown = gState->loadError;
    } else {
        const std::wstring typed = WindowText(Item(window, ids::txt_Characters));
        shown = gState->table.Lines(std::u16string(typed.begin(), typed.end()));
    }
    SetWindowTextW(Item(window, ids::txt_Codes), W(shown));
}

LRESULT CALLBACK LookupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            SetWindowTextW(window, W(U(texts::kLookupTitle)));
            CreateControls(window);
            const std::u16string file = LookupTarget();
            gState->loaded = gState->table.Load(file);
            if (!gState->loaded) {
                gState->loadError = Join({texts::kLoadLine1, LeafOf(file), texts::kLoadLine2, texts::kFail});
            }
            Layout(window);
            ShowLines(window);
            return 0;
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case ids::txt_Characters:
                    if (HIWORD(wParam) == EN_CHANGE) ShowLines(window);
                    return 0;
                case IDCANCEL:
                    CloseModal(window);
                    return 0;
                case IDOK:
                    // Enter while typing: the lines are shown already.
                    return 0;
            }
            break;
        case WM_DPICHANGED: {
            const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            Layout(window, HIWORD(wParam));
            return 0;
        }
        case WM_CLOSE:
            CloseModal(window);
            return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

void ShowLookup(HWND owner) {
    LookupState state;
    gState = &state;
    if (HWND window = CreateModalWindow(kLookupClass, LookupProc, owner)) RunModalOver(window, owner);
    gState = nullptr;
}

}  // namespace ombrix::win32
