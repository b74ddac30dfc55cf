#include "imsetup/record.h"

#include "formats/table_name.h"

#include <algorithm>
#include <map>

namespace ombrix::imsetup {

namespace {

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == '\t') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) line += (k ? "\t" : "") + fields[k];
    return line + "\n";
}

bool Flag(const std::string& field, const char* yes, const char* no, bool& value) {
    if (field == yes) return value = true, true;
    if (field == no) return value = false, true;
    return false;
}

// The fields of each line of a record that is not blank or a comment; none
// where a line is cut off or ends in CR.
std::optional<std::vector<std::vector<std::string>>> RecordLines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return std::nullopt;  // cut off
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\r') != std::string::npos) return std::nullopt;
        lines.push_back(Fields(line));
    }
    return lines;
}

}  // namespace

std::string RecordText(const std::string& im, const Record& r) {
    std::string text = "# ombrix-cli install --for=" + im + ": what uninstall takes back\n";
    text += Line({"state", r.done ? "done" : "planned"});
    if (!r.previous.empty()) text += Line({"previous", r.previous});
    for (const Change& c : r.changes) {
        switch (c.type) {
            case Change::Type::Folder:
                text += Line({"folder", c.path});
                break;
            case Change::Type::File:
                text += Line({"file", c.path, c.sha, c.aside, c.movedNow ? "moved" : "carried", c.saved, c.savedSha});
                break;
            case Change::Type::Edit:
                text += Line(
                    {"edit", c.path, c.kind, c.extra, c.made ? "made" : "there", c.sha, c.saved, c.savedSha, c.link});
                break;
            case Change::Type::Setting:
                text += Line({"setting", c.path, c.wasSet ? "set" : "unset", c.value});
                break;
        }
    }
    return text;
}

std::optional<Record> ParseRecord(const std::string& text) {
    if (!text.starts_with("state\t") && text.find("\nstate\t") == std::string::npos) return ParseOlderRecord(text);
    Record r;
    bool state = false;
    const auto lines = RecordLines(text);
    if (!lines) return std::nullopt;
    for (const std::vector<std::string>& f : *lines) {
        Change c;
        if (f[0] == "state" && f.size() == 2 && !state) {
            if (!Flag(f[1], "done", "planned", r.done)) return std::nullopt;
            state = true;
            continue;
        }
        if (f[0] == "previous" && f.size() == 2 && !f[1].empty()) {
            r.previous = f[1];
            continue;
        }
        if (f[0] == "folder" && f.size() == 2) {
            c.type = Change::Type::Folder, c.path = f[1];
        } else if (f[0] == "file" && f.size() == 7) {
            c.type = Change::Type::File, c.path = f[1], c.sha = f[2], c.aside = f[3];
            if (!Flag(f[4], "moved", "carried", c.movedNow)) return std::nullopt;
            c.saved = f[5], c.savedSha = f[6];
        } else if (f[0] == "edit" && f.size() == 9) {
            c.type = Change::Type::Edit, c.path = f[1], c.kind = f[2], c.extra = f[3];
            if (!Flag(f[4], "made", "there", c.made)) return std::nullopt;
            c.sha = f[5], c.saved = f[6], c.savedSha = f[7], c.link = f[8];
            if (c.kind != "profile" && c.kind != "menu" && c.kind != "selected") return std::nullopt;
        } else if (f[0] == "setting" && f.size() == 4) {
            c.type = Change::Type::Setting, c.path = f[1], c.value = f[3];
            if (!Flag(f[2], "set", "unset", c.wasSet)) return std::nullopt;
            // liu's page size, another table's ("pagesize:ID"), or ibus's engines.
            const bool pageSize =
                c.path == "pagesize" || (c.path.starts_with("pagesize:") && formats::IsTableId(c.path.substr(9)));
            if (!pageSize && c.path != "preload") return std::nullopt;
        } else {
            return std::nullopt;
        }
        if (c.path.empty()) return std::nullopt;
        if ((c.type == Change::Type::File || c.type == Change::Type::Edit) && c.sha.size() != 64) return std::nullopt;
        r.changes.push_back(std::move(c));
    }
    if (!state) return std::nullopt;
    return r;
}

namespace {

// What the earlier release did not keep: the SHA-256 of its edits, and of a
// file it kept aside but no longer names as written. No file's bytes hash
// to it, so none is taken for what install left.
const std::string kNoSha(64, '0');

bool IsSha(const std::string& s) {
    return s.size() == 64 && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::optional<Record> ParseOlderRecord(const std::string& text) {
    std::vector<Change> files, folders, menus, selected, settings, profile;
    std::vector<std::pair<std::string, std::string>> kept;
    const auto lines = RecordLines(text);
    if (!lines) return std::nullopt;
    for (const std::vector<std::string>& f : *lines) {
        if (f.size() > 1 && f[1].empty()) return std::nullopt;  // no path
        Change c;
        c.path = f.size() > 1 ? f[1] : std::string();
        if (f[0] == "file" && f.size() == 3 && IsSha(f[2])) {
            c.type = Change::Type::File, c.sha = f[2];
            files.push_back(c);
        } else if (f[0] == "kept" && f.size() == 3 && !f[2].empty()) {
            kept.emplace_back(f[1], f[2]);
        } else if (f[0] == "made" && f.size() == 2) {
            c.type = Change::Type::Folder;
            folders.push_back(c);
        } else if (f[0] == "profile" && f.size() == 4 && profile.empty()) {
            c.type = Change::Type::Edit, c.kind = "profile", c.extra = f[2], c.sha = kNoSha;
            if (!Flag(f[3], "made", "there", c.made)) return std::nullopt;
            profile.push_back(c);
        } else if (f[0] == "patch" && f.size() == 3) {
            c.type = Change::Type::Edit, c.kind = "menu", c.sha = kNoSha;
            if (!Flag(f[2], "made", "there", c.made)) return std::nullopt;
            menus.push_back(c);
        } else if (f[0] == "selected" && f.size() == 3 && !f[2].empty()) {
            c.type = Change::Type::Edit, c.kind = "selected", c.extra = f[2], c.sha = kNoSha;
            selected.push_back(c);
        } else if (f[0] == "setting" && f.size() == 2 && f[1] == "lookuptablepagesize" && settings.empty()) {
            c.type = Change::Type::Setting, c.path = "pagesize", c.wasSet = false;
            settings.push_back(c);
        } else {
            return std::nullopt;
        }
    }
    if (files.empty()) return std::nullopt;
    // Each file kept aside goes with the file written in its place; one no
    // longer written comes back only while nothing stands at its name.
    for (const auto& [path, aside] : kept) {
        // A structured binding is named through an init-capture: clang 15 captures none.
        auto it =
            std::find_if(files.begin(), files.end(), [&wanted = path](const Change& c) { return c.path == wanted; });
        if (it == files.end()) {
            Change c;
            c.type = Change::Type::File, c.path = path, c.sha = kNoSha;
            it = files.insert(files.end(), c);
        }
        if (!it->aside.empty()) return std::nullopt;
        it->aside = aside;
    }
    // Uninstall takes the changes back from the last: fcitx5's profile
    // first, then the page size, RIME's selected schemas and menus, and the
    // files, as the earlier release did; the folders after them.
    Record r;
    r.done = true;
    for (const auto* part : {&folders, &files, &menus, &selected, &settings, &profile}) {
        r.changes.insert(r.changes.end(), part->begin(), part->end());
    }
    return r;
}

}  // namespace ombrix::imsetup
