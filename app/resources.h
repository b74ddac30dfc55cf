// The program's own resources: the import table, built into the program (a
// resource of the Windows programs, compiled-in bytes elsewhere).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ombrix {

// The bytes of one of the program's own resources; nothing when it cannot be read.
std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const std::u16string& type, int id);

}  // namespace ombrix
