// The program's resources from its own resource section.
#include <windows.h>

#include "ui/services.h"

namespace ombrix {

// Looks a resource up by type name and number in the running executable and returns a copy of its
// bytes, which the caller owns. A resource that cannot be found or loaded gives nullopt, not an
// empty vector.
std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const std::u16string& type, int id) {
    const auto* typeName = reinterpret_cast<const wchar_t*>(type.c_str());
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), typeName);
    if (!found) return std::nullopt;
    HGLOBAL loaded = LoadResource(nullptr, found);
    const DWORD size = SizeofResource(nullptr, found);
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes) return std::nullopt;
    const auto* first = static_cast<const std::uint8_t*>(bytes);
    return std::vector<std::uint8_t>(first, first + size);
}

}  // namespace ombrix
