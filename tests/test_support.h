// Helpers shared by the tests: fixture files, scratch folders, whole-file I/O
// and small tables built in memory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "codec/stages.h"
#include "fileops/table_files.h"

namespace ombrix::test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline fs::path FixtureDir() { return fs::path(OMBRIX_FIXTURE_DIR); }
inline fs::path SampleTable() { return FixtureDir() / "sample" / "liu-uni.tab"; }
inline fs::path Expected(const std::string& name) { return FixtureDir() / "sample" / "expected" / name; }
inline fs::path ResourceFile(const std::string& name) { return fs::path(OMBRIX_RESOURCE_DIR) / name; }

inline Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::u16string U16(const fs::path& path) { return path.u16string(); }

// The names in a folder, sorted.
inline std::vector<std::string> Names(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A fresh, empty folder under the system's temporary directory, removed again
// when the object goes.
class ScratchDir {
public:
    explicit ScratchDir(const std::u16string& leaf = u"ombrix-test") {
        std::random_device random;
        path_ = fs::temp_directory_path() / (leaf + u"-" + fs::path(std::to_string(random())).u16string());
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }
    fs::path operator/(const std::string& name) const { return path_ / name; }

private:
    fs::path path_;
};

// A table file read through the file layer into the codec, as a run reads it:
// false when the file cannot be read (LoadError 2) or is refused (LoadError 1).
inline bool LoadTable(const std::u16string& path) {
    std::vector<std::uint8_t> bytes;
    if (!ReadTableFile(path, bytes)) {
        LoadError = LoadFailure::OpenSystemError;
        return false;
    }
    return LoadTableFromBytes(bytes);
}

// The codec's blocks written as a table file, safely.
inline bool SaveTable(const std::u16string& path, bool leaveOutHomophones) {
    std::vector<std::uint8_t> bytes;
    return SaveTableToBytes(leaveOutHomophones, bytes) && WriteFileSafely(path, bytes);
}

// Puts the codec's module state back to what a fresh start has.
inline void ResetCodec() {
    CodeTableClear();
    IndexSize = HighBitsSize = EntryCount = FlagsSize = MarksSize = 0;
    TailSize = 0;
    IndexBlock.clear();
    HighBitsBlock.clear();
    FlagBlock.clear();
    MarkBlock.clear();
    EntryBlock.clear();
    HomophoneBlock.clear();
    LoadError = LoadFailure::OpenNoSystemError;
    ImportTable.reset();
    ImportCount = 0;
}

// One entry of a table file made by a test.
struct FileEntry {
    KeyCode code;
    char16_t character;
    bool flag = false;
    bool mark = false;
};

inline void Put16(Bytes& bytes, std::size_t at, std::int32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// A well-formed table file of the given entries (which must be in key-code
// order) and trailing block.
inline Bytes MakeTableFile(const std::vector<FileEntry>& entries, const Bytes& tail = {},
                           std::int32_t indexSize = 2050) {
    const auto n = static_cast<std::int32_t>(entries.size());
    const std::int32_t highBits = n > 0 ? (n - 1) / 4 + 1 : 1;
    const std::int32_t flags = n > 0 ? (n - 1) / 8 + 1 : 1;
    Bytes file(static_cast<std::size_t>(indexSize + highBits + 2 * flags + 3 * n), 0);
    std::int32_t counter = 0;
    std::size_t next = 0;
    for (std::int32_t p = 0; p < 1024; ++p) {
        if (p >= 4) Put16(file, 2 * static_cast<std::size_t>(p), counter);
        while (next < entries.size() && entries[next].code / 1024 == p) ++next, ++counter;
    }
    Put16(file, 2048, counter);
    Put16(file, 0, indexSize);
    Put16(file, 2, highBits);
    Put16(file, 4, n);
    Put16(file, 6, flags);
    const std::size_t highAt = static_cast<std::size_t>(indexSize);
    const std::size_t flagAt = highAt + static_cast<std::size_t>(highBits);
    const std::size_t markAt = flagAt + static_cast<std::size_t>(flags);
    const std::size_t entryAt = markAt + static_cast<std::size_t>(flags);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& e = entries[i];
        const std::uint32_t value = ((static_cast<std::uint32_t>(e.code) & 1023u) << 14) | (e.character & 0x3FFFu);
        file[entryAt + 3 * i] = static_cast<std::uint8_t>(value >> 16);
        file[entryAt + 3 * i + 1] = static_cast<std::uint8_t>(value >> 8);
        file[entryAt + 3 * i + 2] = static_cast<std::uint8_t>(value);
        file[highAt + i / 4] |= static_cast<std::uint8_t>((e.character >> 14) << (2 * (3 - i % 4)));
        if (e.flag) file[flagAt + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        if (e.mark) file[markAt + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// The entries of a table file, read straight from its bytes (the inverse of
// MakeTableFile); `tail` receives the trailing block.
inline std::vector<FileEntry> ParseTableFile(const Bytes& file, Bytes* tail = nullptr) {
    const auto field = [&](std::size_t k) { return static_cast<std::int16_t>(file[2 * k] | (file[2 * k + 1] << 8)); };
    const std::size_t index = static_cast<std::size_t>(field(0)), high = static_cast<std::size_t>(field(1)),
                      n = static_cast<std::size_t>(field(2)), flags = static_cast<std::size_t>(field(3));
    const std::size_t flagAt = index + high, markAt = flagAt + flags, entryAt = markAt + flags;
    std::vector<FileEntry> entries;
    for (std::size_t p = 0; p < 1024; ++p) {
        // Index[0] to Index[3] share their bytes with the header and count as 0.
        const auto at = [&](std::size_t q) {
            return q < 4 ? std::size_t{0} : static_cast<std::size_t>(file[2 * q] | (file[2 * q + 1] << 8));
        };
        const std::size_t first = at(p), end = at(p + 1);
        for (std::size_t i = first; i < end; ++i) {
            const std::uint32_t v = (std::uint32_t{file[entryAt + 3 * i]} << 16) |
                                    (std::uint32_t{file[entryAt + 3 * i + 1]} << 8) | file[entryAt + 3 * i + 2];
            const auto hi = static_cast<std::uint32_t>((file[index + i / 4] >> (2 * (3 - i % 4))) & 3);
            entries.push_back(
                {static_cast<KeyCode>((p << 10) | (v >> 14)), static_cast<char16_t>((hi << 14) | (v & 0x3FFF)),
                 ((file[flagAt + i / 8] >> (7 - i % 8)) & 1) != 0, ((file[markAt + i / 8] >> (7 - i % 8)) & 1) != 0});
        }
    }
    if (tail) tail->assign(file.begin() + static_cast<std::ptrdiff_t>(entryAt + 3 * n), file.end());
    return entries;
}

// Key code of a spelled sequence: a-z, and , . ' [ ] for letters 27-31.
inline KeyCode Code(const std::string& keys) {
    KeyLetters letters{};
    for (std::size_t i = 0; i < keys.size() && i < 4; ++i) {
        const char k = keys[i];
        const std::string further = ",.'[]";
        const auto at = further.find(k);
        letters[i] = at != std::string::npos ? static_cast<std::uint8_t>(27 + at) : k == '0' ? 0 : LetterOf(k);
    }
    return PackKeyCode(letters);
}

// A character outside the BMP as a code table holds it: two entries, the
// high and the low surrogate, each with the flag digit.
inline std::u16string Pair(char32_t point, char16_t digit) {
    const char32_t v = point - 0x10000;
    return {static_cast<char16_t>(0xD800 + (v >> 10)), digit, static_cast<char16_t>(0xDC00 + (v & 0x3FF)), digit};
}

// The keys that type a code (the inverse of Code), or "" when a key is
// missing before a later one: no keys type such a code.
inline std::string Spelled(KeyCode code) {
    KeyLetters letters{};
    UnpackKeyCode(code, letters);
    std::string keys;
    bool ended = false;
    for (const std::uint8_t letter : letters) {
        if (letter == 0) {
            ended = true;
        } else if (ended) {
            return "";
        } else {
            keys += letter <= 26 ? static_cast<char>('a' + letter - 1) : ",.'[]"[letter - 27];
        }
    }
    return keys;
}

}  // namespace ombrix::test
