/*
 * Edits an fcitx5 profile as text, and reaches a running fcitx5 through gdbus. On the text side
 * Parse cuts the profile into sections whose lines keep their bytes, Get, Set and Items read or
 * change them, and Print joins them again, so what an edit leaves alone comes out as it went in.
 * Sections are referred to by their place in one vector, which holds only until one is inserted or
 * erased; both edits therefore do that last. On the bus side Fcitx5Controller sends its requests
 * through Call, quotes the names it passes, and Current picks the quoted strings out of the
 * printed replies.
 */
#include "imsetup/fcitx5.h"

#include <algorithm>
#include <map>
#include <optional>
#include <sstream>

#include "imsetup/lines.h"
#include "imsetup/run_program.h"

namespace ombrix::imsetup {

namespace {

// A line's text without its line end.
std::string Body(const std::string& line) {
    std::size_t end = line.size();
    // The line feed goes first, then a carriage return before it, so "a\r\n" and "a\n" both give
    // "a"; End relies on this to return exactly the rest.
    if (end > 0 && line[end - 1] == '\n') --end;
    if (end > 0 && line[end - 1] == '\r') --end;
    return line.substr(0, end);
}
std::string End(const std::string& line) { return line.substr(Body(line).size()); }

// One [section] of the file: its name, its header line and its lines as they
// stand, each with its own line end (the lines before the first section form
// one without a name). A section install adds is `added`: it is set apart
// from the one before by a blank line.
struct Section {
    std::string name, header;
    std::vector<std::string> lines;
    bool added = false;
};

// The file's sections, and what it starts with (a byte order mark) and the
// line end its lines use.
struct Profile {
    std::string bom, eol = "\n";
    std::vector<Section> sections;
};

Profile Parse(const std::string& text) {
    Profile p;
    // The nameless section is there from the start, so back() below is valid even for an empty
    // text or one whose first line is no header.
    p.sections.resize(1);
    Lines l = Split(text);
    p.bom = std::move(l.bom), p.eol = std::move(l.eol);
    for (std::string& line : l.lines) {
        const std::string body = Body(line);
        // The brackets must be the first and last characters of the line: "[Groups/0] " with a
        // space after it stays an ordinary line of the section before.
        if (body.size() >= 2 && body.front() == '[' && body.back() == ']') {
            p.sections.push_back({body.substr(1, body.size() - 2), std::move(line), {}});
        } else {
            p.sections.back().lines.push_back(std::move(line));
        }
    }
    return p;
}

std::string Print(const Profile& p) {
    std::string text = p.bom;
    for (const Section& s : p.sections) {
        if (s.added) {
            // A new section stands apart from the one before.
            if (text.size() > p.bom.size() && !text.ends_with("\n")) text += p.eol;
            // Text ending in "Layout=" has gained one line end above and gains a second here; text
            // ending in one line end gains one, and text ending in a blank line none. A byte order
            // mark alone counts as no text, so no blank line follows it.
            if (text.size() > p.bom.size() && !text.ends_with("\n\n") && !text.ends_with("\n\r\n")) text += p.eol;
            text += "[" + s.name + "]" + p.eol;
        } else {
            text += s.header;
        }
        for (const std::string& line : s.lines) text += line;
    }
    return text;
}

// The first line with the key counts. A key without a value gives an empty string, a missing key
// gives nothing, and the "=" in the comparison keeps "Name" from matching a longer key.
std::optional<std::string> Get(const Section& s, const std::string& key) {
    for (const std::string& line : s.lines) {
        if (line.starts_with(key + "=")) return Body(line).substr(key.size() + 1);
    }
    return std::nullopt;
}

void Set(Section& s, const std::string& key, const std::string& value, const std::string& eol) {
    for (std::string& line : s.lines) {
        if (line.starts_with(key + "=")) {
            line = key + "=" + value + End(line);
            return;
        }
    }
    // After the last line that is not blank.
    auto at = s.lines.end();
    while (at != s.lines.begin() && Body(*(at - 1)).empty()) --at;
    // The file's last line may have no line end; without one added here the new key would run on
    // in that line. This changes the string, not the vector, so `at` stays valid for the insert.
    if (at != s.lines.begin() && End(*(at - 1)).empty()) *(at - 1) += eol;
    s.lines.insert(at, key + "=" + value + eol);
}

bool AllDigits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "Groups/N" -> N, for a group's own section.
std::optional<std::string> GroupNumber(const std::string& name) {
    // An item's section starts the same way, but "Groups/0/Items/1" leaves "0/Items/1", which is
    // not all digits, so only the group's own section passes.
    if (!name.starts_with("Groups/")) return std::nullopt;
    const std::string n = name.substr(7);
    if (!AllDigits(n)) return std::nullopt;
    return n;
}

// The sections of group N's items by item number.
std::map<int, std::size_t> Items(const std::vector<Section>& sections, const std::string& n) {
    std::map<int, std::size_t> items;
    const std::string prefix = "Groups/" + n + "/Items/";
    for (std::size_t k = 0; k < sections.size(); ++k) {
        const std::string& name = sections[k].name;
        // At most five digits are taken, which keeps std::stoi within range. The map orders by
        // number and not by text, so item 10 comes after item 9 wherever they stand in the file.
        if (name.starts_with(prefix) && AllDigits(name.substr(prefix.size())) && name.size() - prefix.size() < 6) {
            items[std::stoi(name.substr(prefix.size()))] = k;
        }
    }
    return items;
}

// The header stays empty because Print writes that of an added section from its name. The blank
// last line sets the section apart from whatever follows it.
Section Item(const std::string& n, int k, const std::string& im, const std::string& eol) {
    return {"Groups/" + n + "/Items/" + std::to_string(k), "", {"Name=" + im + eol, "Layout=" + eol, eol}, true};
}

}  // namespace

std::string GroupProfile(const ProfileGroup& group) {
    std::string text =
        "[Groups/0]\nName=" + group.name + "\nDefault Layout=" + group.layout + "\nDefaultIM=" + group.defaultIm + "\n";
    for (std::size_t k = 0; k < group.items.size(); ++k) {
        text += "\n[Groups/0/Items/" + std::to_string(k) + "]\nName=" + group.items[k].first +
                "\nLayout=" + group.items[k].second + "\n";
    }
    return text + "\n[GroupOrder]\n0=" + group.name + "\n";
}

std::vector<std::string> QuotedStrings(const std::string& printed) {
    std::vector<std::string> strings;
    for (std::size_t k = 0; k < printed.size(); ++k) {
        if (printed[k] != '\'') continue;
        std::string s;
        for (++k; k < printed.size() && printed[k] != '\''; ++k) {
            // A backslash is dropped and the character after it taken as it is, so an escaped
            // quote does not end the string: 'a\'b' gives a'b.
            if (printed[k] == '\\' && k + 1 < printed.size()) ++k;
            s += printed[k];
        }
        strings.push_back(s);
    }
    return strings;
}

std::vector<ProfileGroup> ProfileGroups(const std::string& profile) {
    const std::vector<Section> sections = Parse(profile).sections;
    std::vector<ProfileGroup> groups;
    for (const Section& s : sections) {
        const auto n = GroupNumber(s.name);
        if (!n) continue;
        ProfileGroup g{
            Get(s, "Name").value_or(""), Get(s, "Default Layout").value_or(""), Get(s, "DefaultIM").value_or(""), {}};
        // fcitx5 reads a group's items from 0 up to the first number missing.
        const auto items = Items(sections, *n);
        // Items numbered 0, 1 and 3 give the first two only.
        for (int k = 0; items.count(k); ++k) {
            const Section& item = sections[items.at(k)];
            g.items.emplace_back(Get(item, "Name").value_or(""), Get(item, "Layout").value_or(""));
        }
        groups.push_back(std::move(g));
    }
    return groups;
}

std::string AddToProfile(const std::string& profile, const std::string& im, std::string& group, std::string& previous) {
    Profile parsed = Parse(profile);
    std::vector<Section>& sections = parsed.sections;
    // The group fcitx5 starts in: the first of [GroupOrder], else the first group.
    std::optional<std::string> first;
    for (const Section& s : sections) {
        if (s.name == "GroupOrder") first = Get(s, "0");
    }
    std::optional<std::size_t> at;
    for (std::size_t k = 0; k < sections.size(); ++k) {
        if (!GroupNumber(sections[k].name)) continue;
        // The first group in the file is held as the fallback, for a profile without [GroupOrder]
        // or one that names a group not found here.
        if (!at) at = k;
        if (first && Get(sections[k], "Name") == first) {
            at = k;
            break;
        }
    }
    if (!at) {
        group = "Default";
        previous.clear();
        return GroupProfile({"Default", "us", im, {{"keyboard-us", ""}, {im, ""}}});
    }
    const std::string n = *GroupNumber(sections[*at].name);
    group = Get(sections[*at], "Name").value_or("");
    // Read before Set overwrites it: the caller needs the old value to hand to RemoveFromProfile
    // later.
    previous = Get(sections[*at], "DefaultIM").value_or("");
    Set(sections[*at], "DefaultIM", im, parsed.eol);

    const auto items = Items(sections, n);
    int count = 0;
    bool there = false;
    // Counts up to the first number missing, which is the number the new item gets: after items 0
    // and 1 it becomes item 2.
    for (; items.count(count); ++count) {
        there = there || Get(sections[items.at(count)], "Name") == im;
    }
    if (!there) {
        // After the group's last section, with the keyboard first in a group of none.
        std::size_t after = *at;
        // Items may stand in the file in any order, so the furthest one decides, and the group's
        // own section does when it has none.
        for (const auto& [k, index] : items) after = std::max(after, index);
        std::vector<Section> added;
        // An empty group gets keyboard-us as item 0 and `im` as item 1, so the trigger key still
        // has a keyboard to turn off to.
        if (count == 0) added.push_back(Item(n, count++, "keyboard-us", parsed.eol));
        added.push_back(Item(n, count, im, parsed.eol));
        sections.insert(sections.begin() + static_cast<std::ptrdiff_t>(after) + 1, added.begin(), added.end());
    }
    return Print(parsed);
}

std::string RemoveFromProfile(const std::string& profile, const std::string& im, const std::string& previous) {
    Profile parsed = Parse(profile);
    std::vector<Section>& sections = parsed.sections;
    std::vector<std::size_t> gone;
    for (std::size_t g = 0; g < sections.size(); ++g) {
        const auto n = GroupNumber(sections[g].name);
        if (!n) continue;
        std::vector<std::string> left;
        int next = 0;
        // Walked in order of number, so `next` numbers the items that stay from 0: with item 1 of
        // 0, 1, 2 taken out, item 2 becomes item 1. Sections to remove are only noted, since
        // erasing here would shift the places still in use.
        for (const auto& [k, index] : Items(sections, *n)) {
            const std::string name = Get(sections[index], "Name").value_or("");
            if (name == im) {
                gone.push_back(index);
                continue;
            }
            Section& item = sections[index];
            const std::string renamed = "Groups/" + *n + "/Items/" + std::to_string(next++);
            if (renamed != item.name && !item.added) item.header = "[" + renamed + "]" + End(item.header);
            item.name = renamed;
            left.push_back(name);
        }
        if (Get(sections[g], "DefaultIM") == im) {
            const bool kept = std::find(left.begin(), left.end(), previous) != left.end();
            // The second item is preferred because the first is the one the trigger key turns off
            // to: with keyboard-us and another method left, the other becomes the default.
            Set(sections[g], "DefaultIM",
                kept              ? previous
                : left.size() > 1 ? left[1]
                : left.empty()    ? std::string()
                                  : left[0],
                parsed.eol);
        }
    }
    // From the last place to the first, so that each erase leaves the places still to come
    // unchanged.
    std::sort(gone.rbegin(), gone.rend());
    for (const std::size_t index : gone) sections.erase(sections.begin() + static_cast<std::ptrdiff_t>(index));
    return Print(parsed);
}

namespace {

// The part of the gdbus arguments these controller calls share; a method's own arguments are
// appended after it.
std::vector<std::string> Method(const std::string& name) {
    return {"--dest",      "org.fcitx.Fcitx5", "--object-path",
            "/controller", "--method",         "org.fcitx.Fcitx.Controller1." + name};
}

// A string as GVariant text reads it back: in single quotes, with quotes
// and backslashes escaped, so that a group's name is never taken as more.
std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (const char c : s) {
        if (c == '\'' || c == '\\') q += '\\';
        q += c;
    }
    return q + "'";
}

}  // namespace

Fcitx5Controller::Fcitx5Controller() : gdbus_(OnPath("gdbus")) {}

bool Fcitx5Controller::HasBus() const { return SessionBus(); }

bool Fcitx5Controller::Running() const {
    // Call dereferences gdbus_, so its presence is checked first.
    if (!HasBus() || !gdbus_) return false;
    const auto said = Call({"--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus", "--method",
                            "org.freedesktop.DBus.NameHasOwner", "org.fcitx.Fcitx5"});
    return said && said->find("true") != std::string::npos;
}

bool Fcitx5Controller::Tell(const ProfileGroup& group) const {
    // The refresh has to come before the group is sent, and a failed one ends the attempt.
    if (!Call(Method("Refresh"))) return false;
    std::string items = "[";
    for (const auto& [im, layout] : group.items) {
        // The size is above 1 once a pair follows the opening bracket, so the list reads
        // [('keyboard-us', ''), ('x', '')].
        items += (items.size() > 1 ? ", (" : "(") + Quoted(im) + ", " + Quoted(layout) + ")";
    }
    items += "]";
    std::vector<std::string> args = Method("SetInputMethodGroupInfo");
    args.insert(args.end(), {Quoted(group.name), Quoted(group.layout), items});
    return Call(args).has_value();
}

bool Fcitx5Controller::SetCurrent(const std::string& im) const {
    std::vector<std::string> args = Method("SetCurrentIM");
    args.push_back(Quoted(im));
    return Call(args).has_value();
}

std::optional<ProfileGroup> Fcitx5Controller::Current() const {
    const auto name = Call(Method("CurrentInputMethodGroup"));
    if (!name) return std::nullopt;
    const std::vector<std::string> named = QuotedStrings(*name);
    if (named.empty()) return std::nullopt;
    std::vector<std::string> args = Method("InputMethodGroupInfo");
    args.push_back(Quoted(named[0]));
    const auto info = Call(args);
    if (!info) return std::nullopt;
    const std::vector<std::string> fields = QuotedStrings(*info);
    if (fields.empty()) return std::nullopt;
    ProfileGroup g{named[0], fields[0], "", {}};
    // The first string is the group's layout and the rest are pairs of input method and layout; a
    // string left without a partner is not read. defaultIm stays empty here.
    for (std::size_t k = 1; k + 1 < fields.size(); k += 2) g.items.emplace_back(fields[k], fields[k + 1]);
    return g;
}

// Needs gdbus_ to hold a value, which CanAsk tells. The options go in front of the caller's
// arguments, and the timeout is in seconds.
std::optional<std::string> Fcitx5Controller::Call(std::vector<std::string> args) const {
    args.insert(args.begin(), {"call", "--session", "--timeout", "10"});
    return Captured(*gdbus_, args);
}

}  // namespace ombrix::imsetup
