#include "imsetup/rime.h"

#include <vector>

#include "imsetup/lines.h"

namespace ombrix::imsetup {

namespace {

// A line that holds nothing for YAML: blank, or a comment.
bool Empty(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r\n");
    return first == std::string::npos || line[first] == '#';
}

std::string Trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

// The length of the key `patch` at the start of a top-level line, plain or
// quoted, with its colon; 0 when the line is not that key.
std::size_t PatchKey(const std::string& line) {
    for (const char* key : {"patch:", "\"patch\":", "'patch':"}) {
        const std::string k = key;
        if (line.starts_with(k)) return k.size();
        // A space may stand before the colon.
        const std::string spaced = k.substr(0, k.size() - 1) + " :";
        if (line.starts_with(spaced)) return spaced.size();
    }
    return 0;
}

}  // namespace

// The `patch:` key install adds to a file that has none, marked as its own so
// that uninstall can take it out again once nothing stands under it.
const std::string kAddedPatchKey = "patch:  # ombrix-cli install";

std::string SchemaLine(const std::string& schema) {
    return "\"schema_list/@before 0/schema\": " + schema + "  # ombrix-cli install";
}

std::optional<std::string> AddSchemaPatch(const std::string& text, const std::string& schema) {
    Lines l = Split(text);
    std::vector<std::string>& lines = l.lines;
    const std::string line = SchemaLine(schema);
    for (const std::string& one : lines) {
        if (Trimmed(one) == line) return text;  // there already
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::size_t key = PatchKey(lines[k]);
        if (key == 0) continue;
        // A block mapping: nothing after the colon but a comment.
        if (!Empty(lines[k].substr(key))) return std::nullopt;
        // At the indent of the patch's first entry, two blanks when it has none.
        std::string indent = "  ";
        for (std::size_t n = k + 1; n < lines.size(); ++n) {
            if (Empty(lines[n])) continue;
            const auto at = lines[n].find_first_not_of(" ");
            if (at != std::string::npos && at > 0) indent = lines[n].substr(0, at);
            break;
        }
        std::string end = l.eol;
        if (!lines[k].ends_with("\n")) lines[k] += l.eol, end.clear();  // the file's last line, without its end
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, indent + line + end);
        return Joined(l);
    }
    // Any top-level content of a document other than a mapping cannot take a key.
    for (const std::string& one : lines) {
        if (one.starts_with("---") || one.starts_with("...") || one.starts_with("- ") || one.starts_with("{") ||
            one.starts_with("[")) {
            return std::nullopt;
        }
    }
    if (!lines.empty() && !lines.back().ends_with("\n")) lines.back() += l.eol;
    lines.push_back(kAddedPatchKey + l.eol);
    lines.push_back("  " + line + l.eol);
    return Joined(l);
}

std::optional<std::string> SelectSchema(const std::string& text, const std::string& schema, std::string& previous) {
    Lines l = Split(text);
    static const std::string key = "previously_selected_schema:";
    for (std::string& line : l.lines) {
        const std::string t = Trimmed(line);
        if (!t.starts_with(key) || line.empty() || line[0] != ' ') continue;
        previous = Trimmed(t.substr(key.size()));
        const std::string end = line.substr(line.find_last_not_of("\r\n") + 1);
        line = line.substr(0, line.find(key)) + key + " " + schema + end;
        return Joined(l);
    }
    return std::nullopt;
}

std::string RemoveSchemaPatch(const std::string& text, const std::string& schema, bool made) {
    Lines l = Split(text);
    std::vector<std::string>& lines = l.lines;
    std::erase_if(lines, [&](const std::string& one) { return Trimmed(one) == SchemaLine(schema); });
    // The key install added goes too, unless the user has put something under it since.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (Trimmed(lines[k]) != kAddedPatchKey) continue;
        std::size_t next = k + 1;
        while (next < lines.size() && Empty(lines[next])) ++next;
        const bool holds = next < lines.size() && (lines[next][0] == ' ' || lines[next][0] == '\t');
        if (!holds) lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(k));
        break;
    }
    if (made) {
        bool onlyPatch = true;
        for (const std::string& one : lines) onlyPatch = onlyPatch && (Empty(one) || Trimmed(one) == "patch:");
        if (onlyPatch) return "";
    }
    return Joined(l);
}

}  // namespace ombrix::imsetup
