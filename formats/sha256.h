#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix::formats {

// SHA-256 of `bytes`, in lowercase hexadecimal.
std::string Sha256Hex(const std::vector<std::uint8_t>& bytes);

}  // namespace ombrix::formats
