// Key codes: up to four letters of a code packed into one number.
#pragma once

#include <array>
#include <cstdint>

namespace ombrix {

// Up to four letters of 5 bits each, the first letter in bits 19-15.
// Letters 1-26 are the keys a-z, 27-31 five further keys, 0 no key.
using KeyCode = std::int32_t;
using KeyLetters = std::array<std::uint8_t, 4>;

inline constexpr KeyCode kHighestKeyCode = 1048575;
inline constexpr std::int32_t kCodeTableSlots = 1048576;

// Letter number of a key character, "a" being 1.
constexpr std::uint8_t LetterOf(char key) { return static_cast<std::uint8_t>(key - 'a' + 1); }

// Every element must lie in 0-31; nothing is masked.
constexpr KeyCode PackKeyCode(const KeyLetters& letters) {
    return (static_cast<KeyCode>(letters[0]) << 15) | (static_cast<KeyCode>(letters[1]) << 10) |
           (static_cast<KeyCode>(letters[2]) << 5) | static_cast<KeyCode>(letters[3]);
}

// Bits above 19 are ignored.
constexpr void UnpackKeyCode(KeyCode code, KeyLetters& letters) {
    letters[0] = static_cast<std::uint8_t>((code >> 15) & 31);
    letters[1] = static_cast<std::uint8_t>((code >> 10) & 31);
    letters[2] = static_cast<std::uint8_t>((code >> 5) & 31);
    letters[3] = static_cast<std::uint8_t>(code & 31);
}

}  // namespace ombrix
