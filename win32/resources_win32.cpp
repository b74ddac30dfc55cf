// The program's resources from its own resource section.
#include <windows.h>

#include "app/resources.h"
#include "win32/wide.h"

namespace ombrix {

std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const std::u16string& type, int id) {
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), win32::W(type));
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(first, first + size);
}

}  // namespace ombrix
