#include "imsetup/rime.h"

#include <sstream>
#include <vector>

namespace ombrix::imsetup {

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// A line that holds nothing for YAML: blank, or a comment.
bool Empty(const std::string& line) {
    const auto first = line.find_first_not_of(" \t\r");
    return first == std::string::npos || line[first] == '#';
}

std::string Trimmed(const std::string& line) {
    const auto first = line.find_first_not_of(" \t");
    const auto last = line.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
}

}  // namespace

std::string SchemaLine(const std::string& schema) {
    return "\"schema_list/@before 0/schema\": " + schema + "  # ombrix-cli install";
}

std::optional<std::string> AddSchemaPatch(const std::string& text, const std::string& schema) {
    std::vector<std::string> lines = Lines(text);
    const std::string line = SchemaLine(schema);
    for (const std::string& l : lines) {
        if (Trimmed(l) == line) return text;  // there already
    }
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string l = lines[k];
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (!l.starts_with("patch:")) continue;
        // A block mapping: nothing after the colon but a comment.
        const std::string rest = l.substr(6);
        if (!Empty(rest)) return std::nullopt;
        // At the indent of the patch's first entry, two blanks when it has none.
        std::string indent = "  ";
        for (std::size_t n = k + 1; n < lines.size(); ++n) {
            if (Empty(lines[n])) continue;
            const auto at = lines[n].find_first_not_of(" ");
            if (at != std::string::npos && at > 0) indent = lines[n].substr(0, at);
            break;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(k) + 1, indent + line);
        return Joined(lines);
    }
    // Any top-level content of a document other than a mapping cannot take a key.
    for (const std::string& l : lines) {
        if (l.starts_with("---") || l.starts_with("...") || l.starts_with("- ") || l.starts_with("{") ||
            l.starts_with("[")) {
            return std::nullopt;
        }
    }
    lines.push_back("patch:");
    lines.push_back("  " + line);
    return Joined(lines);
}

std::optional<std::string> SelectSchema(const std::string& text, const std::string& schema, std::string& previous) {
    std::vector<std::string> lines = Lines(text);
    static const std::string key = "previously_selected_schema:";
    for (std::string& line : lines) {
        const std::string t = Trimmed(line);
        if (!t.starts_with(key) || line.empty() || line[0] != ' ') continue;
        previous = Trimmed(t.substr(key.size()));
        line = line.substr(0, line.find(key)) + key + " " + schema;
        return Joined(lines);
    }
    return std::nullopt;
}

std::string RemoveSchemaPatch(const std::string& text, const std::string& schema, bool made) {
    std::vector<std::string> lines = Lines(text);
    std::erase_if(lines, [&](const std::string& l) { return Trimmed(l) == SchemaLine(schema); });
    if (made) {
        bool onlyPatch = true;
        for (const std::string& l : lines) onlyPatch = onlyPatch && (Empty(l) || l == "patch:");
        if (onlyPatch) return "";
    }
    return Joined(lines);
}

}  // namespace ombrix::imsetup
