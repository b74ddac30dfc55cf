// Control IDs of the two windows, shared with the tests that drive the program
// from outside.
#pragma once

namespace ombrix::ids {

// Frm_Main
inline constexpr int cmd_Patch = 101;
inline constexpr int chk_Import = 102;
inline constexpr int chk_rmtab = 103;
inline constexpr int cmd_About = 104;
inline constexpr int cmd_Exit = 105;
inline constexpr int txt_Msg = 106;
inline constexpr int Frame1 = 107;
inline constexpr int Label1 = 108;
// The undo in the window's system menu: below 0xF000, its low four bits
// clear, as the system's own commands have them.
inline constexpr int mnu_Undo = 0x0110;
// The test build answers this message with GetMenuState of the undo in its
// window menu (WM_APP + 1): menus are the program's own.
inline constexpr unsigned kUndoStateMessage = 0x8001;
// The lookup in the same menu, and the test build's answer with its state
// (WM_APP + 2).
inline constexpr int mnu_Lookup = 0x0120;
inline constexpr unsigned kLookupStateMessage = 0x8002;

// Frm_About (cmdOK is IDOK, so that Enter and Esc reach it)
inline constexpr int img_Icon = 201;
inline constexpr int lbl_Title = 202;
inline constexpr int lbl_Update = 203;
inline constexpr int lbl_Author = 204;
inline constexpr int lbl_Url = 205;
inline constexpr int lbl_UrlContext = 206;
inline constexpr int lbl_Mail = 207;
inline constexpr int lbl_MailContext = 208;
inline constexpr int AboutFrame1 = 209;
inline constexpr int lbl_THX = 210;
inline constexpr int lbl_Ptt = 211;
inline constexpr int AboutLabel1 = 212;

// The lookup window (its close button is IDCANCEL, so that Esc reaches it)
inline constexpr int txt_Characters = 301;
inline constexpr int txt_Codes = 302;

// Resources
inline constexpr int kIconResource = 1;
inline constexpr int kHandCursor = 101;

}  // namespace ombrix::ids
