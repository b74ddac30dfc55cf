#include "imsetup/record.h"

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
    Record r;
    bool state = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) return std::nullopt;  // cut off
        const std::string line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line.find('\r') != std::string::npos) return std::nullopt;
        const std::vector<std::string> f = Fields(line);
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
            if (c.path != "pagesize" && c.path != "preload") return std::nullopt;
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

}  // namespace ombrix::imsetup
