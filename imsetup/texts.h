// The texts install and uninstall show, as the user reads them (UTF-8; each
// line of standard error goes after "ombrix-cli: ").
#pragma once

#include <string>

namespace ombrix::imsetup::texts {

// A whole sentence with its full stop, so callers put it last, after the reason and a comma or
// colon.
inline const std::string kNothingChanged = "未做任何修改。";
inline const std::string kLockHeld = "另一個 ombrix-cli 正在安裝或移除輸入法，請稍後再試。";
inline const std::string kUnreadable1 = "無法讀取 ", kUnreadable2 = "：";
inline const std::string kNotRegular = "不是一般的檔案（資料夾、裝置、具名管道，或指向這些的連結）";
inline const std::string kDanglingLink = "連結指向的檔案不存在";
inline const std::string kTooLarge = "檔案太大";
inline const std::string kShortRead = "讀到的位元組比檔案的大小少";
// Joined as record path, then offending entry. When the record cannot be parsed at all, the entry
// named is the record's own path.
inline const std::string kForeign1 = "安裝紀錄 ", kForeign2 = " 有不是安裝寫入的項目：", kForeign3 = "；未做任何修改。";
// Follows the changed file's path, hence the leading space; the kept file's name goes between the
// halves.
inline const std::string kChanged1 = " 在安裝後已被修改，保留不動；原有的檔案仍在 ", kChanged2 = "。";
inline const std::string kChangedNoOriginal = " 在安裝後已被修改，保留不動。";
// Also shown when a signal stops an install midway, after RollBack has run.
inline const std::string kStopped = "stopped; nothing changed";
inline const std::string kProfileNoGroups1 = "fcitx5 的設定檔 ",
                         kProfileNoGroups2 = " 沒有可讀的輸入法群組（空的、只有註解，或不是 UTF-8），未做任何修改。";
inline const std::string kConverterFailed = " 無法轉換字根表，未做任何修改";
inline const std::string kKeptTyping = "保留輸入法從你的輸入記下的檔案：";
inline const std::string kCompiledRemoved = "已移除 RIME 編譯的檔案：";
inline const std::string kUnfinished = "已還原上次未完成的安裝：";

}  // namespace ombrix::imsetup::texts
