// The install record: every change an install makes, in the order it makes
// them, each with what stood there before, written as lines of tab-separated
// fields before the first change ("planned") and again after the last
// ("done"), so that a run cut off is taken back and uninstall takes back a
// finished one.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrix::imsetup {

struct Change {
    enum class Type { Folder, File, Edit, Setting };
    Type type = Type::Folder;
    std::string path;  // Setting: the setting's name (pagesize, preload)
    // File and Edit: the SHA-256 of what install wrote.
    std::string sha;
    // File: the user's file kept aside under this name ("" none); `movedNow`:
    // by this run (an earlier install's stays when this one is taken back).
    std::string aside;
    bool movedNow = false;
    // File and Edit: where this run keeps the bytes it replaces, and their
    // SHA-256 ("" when nothing stood there).
    std::string saved, savedSha;
    // Edit: which file (profile, menu, selected), what it held before the
    // first install (fcitx5's default input method, RIME's schema), whether
    // the first install made it, and the link that stood at its name.
    std::string kind, extra, link;
    bool made = false;
    // Setting: whether it had a value, and the value (as dconf prints it).
    bool wasSet = false;
    std::string value;
    bool operator==(const Change&) const = default;
};

struct Record {
    bool done = false;
    std::vector<Change> changes;
    // Where this run keeps the record of an earlier install it replaces ("" none).
    std::string previous;
    bool operator==(const Record&) const = default;
};

// The record's text for the input method named `im`.
std::string RecordText(const std::string& im, const Record& record);
// The record a text holds; nothing when a line is not one of the record's,
// or a field holds what a record cannot (no path, a tab or a line end). A
// text without a state line is read as the earlier release's record.
std::optional<Record> ParseRecord(const std::string& text);
// The earlier release's record (lines file, kept, made, profile, patch,
// setting and selected, without a state line) as a finished install's
// record that takes back the same: the files it wrote whole with their
// SHA-256, each with the user's file it kept aside, the folders it made,
// fcitx5's profile with its earlier default input method, RIME's menu
// patches and selected schemas, and ibus-table's page size, which had no
// earlier value kept and is reset. Nothing when a line is not one of that
// record's or names no file written.
std::optional<Record> ParseOlderRecord(const std::string& text);

}  // namespace ombrix::imsetup
