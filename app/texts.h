// Every text the program shows, the patch run's and the console's, as the user reads it.
#pragma once

#include <string_view>

#include "ombrix_version.h"

namespace ombrix::texts {

// Texts here that end in CRLF are whole lines or finish one; the rest are pieces or box texts, and
// whoever joins them supplies the line breaks.
inline constexpr std::u16string_view kCrLf = u"\r\n";
// The name is also typed out with its .bak in kErrorBackupNotFile, kBackupKept, kReportNote and
// kOpeningNote; a change here doesn't reach them.
inline constexpr std::u16string_view kTableName = u"liu-uni.tab";
// Several texts spell .bak out themselves, among them kRestoreLine2, kOverwrite2 and kBackupLine,
// and must change together with this.
inline constexpr std::u16string_view kBackupSuffix = u".bak";
// Held beside the table while a run works on it.
inline constexpr std::u16string_view kLockSuffix = u".lock";
inline constexpr std::u16string_view kQuestionTitle = u"注意";

// Questions.
inline constexpr std::u16string_view kSwitchNotFound1 = u"目前所在路徑下找不到 ";
inline constexpr std::u16string_view kSwitchNotFound2 = u" 檔案！";
// Opens a parenthesis that kSwitchAsk2 closes, so the system folder's path must stand between
// them.
inline constexpr std::u16string_view kSwitchAsk1 = u"是否更改目標路徑為系統目錄 (";
inline constexpr std::u16string_view kSwitchAsk2 = u")？";
inline constexpr std::u16string_view kSwitchNote1 = u"注意：如果你是要 Patch 使用在「Kestrune」上的參考檔";
// The three full-width spaces take the width of 注意： in kSwitchNote1, so the second line starts
// under the first one's text.
inline constexpr std::u16string_view kSwitchNote2 = u"　　　請選「否」，並將本程式複製至「Kestrune」目錄後再執行。";
// kRestoreFound2 adds no .bak, so the name put between must be the backup's own, unlike in
// kOverwrite1.
inline constexpr std::u16string_view kRestoreFound1 = u"發現 ";
inline constexpr std::u16string_view kRestoreFound2 = u" 備份檔案！";
inline constexpr std::u16string_view kRestoreAsk = u"是否將該備份檔還原並做為更新目標？";
inline constexpr std::u16string_view kRestoreWarn1 = u"（警告：如果選擇還原備份檔，則原目標檔案 ";
inline constexpr std::u16string_view kRestoreWarn2 = u" 將會被覆寫！）";
inline constexpr std::u16string_view kCountHigh = u"該參考檔偵測到似乎已更新過！";
inline constexpr std::u16string_view kCountLow = u"該參考檔偵測到並非正式版繁體中文（，，Ｔ）所用";
inline constexpr std::u16string_view kCountAsk = u"您是否要繼續更新？";
inline constexpr std::u16string_view kOverwrite1 = u"備份檔 ";
// Adds the suffix itself: the table's name goes before it, and liu-uni.tab gives liu-uni.tab.bak.
// The backup's name there would show .bak twice.
inline constexpr std::u16string_view kOverwrite2 = u".bak 已存在！";
inline constexpr std::u16string_view kOverwriteAsk = u"是否覆寫？";

// ombrix-cli restore: the backup put back as the table, undoing a patch.
inline constexpr std::u16string_view kUndoAsk1 = u"是否將該備份檔還原為 ";
inline constexpr std::u16string_view kUndoAsk2 = u"？（還原後不再保留備份檔）";
inline constexpr std::u16string_view kUndoDeclined = u"未做任何修改。\r\n";
inline constexpr std::u16string_view kErrorNoBackup1 = u"Error: 找不到備份檔 ";
inline constexpr std::u16string_view kErrorNoBackup2 = u"，未做任何修改！\r\n";
inline constexpr std::u16string_view kErrorBadBackup1 = u"Error: 無法還原備份檔 ";
inline constexpr std::u16string_view kReasonBackupNotTable = u"原因：備份檔格式不符，不是嘸蝦米參考檔。\r\n";
inline constexpr std::u16string_view kReasonBackupChanged = u"原因：備份檔在檢查後已被其他程式變更，請再試一次。\r\n";
// A patch of a table's backup: its name stands between these two.
inline constexpr std::u16string_view kErrorIsBackup1 = u"Error: ";
inline constexpr std::u16string_view kErrorIsBackup2 = u" 是備份檔；要還原請執行 ombrix-cli restore。\r\n";
// The undo's one stage: the backup's name stands between these two.
inline constexpr std::u16string_view kUndoLine1 = u"還原 ";
inline constexpr std::u16string_view kUndoLine2 = u".bak...";
inline constexpr std::u16string_view kUndone1 = u"已還原：";
inline constexpr std::u16string_view kUndone2 = u" 是更新前的參考檔。\r\n";

// Log lines.
inline constexpr std::u16string_view kSwitchLine = u"指向 ";
inline constexpr std::u16string_view kRestoreLine1 = u"還原 ";
// Left without a line end: RestoreBackup adds kOk or kFail once the rename is over, giving 還原
// liu-uni.tab.bak ... OK on one line.
inline constexpr std::u16string_view kRestoreLine2 = u".bak ...";
inline constexpr std::u16string_view kLoadLine1 = u"載入 ";
inline constexpr std::u16string_view kLoadLine2 = u"...";
inline constexpr std::u16string_view kImportTableLine = u"載入匯入表...";
inline constexpr std::u16string_view kDecodeLine = u"解讀參考檔並修正重碼...";
inline constexpr std::u16string_view kImportLine = u"開始匯入...";
inline constexpr std::u16string_view kEncodeLine = u"編碼參考檔...";
inline constexpr std::u16string_view kMarksLine = u"計算最簡碼...";
inline constexpr std::u16string_view kBackupLine = u"備份原始檔案至 .bak 檔...";
inline constexpr std::u16string_view kSaveLine1 = u"寫入 ";
inline constexpr std::u16string_view kSaveLine2 = u"...";
inline constexpr std::u16string_view kOk = u" OK\r\n";
inline constexpr std::u16string_view kFail = u" Fail\r\n";
// Starts with CRLF to leave a stage line that is still open; after kOk or kFail the same text
// would put an empty line in the log.
inline constexpr std::u16string_view kErrorNotFound = u"\r\nError: 找不到檔案！\r\n";
inline constexpr std::u16string_view kErrorRead = u"\r\nError: 讀取錯誤！\r\n";
// Runs that cannot go on safely.
inline constexpr std::u16string_view kErrorBusy = u"Error: 另一個 Ombrix 正在處理此參考檔，請等它完成後再試！\r\n";
// The lock file's name stands between these two.
inline constexpr std::u16string_view kErrorLock1 = u"Error: 無法鎖定參考檔（";
inline constexpr std::u16string_view kErrorLock2 = u"），未做任何修改！\r\n";
inline constexpr std::u16string_view kErrorChanged = u"Error: 參考檔在載入後已被其他程式變更，未做任何修改！\r\n";
inline constexpr std::u16string_view kErrorBackupNotFile =
    u"Error: liu-uni.tab.bak 不是一般檔案，無法做為備份，未做任何修改！\r\n";
inline constexpr std::u16string_view kNeedsAdministrator =
    u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 "
    u"Ombrix，或將參考檔複製到本程式所在的資料夾後再執行。\r\n";
// The same where the program already stands in the table's folder.
inline constexpr std::u16string_view kNeedsAdministratorHere =
    u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 Ombrix 後再試。\r\n";
// The patch's offer to restore, not made for a backup that is no table:
// the backup's name stands between these two.
inline constexpr std::u16string_view kBackupNotTable1 = u"備份檔 ";
inline constexpr std::u16string_view kBackupNotTable2 = u" 不是嘸蝦米參考檔，不提供還原。\r\n";
// The one line after a failure that names its cause.
inline constexpr std::u16string_view kReasonInUse =
    u"原因：檔案正被其他程式使用（例如輸入法），請先關閉該程式後再試。\r\n";
inline constexpr std::u16string_view kReasonReadOnly = u"原因：檔案所在的磁碟為唯讀。\r\n";
// Tells of the file's own attribute, which the user can clear; kReasonReadOnly tells of the whole
// disk, where clearing it wouldn't help.
inline constexpr std::u16string_view kReasonReadOnlyFile = u"原因：檔案設為唯讀，請先取消其唯讀屬性後再試。\r\n";
inline constexpr std::u16string_view kReasonNotPermitted =
    u"原因：系統不允許修改此檔案（例如檔案被設為不可變更）。\r\n";
inline constexpr std::u16string_view kReasonChanged = u"原因：檔案在載入後已被其他程式變更，請再試一次。\r\n";
inline constexpr std::u16string_view kReasonDiskFull = u"原因：磁碟空間不足。\r\n";
inline constexpr std::u16string_view kReasonMalformed = u"原因：檔案格式不符，不是嘸蝦米參考檔。\r\n";
// The file's name stands between these two.
inline constexpr std::u16string_view kReasonNotRegular1 = u"原因：";
inline constexpr std::u16string_view kReasonNotRegular2 = u" 不是一般檔案。\r\n";
// Followed by the system's own message.
inline constexpr std::u16string_view kReasonPrefix = u"原因：";
inline constexpr std::u16string_view kReasonShortRead = u"原因：檔案未能完整讀取，請再試一次。\r\n";
inline constexpr std::u16string_view kReasonUnverified = u"原因：寫入的檔案讀回時與預期不符，請檢查磁碟後再試。\r\n";
// A table that is a link: the run works beside the file it leads to, named
// between these two.
inline constexpr std::u16string_view kFollowLink1 = u"參考檔是一個連結，改為處理它所指向的檔案 \"";
inline constexpr std::u16string_view kFollowLink2 = u"\"\r\n";
// A patch that would write the table as it is.
inline constexpr std::u16string_view kAlreadyPatched = u"參考檔已是更新後的版本，未做任何修改！\r\n";
inline constexpr std::u16string_view kBackupKept = u"原有的備份檔 liu-uni.tab.bak 保留不變。\r\n";
inline constexpr std::u16string_view kAskAdministrator = u"是否以系統管理員身分重新執行 Ombrix？";
inline constexpr std::u16string_view kStillNotAdministrator =
    u"Ombrix "
    u"已重新執行，但仍沒有系統管理員權限：請以系統管理員帳號執行，或將參考檔複製到本程式所在的資料夾後再執行。\r\n";
inline constexpr std::u16string_view kAbandonCount = u"中斷！";
inline constexpr std::u16string_view kAbandonBackup = u"中斷";

// The final report.
inline constexpr std::u16string_view kDone = u"完成！\r\n\r\n";
// Ends its own line, as the three labels below it do not: each takes a count and then needs a line
// end.
inline constexpr std::u16string_view kReportTitle = u"Patch Log:\r\n";
inline constexpr std::u16string_view kReportOriginal = u"原始碼數: ";
inline constexpr std::u16string_view kReportImported = u"匯入碼數: ";
inline constexpr std::u16string_view kReportFinal = u"最終碼數: ";
// Where the table as loaded is kept: the backup's full path follows.
inline constexpr std::u16string_view kReportBackup = u"備份檔：";
inline constexpr std::u16string_view kReportNote =
    u"＊注意＊\r\n由於 Patch 的部份僅以官方版為主，所以請自行保留原本參考檔的備份 "
    u"liu-uni.tab.bak，以便用於新版Felquin之更新。";

// The main window.
inline constexpr std::u16string_view kProductName = u"Ombrix";
// The macro must be a string literal, since the compiler joins it to the text before it; a plain
// one takes on the u prefix. A number or a variable there wouldn't compile.
inline constexpr std::u16string_view kVersionText = u"Ver " OMBRIX_VERSION_TEXT;
inline constexpr std::u16string_view kDescription = u"本Patch檔可修正原參考檔中最簡碼標示錯誤及同一拆碼文字重覆的問題";
inline constexpr std::u16string_view kImportCaption = u"匯入罕用字";
// The number is typed in, not counted from the import table, so another table needs this text
// changed by hand.
inline constexpr std::u16string_view kImportTip = u"匯入官方嘸蝦米未編入的 1723  字並補上破折號的拆碼";
inline constexpr std::u16string_view kRmtabCaption = u"移除同音字表";
inline constexpr std::u16string_view kRmtabTip =
    u"由於Kestrune使用內建的同音字表，所以不需保留參考檔中的同音字表（可省下 35 KB）";
inline constexpr std::u16string_view kOpeningNote =
    u"＊注意＊\r\n由於 Patch 的部份僅以官方版為主，如果你已更新過之前版本的Ombrix，請先將備份檔 liu-uni.tab.bak "
    u"還原，再行更新。";

// Undo in the window's system menu.
inline constexpr std::u16string_view kUndoMenu = u"還原為更新前的參考檔(&U)…";
inline constexpr std::u16string_view kWindowUndoAsk1 = u"是否將備份檔 ";
inline constexpr std::u16string_view kWindowUndoAsk2 = u" 還原為 ";
inline constexpr std::u16string_view kWindowUndoAsk3 = u"？";
inline constexpr std::u16string_view kWindowUndoWarn1 = u"目前的 ";
inline constexpr std::u16string_view kWindowUndoWarn2 = u" 將被覆寫。";

// A character's codes looked up in the window menu's small window.
inline constexpr std::u16string_view kLookupMenu = u"查碼(&L)…";
inline constexpr std::u16string_view kLookupTitle = u"查碼";
inline constexpr std::u16string_view kLookupClose = u"關閉";

// The user's own characters.
inline constexpr std::u16string_view kAdditionsName = u"liu-uni-add.txt";
inline constexpr std::u16string_view kAdditionsLine1 = u"匯入自訂字 ";
inline constexpr std::u16string_view kAdditionsLine2 = u"...";
inline constexpr std::u16string_view kAdditionsCounts1 = u"自訂字：加入 ";
inline constexpr std::u16string_view kAdditionsCounts2 = u" 個，略過已有的 ";
inline constexpr std::u16string_view kAdditionsCounts3 = u" 個\r\n";
inline constexpr std::u16string_view kAdditionsError1 = u"Error: ";
inline constexpr std::u16string_view kAdditionsError2 = u" 第 ";
inline constexpr std::u16string_view kAdditionsError3 = u" 行：";
inline constexpr std::u16string_view kAddBadKeys = u"字根須為 1 到 4 個嘸蝦米的鍵（a–z , . ' [ ]）。";
inline constexpr std::u16string_view kAddNoCharacter = u"字根後缺少要加入的字。";
inline constexpr std::u16string_view kAddManyCharacters = u"只能有一個字（字後的異體字選擇符也算一個字）。";
inline constexpr std::u16string_view kAddControl = u"含有控制字元。";
inline constexpr std::u16string_view kAddLoneSurrogate = u"含有不成對的代理字元，不是一個字。";
inline constexpr std::u16string_view kAddNotUtf8 = u"不是 UTF-8 文字。";
inline constexpr std::u16string_view kAddTooManyCodes1 = u"「";
inline constexpr std::u16string_view kAddTooManyCodes2 = u"」將有超過 15 個字碼。";
inline constexpr std::u16string_view kAddTooManyEntries = u"參考檔將超過 32767 筆資料。";
inline constexpr std::u16string_view kAddFlagDigit = u"這個字無法存入參考檔（參考檔把它當成標記）。";
inline constexpr std::u16string_view kAddNotReadBack = u"這個字無法存入參考檔（參考檔讀回時會略去它）。";
inline constexpr std::u16string_view kAddMissing1 = u"Error: 找不到 ";
inline constexpr std::u16string_view kAddMissing2 = u"！\r\n";
inline constexpr std::u16string_view kAddUnreadable1 = u"Error: 無法讀取 ";
inline constexpr std::u16string_view kAddUnreadable2 = u"！\r\n";

// The console's own texts beyond the patch's.
inline constexpr std::u16string_view kConsolePrefix = u"ombrix-cli: ";
inline constexpr std::u16string_view kConsoleYesNo = u" [y/N] ";
// The patch log's line without the line break before it.
inline constexpr std::u16string_view kConsoleNoFile = kErrorNotFound.substr(kCrLf.size());
inline constexpr std::u16string_view kConsoleAskPatch1 = u"是否修補 ";
inline constexpr std::u16string_view kConsoleAskPatch2 = u"？";
inline constexpr std::u16string_view kConsolePressEnter = u"請按 Enter 鍵結束…";
inline constexpr std::u16string_view kConsoleOutputFailed = u"無法寫入標準輸出：";
inline constexpr std::u16string_view kConsoleStopped = u"stopped; nothing changed";
inline constexpr std::u16string_view kConsoleStoppedWhole = u"stopped; the table is whole";

// check's report as lines of text.
inline constexpr std::u16string_view kCheckFile = u"參考檔：";
inline constexpr std::u16string_view kCheckSize = u"大小：";
inline constexpr std::u16string_view kCheckBytes = u" 位元組";
inline constexpr std::u16string_view kCheckSha = u"SHA-256：";
inline constexpr std::u16string_view kCheckHeader1 = u"檔頭：IndexSize ";
inline constexpr std::u16string_view kCheckHeader2 = u"，HighBitsSize ";
inline constexpr std::u16string_view kCheckHeader3 = u"，EntryCount ";
inline constexpr std::u16string_view kCheckHeader4 = u"，FlagsSize ";
inline constexpr std::u16string_view kCheckLoaded = u"原始碼數：";
inline constexpr std::u16string_view kCheckRepeats = u"移除重碼：";
inline constexpr std::u16string_view kCheckMarks1 = u"最簡碼標示：設定 ";
inline constexpr std::u16string_view kCheckMarks2 = u"，清除 ";
inline constexpr std::u16string_view kCheckImported1 = u"匯入碼數：";
inline constexpr std::u16string_view kCheckImported2 = u"（其中 ";
inline constexpr std::u16string_view kCheckImported3 = u" 個沿用短碼的候選字）";
inline constexpr std::u16string_view kCheckNoImport = u"匯入碼數：不匯入";
inline constexpr std::u16string_view kCheckCharacters1 = u"匯入字：CJK 基本區 ";
inline constexpr std::u16string_view kCheckCharacters2 = u"，擴充 A 區 ";
inline constexpr std::u16string_view kCheckCharacters3 = u"，其他 ";
inline constexpr std::u16string_view kCheckCount = u" 個";  // after kAdditionsCounts1 and 2
inline constexpr std::u16string_view kCheckHomophones = u"同音字表：";
inline constexpr std::u16string_view kCheckKept = u"保留";
inline constexpr std::u16string_view kCheckNotKept = u"不保留";
inline constexpr std::u16string_view kCheckFinal = u"最終碼數：";
inline constexpr std::u16string_view kCheckComma = u"，";
inline constexpr std::u16string_view kCheckAlready = u"已是更新後的參考檔：";
inline constexpr std::u16string_view kCheckYes = u"是";
inline constexpr std::u16string_view kCheckNo = u"否";
inline constexpr std::u16string_view kCheckRepeatRow = u"重碼";
inline constexpr std::u16string_view kCheckMarkRow = u"標示";
inline constexpr std::u16string_view kCheckArrow = u" → ";

// export's texts.
inline constexpr std::u16string_view kExportRows1 = u"：";
inline constexpr std::u16string_view kExportRows2 = u" 碼";
inline constexpr std::u16string_view kExportNothingWritten = u"; nothing written";
inline constexpr std::u16string_view kExportNoKeys =
    u" entries left out: no keys type their codes (a key missing before a later one)";
inline constexpr std::u16string_view kExportSpaces = u" entries left out: a space as a candidate, which ";
inline constexpr std::u16string_view kExportCinConverters = u"hime-cin2gtab and gcin2tab drop";
inline constexpr std::u16string_view kExportFcitx5Converter = u"libime_tabledict drops";
inline constexpr std::u16string_view kExportSelections1 = u"v/r/s/f 選字：加入 ";
inline constexpr std::u16string_view kExportSelections2 = u" 碼";
inline constexpr std::u16string_view kExportNotPlain1 = u"OUTPUT ";
inline constexpr std::u16string_view kExportNotPlain2 = u" is not a plain file";
inline constexpr std::u16string_view kExportIsTable1 = u"OUTPUT ";
inline constexpr std::u16string_view kExportIsTable2 = u" is ";
inline constexpr std::u16string_view kExportIsTable3 = u", the table or its backup, which export never writes over";
inline constexpr std::u16string_view kExportBothPaths =
    u" (export needs both PATH and OUTPUT: ombrix-cli export --format=... PATH OUTPUT)";

}  // namespace ombrix::texts
