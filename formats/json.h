#pragma once

#include <string>
#include <string_view>

namespace ombrix::formats {

// A JSON string of UTF-16 text: a lone half of a surrogate pair is written as
// its \u escape, so that the JSON is valid UTF-8 whatever the text holds.
std::string JsonString(std::u16string_view text);

}  // namespace ombrix::formats
