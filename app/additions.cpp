#include "app/additions.h"

#include <string_view>

#include "app/patch_command.h"
#include "app/texts.h"
#include "fileops/table_files.h"
#include "text/utf.h"

namespace ombrix {

std::u16string AdditionsOverride;
// Tested first in AdditionsFor, so it wins even when AdditionsOverride names a file.
bool AdditionsOff = false;

namespace {

using namespace texts;

// The letter of a key of the table, upper case taken as lower; 0 for a
// character that is no key.
std::uint8_t KeyLetter(char c) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c >= 'a' && c <= 'z') return LetterOf(c);
    constexpr std::string_view kFurther = ",.'[]";
    const auto at = kFurther.find(c);
    // The further keys follow on from 27 in the order of kFurther: a comma gives 27, a closing
    // bracket 31. None of them can be mistaken for the 0 that means no key.
    return at == std::string_view::npos ? 0 : static_cast<std::uint8_t>(27 + at);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// What is wrong with one line, or nothing; `addition` filled when it is an entry.
std::u16string_view ParseLine(std::string_view line, std::int32_t number, std::vector<UserAddition>& out) {
    std::size_t at = 0;
    while (at < line.size() && IsBlank(line[at])) ++at;
    std::size_t end = line.size();
    while (end > at && IsBlank(line[end - 1])) --end;
    if (at == end || line[at] == '#') return {};
    line = line.substr(at, end - at);

    // The whole line must be UTF-8 that carries over unchanged, with every
    // surrogate in a pair.
    const std::string bytes(line);
    const std::u16string text = FromUtf8(bytes);
    if (ToUtf8(text) != bytes) return kAddNotUtf8;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            ++i;
        } else if (IsSurrogate(text[i])) {
            return kAddLoneSurrogate;
        }
    }

    std::size_t keysEnd = 0;
    while (keysEnd < line.size() && !IsBlank(line[keysEnd])) ++keysEnd;
    const std::string_view keys = line.substr(0, keysEnd);
    if (keys.empty() || keys.size() > 4) return kAddBadKeys;
    KeyLetters letters{};
    for (std::size_t k = 0; k < keys.size(); ++k) {
        letters[k] = KeyLetter(keys[k]);
        if (letters[k] == 0) return kAddBadKeys;
    }
    std::size_t from = keysEnd;
    while (from < line.size() && IsBlank(line[from])) ++from;
    if (from == line.size()) return kAddNoCharacter;
    const std::u16string character = FromUtf8(std::string(line.substr(from)));
    // Code points of the rest: a control anywhere is named as such, then
    // anything beyond one character (a second character, a variation
    // selector, a blank and more) is too much.
    std::size_t points = 0;
    for (std::size_t i = 0; i < character.size(); ++i, ++points) {
        char32_t c = character[i];
        if (IsHighSurrogate(character[i])) {
            c = CodePointOf(character[i], character[i + 1]);
            ++i;
        }
        if (IsControlCharacter(c)) return kAddControl;
    }
    if (points != 1) return kAddManyCharacters;
    out.push_back({PackKeyCode(letters), character, number});
    return {};
}

std::u16string Decimal(std::int64_t n) {
    const std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
}

std::u16string LineError(const AdditionsSource& source, std::int32_t line, std::u16string_view problem) {
    return Join({kAdditionsError1, source.name, kAdditionsError2, Decimal(line), kAdditionsError3, problem, kCrLf});
}

}  // namespace

// With the lines "# x", ",. X" and "]", the first is skipped, the second gives an entry with
// number 2, and the third fails with badLine 3 and kAddNoCharacter. The entries before the bad
// line stay in `additions`; badLine and problem are set only on failure.
bool ParseAdditions(const std::vector<std::uint8_t>& bytes, std::vector<UserAddition>& additions, std::int32_t& badLine,
                    std::u16string& problem) {
    additions.clear();
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::int32_t number = 0;
    while (!text.empty()) {
        const auto cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        // Blank and comment lines count too, so the number matches what a text editor shows.
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        const std::u16string_view wrong = ParseLine(line, number, additions);
        if (!wrong.empty()) {
            badLine = number;
            problem = std::u16string(wrong);
            return false;
        }
    }
    return true;
}

// After a bad line the result still holds the entries read before it, so `ok` has to be tested
// before they are used.
AdditionsRead ReadAdditions(const AdditionsSource& source) {
    AdditionsRead read;
    std::vector<std::uint8_t> bytes;
    const FileOutcome got = ReadTableFile(source.path, bytes);
    if (!got) {
        if (got.cause == FileCause::Missing) {
            read.error = Join({kAddMissing1, source.path, kAddMissing2});
        } else {
            read.error = Join({kAddUnreadable1, source.path, kAddUnreadable2}) + ReasonLine(got, source.path, false);
        }
        return read;
    }
    std::int32_t line = 0;
    std::u16string problem;
    if (!ParseAdditions(bytes, read.additions, line, problem)) {
        read.error = LineError(source, line, problem);
        return read;
    }
    read.ok = true;
    return read;
}

std::u16string AdditionsResultLines(const AdditionsSource& source, const AdditionsRead& read, bool ok,
                                    const AdditionsOutcome& outcome) {
    if (!read.ok) return read.error;
    switch (outcome.refusal) {
        case AdditionsOutcome::Refusal::None:
            if (!ok) break;
            return Join({kAdditionsCounts1, Decimal(outcome.added), kAdditionsCounts2, Decimal(outcome.skipped),
                         kAdditionsCounts3});
        case AdditionsOutcome::Refusal::TooManyEntries:
            return LineError(source, outcome.line, kAddTooManyEntries);
        case AdditionsOutcome::Refusal::FlagDigit:
            return LineError(source, outcome.line, kAddFlagDigit);
        case AdditionsOutcome::Refusal::NotReadBack:
            return LineError(source, outcome.line, kAddNotReadBack);
        case AdditionsOutcome::Refusal::TooManyCodes:
            for (const UserAddition& a : read.additions) {
                if (a.line == outcome.line) {
                    return LineError(source, outcome.line, Join({kAddTooManyCodes1, a.character, kAddTooManyCodes2}));
                }
            }
            break;
    }
    return {};
}

}  // namespace ombrix
