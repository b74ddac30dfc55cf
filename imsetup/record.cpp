#include "imsetup/record.h"

#include <sstream>

namespace ombrix::imsetup {

std::optional<Record> ParseRecord(const std::string& text) {
    Record r;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, a, b, c;
        std::getline(fields, kind, '\t');
        std::getline(fields, a, '\t');
        std::getline(fields, b, '\t');
        std::getline(fields, c, '\t');
        if (kind == "file") r.files.emplace_back(a, b);
        if (kind == "kept") r.kept.emplace_back(a, b);
        if (kind == "made") r.madeFolders.push_back(a);
        if (kind == "profile") r.profile = a, r.previousDefault = b, r.profileMade = c == "made";
        if (kind == "patch") r.patches.emplace_back(a, b == "made");
        if (kind == "setting") r.pageSize = true;
        if (kind == "selected") r.selected.emplace_back(a, b);
    }
    if (r.files.empty()) return std::nullopt;
    return r;
}

std::string RecordText(const std::string& im, const Record& r) {
    std::string text = "# ombrix-cli install --for=" + im + ": what uninstall takes back\n";
    for (const auto& [file, sha] : r.files) text += "file\t" + file + "\t" + sha + "\n";
    for (const auto& [file, aside] : r.kept) text += "kept\t" + file + "\t" + aside + "\n";
    for (const std::string& folder : r.madeFolders) text += "made\t" + folder + "\n";
    if (!r.profile.empty()) {
        text += "profile\t" + r.profile + "\t" + r.previousDefault + "\t" + (r.profileMade ? "made" : "there") + "\n";
    }
    for (const auto& [file, made] : r.patches) text += "patch\t" + file + "\t" + (made ? "made" : "there") + "\n";
    if (r.pageSize) text += "setting\tlookuptablepagesize\n";
    for (const auto& [file, schema] : r.selected) text += "selected\t" + file + "\t" + schema + "\n";
    return text;
}

}  // namespace ombrix::imsetup
