// A RIME dictionary and the schema that uses it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"

namespace ombrix::formats {

ExportText RimeTable(ExportRows& rows, const std::string& version);
// The schema: the table's codes, "`" and a reading in pinyin for luna_pinyin's
// characters with their codes as comments, and the 快打 hint of RimeHints
// where librime has its Lua plugin (without it librime leaves the filter out).
// `author` empty: the schema names none.
std::string RimeSchema(const std::string& version, const std::string& author);

// The Lua filter the schema names, as librime-lua loads it: the file
// kRimeHintFile under the user's RIME folder. A candidate typed under a code
// longer than the character's quickest code (the table's codes and the
// selection codes, each a key more where the candidate is not its first;
// ties in table order) shows the quickest as its comment.
inline constexpr char kRimeHintModule[] = "liu_hint";
inline constexpr char kRimeHintFile[] = "lua/liu_hint.lua";
ExportText RimeHints(ExportRows& rows);

}  // namespace ombrix::formats
