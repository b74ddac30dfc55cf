// A RIME dictionary and the schema that uses it: UTF-8, LF line ends.
#pragma once

#include <string>
#include <vector>

#include "formats/records.h"
#include "formats/table_name.h"

namespace ombrix::formats {

// The dictionary ID.dict.yaml, for the schema ID.schema.yaml (schema_id ID).
ExportText RimeTable(ExportRows& rows, const std::string& version, const TableName& name = {});
// The schema: the table's codes, "`" and a reading in pinyin for luna_pinyin's
// characters with their codes as comments, and the 快打 hint of RimeHints
// where librime has its Lua plugin (without it librime leaves the filter out).
// `author` empty: the schema names none.
std::string RimeSchema(const std::string& version, const std::string& author, const TableName& name = {});

// The Lua filter the schema names, as librime-lua loads it: the file
// RimeHintFile(id) under the user's RIME folder (module ID_hint, one for each
// table). A candidate typed under a code
// longer than the character's quickest code (the table's codes and the
// selection codes, each a key more where the candidate is not its first;
// ties in table order) shows the quickest as its comment.
std::string RimeHintModule(const std::string& id);
std::string RimeHintFile(const std::string& id);
ExportText RimeHints(ExportRows& rows, const TableName& name = {});

}  // namespace ombrix::formats
