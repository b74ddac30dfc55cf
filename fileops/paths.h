// A path's folder and leaf: the one place that knows which characters
// separate a path's parts and where its last one is.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix {

// The character that ends a directory in AppPath and GetSystemDir.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// True for a character that separates a path's parts: "/" everywhere, and
// "\" on Windows too.
inline constexpr bool IsPathSeparator(char16_t c) { return c == u'/' || (kPathSeparator == u'\\' && c == u'\\'); }

// Where `path`'s leaf starts: just after its last separator; 0 when it has none.
inline std::size_t LeafStart(std::u16string_view path) {
    for (std::size_t i = path.size(); i > 0; --i) {
        if (IsPathSeparator(path[i - 1])) return i;
    }
    return 0;
}

// The name after the last separator: the whole path when it has none.
inline std::u16string LeafOf(std::u16string_view path) { return std::u16string(path.substr(LeafStart(path))); }

// The folder with its last separator; empty when the path has none (a name
// in the current folder).
inline std::u16string FolderWithSeparator(std::u16string_view path) {
    return std::u16string(path.substr(0, LeafStart(path)));
}

// The folder without its last separator: "." when the path has none, and the
// separator alone for a name in the root ("/x").
inline std::u16string FolderOf(std::u16string_view path) {
    const std::size_t start = LeafStart(path);
    if (start == 0) return u".";
    if (start == 1) return std::u16string(1, kPathSeparator);
    return std::u16string(path.substr(0, start - 1));
}

// The folder ending in a separator: the system's own added when it ends in none.
inline std::u16string WithSeparator(std::u16string folder) {
    if (folder.empty() || !IsPathSeparator(folder.back())) folder += kPathSeparator;
    return folder;
}

}  // namespace ombrix
