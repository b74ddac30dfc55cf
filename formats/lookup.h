// A character's codes in the table the code table holds: what `lookup`
// prints, one line a character.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::formats {

// One code a character is typed with: its keys, and the character's place
// among the code's candidates (1 for its first; a surrogate pair is one).
struct CodeOf {
    std::string keys;
    std::uint32_t position;
};
struct CharacterCodes {
    std::u16string character;
    std::vector<CodeOf> codes;
};

// The characters of `text`, one each: a surrogate pair is one, and so is a
// lone half of one.
std::vector<std::u16string> CharactersOf(std::u16string_view text);

// Each of `characters`, in their order, with its codes in the code table,
// shortest first by the effective length of the longer-code marks (the
// code's keys, plus one where the character is not the code's first
// candidate), ties in key-code order. A code no keys type is not shown.
std::vector<CharacterCodes> LookUpCodes(const std::vector<std::u16string>& characters);

// A character's line, without its line end: the character, a tab, then
// each code as CODE for a first candidate or CODE:N for the N-th, separated
// by spaces, or "（無）" for a character under no code. A lone half of a
// surrogate pair is shown as U+XXXX.
std::u16string LookupLine(const CharacterCodes& found);

}  // namespace ombrix::formats
