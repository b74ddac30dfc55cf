// The install record: what an install changed, written as lines of tab-
// separated fields, so that uninstall takes it back.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::imsetup {

struct Record {
    std::vector<std::pair<std::string, std::string>> files;     // path, SHA-256
    std::vector<std::pair<std::string, std::string>> kept;      // the user's file, where it went
    std::vector<std::string> madeFolders;                       // the outermost first
    std::string profile, previousDefault;                       // fcitx5's profile, its DefaultIM before
    bool profileMade = false;                                   // there was no profile before
    std::vector<std::pair<std::string, bool>> patches;          // RIME's default.custom.yaml, made by install
    bool pageSize = false;                                      // ibus-table's page size set in the user's settings
    std::vector<std::pair<std::string, std::string>> selected;  // RIME's user.yaml, the schema it had
};

// The record's text for the input method named `im`.
std::string RecordText(const std::string& im, const Record& record);
// The record a text holds; nothing when it names no file.
std::optional<Record> ParseRecord(const std::string& text);

}  // namespace ombrix::imsetup
