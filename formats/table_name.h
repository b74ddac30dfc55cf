// The name each table gets in the input methods: an id (the input method's
// name and its files' names) and the name shown, both from the table's file
// name, so that two tables installed side by side are two input methods.
#pragma once

#include <string>
#include <string_view>

namespace ombrix::formats {

struct TableName {
    std::string id = "liu";
    std::string shown = "嘸蝦米";
    std::string file = "liu-uni.tab";  // the table's file name, UTF-8
    bool operator==(const TableName&) const = default;
};

// The name of the table file `fileName` (its name only, UTF-8):
// "liu-uni.tab" is liu and 嘸蝦米; "liu-uniN.tab" liuN and "嘸蝦米 N"; any
// other its base name lower-cased, each run of what is no letter, digit or
// "_" between two of them one "_" (none at either end), or, where nothing is left, "liu_" and the
// first 8 hex digits of the name's SHA-256, shown as "嘸蝦米 (BASENAME)".
TableName NameOfTable(const std::string& fileName);
// The same with the id given (--id=ID); the name shown follows it.
TableName NameOfTable(const std::string& fileName, const std::string& id);

// True when `id` is one of an id's letters only (a-z, 0-9, "_"), 1 to
// kMostIdLength of them.
inline constexpr std::size_t kMostIdLength = 64;
bool IsTableId(std::string_view id);
// The input method (and its package) that already uses `id` among those
// install serves, or nullptr when none does.
const char* IdUsedBy(std::string_view id);

}  // namespace ombrix::formats
