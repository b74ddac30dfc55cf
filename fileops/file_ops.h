// Thin file operations and the platform test.
//
// On Windows each operation that hands a name to the system calls the wide
// (...W) function when UseWideApi is set and the ANSI (...A) one otherwise, with
// the name converted to the ANSI code page. On POSIX names are UTF-8 and the
// flag has no effect. Results are the system's own: handles are -1 when no file
// was opened, Booleans are true exactly when the call succeeded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ombrix {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

extern bool UseWideApi;

// The character that ends a directory in AppPath and GetSystemDir.
#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// The program's own directory, ending in the separator.
std::u16string GetAppPath();

FileHandle OpenForRead(const std::u16string& name);
FileHandle CreateForWrite(const std::u16string& name);
bool CloseFile(FileHandle handle);

// The byte counts the system reported are stored where `transferred` points,
// when it is given.
bool WriteBlock(FileHandle handle, const std::vector<std::uint8_t>& data, std::int32_t n,
                std::int32_t* transferred = nullptr);
// Resizes `data` to exactly n zero bytes (none for n <= 0) and reads into it.
bool ReadBlock(FileHandle handle, std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred = nullptr);
// Reads two little-endian bytes into `value`; bytes not read keep their value.
bool ReadInt16(FileHandle handle, std::int16_t& value, std::int32_t* transferred = nullptr);
// The low 32 bits of the file size, as a signed value; -1 on failure.
std::int32_t GetFileLength(FileHandle handle);
// Moves the file position back to byte 0.
bool RewindFile(FileHandle handle);
// The system's last-error code, as read right after a failed call.
std::uint32_t LastOsError();

// Never replaces an existing destination; may cross volumes.
bool MoveFileTo(const std::u16string& source, const std::u16string& destination);
bool DeleteFileAt(const std::u16string& name);
// True when a directory search finds the name; a directory counts too.
bool FileExists(const std::u16string& name);
// The system directory, ending in the separator. On POSIX it is the directory
// named by OMBRIX_SYSTEM_DIR, or /usr/share/ombrix when that is not set.
std::u16string GetSystemDir();
// True on NT-family Windows; POSIX systems count as such (wide names).
bool IsWinNT();

#ifdef _WIN32
// UTF-16 <-> the ANSI code page, for the ...A calls.
std::string ToAnsi(const std::u16string& text);
std::u16string FromAnsi(const std::string& text);
#endif

// UTF-16 <-> UTF-8, used for names on POSIX and for terminal output.
std::string ToUtf8(const std::u16string& text);
std::u16string FromUtf8(const std::string& text);

}  // namespace ombrix
