// The file layer's core on the Windows file API: the wide call when UseWideApi
// is set, its ANSI twin with the name in the ANSI code page otherwise.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "fileops/file_ops.h"
#include "fileops/platform.h"
#include "fileops/win32_handle.h"

namespace ombrix {

bool UseWideApi = false;

namespace {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 strings pass to the wide calls as they are");

// A name for the wide calls. An absolute name of MAX_PATH or more is given the
// "\\?\" form, which the calls accept at any length on every Windows version.
std::wstring Wide(const std::u16string& name) {
    std::wstring text(name.begin(), name.end());
    if (text.size() < MAX_PATH - 12 || text.starts_with(L"\\\\?\\")) return text;
    for (auto& c : text) {
        if (c == L'/') c = L'\\';
    }
    // The "\\?\" form takes names as they are: "." and ".." would be names too.
    if (text.find(L"\\.\\") != std::wstring::npos || text.find(L"\\..\\") != std::wstring::npos) return text;
    if (text.size() > 2 && text[1] == L':' && text[2] == L'\\') return L"\\\\?\\" + text;
    if (text.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + text.substr(2);
    return text;
}

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle FromHandle(HANDLE h) { return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h); }

HANDLE CreateFileBoth(const std::u16string& name, DWORD access, DWORD share, DWORD disposition, DWORD flags) {
    return UseWideApi ? CreateFileW(Wide(name).c_str(), access, share, nullptr, disposition, flags, nullptr)
                      : CreateFileA(ToAnsi(name).c_str(), access, share, nullptr, disposition, flags, nullptr);
}

DWORD Attributes(const std::u16string& name) {
    return UseWideApi ? GetFileAttributesW(Wide(name).c_str()) : GetFileAttributesA(ToAnsi(name).c_str());
}

}  // namespace

std::string ToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    const auto* wide = reinterpret_cast<const wchar_t*>(text.c_str());
    const int n = WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, 0, wide, static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::u16string FromAnsi(const std::string& text) {
    if (text.empty()) return {};
    const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<std::size_t>(n > 0 ? n : 0), u'\0');
    if (n > 0) {
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(out.data()), n);
    }
    return out;
}

namespace {

// The program's file name from GetModuleFileNameA or W, with a buffer that
// grows until the name fits; `whole` tells whether it did.
template <typename Char, typename Call>
std::basic_string<Char> ModuleFileName(Call call, bool& whole) {
    std::basic_string<Char> buffer(MAX_PATH, Char{});
    whole = false;
    for (int round = 0; round < 8; ++round) {
        const DWORD n = call(buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A name that did not fit comes back cut, as n = size (Windows XP) or
        // n = size - 1 (later systems and Wine): only a shorter one is whole.
        if (n + 1 < buffer.size()) {
            buffer.resize(n);
            whole = true;
            return buffer;
        }
        buffer.resize(buffer.size() * 4);
    }
    return {};
}

}  // namespace

std::u16string GetAppPath() {
    // The first form is the ANSI one, in which characters outside the code page
    // stand as "?"; then, or when the name did not fit, the wide module name is
    // needed. A directory cut from a name that did not fit would be another one.
    bool whole = false;
    const std::string ansi =
        ModuleFileName<char>([](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); }, whole);
    std::u16string p = FromAnsi(ansi);
    p = WithSeparator(FolderWithSeparator(p));
    if (whole && ansi.size() + 1 < MAX_PATH && p.find(u'?') == std::u16string::npos) return p;
    if (!UseWideApi) return u"";
    const std::wstring wide = ModuleFileName<wchar_t>(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }, whole);
    if (!whole) return u"";
    return FolderWithSeparator(std::u16string(wide.begin(), wide.end()));
}

std::u16string ProgramFilePath() {
    bool whole = false;
    const std::wstring wide = ModuleFileName<wchar_t>(
        [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); }, whole);
    return whole ? std::u16string(wide.begin(), wide.end()) : std::u16string();
}

namespace {

// A system directory with a buffer that grows to its length.
std::u16string SystemFolder(UINT (*wideCall)(LPWSTR, UINT), UINT (*ansiCall)(LPSTR, UINT)) {
    if (UseWideApi) {
        const UINT needed = wideCall(nullptr, 0);
        if (needed == 0) return {};
        std::wstring buffer(needed, L'\0');
        const UINT n = wideCall(buffer.data(), needed);
        if (n == 0 || n >= needed) return {};
        return std::u16string(buffer.begin(), buffer.begin() + n);
    }
    const UINT needed = ansiCall(nullptr, 0);
    if (needed == 0) return {};
    std::string buffer(needed, '\0');
    const UINT n = ansiCall(buffer.data(), needed);
    if (n == 0 || n >= needed) return {};
    buffer.resize(n);
    return FromAnsi(buffer);
}

bool HoldsTable(const std::u16string& folder) { return !folder.empty() && FileExists(folder + u"\\liu-uni.tab"); }

}  // namespace

std::u16string GetSystemDir() {
    // A 64-bit program's system directory is System32, while an input method
    // built as a 32-bit program keeps its table in the WOW64 one (SysWOW64):
    // take the folder that holds the table.
    const std::u16string system = SystemFolder(&GetSystemDirectoryW, &GetSystemDirectoryA);
    if (!HoldsTable(system)) {
        const std::u16string wow64 = SystemFolder(&GetSystemWow64DirectoryW, &GetSystemWow64DirectoryA);
        if (HoldsTable(wow64)) return wow64 + u"\\";
    }
    return system + u"\\";
}

bool HasSystemDir() { return true; }

bool IsWinNT() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

namespace platform {

FileHandle Open(const std::u16string& name, OpenMode mode) {
    switch (mode) {
        case OpenMode::ReadShared:
            return FromHandle(
                CreateFileBoth(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL));
        case OpenMode::ReadNoFollow: {
            // The link itself, not what it leads to, so that a link is seen and
            // refused; shared for delete, so that the checked file can be
            // renamed while this handle holds it.
            // Shared for writing too, so that the file can be flushed by name
            // (a handle opened for reading cannot flush); a change made
            // meanwhile shows in its modification time, which is checked.
            HANDLE h = CreateFileBoth(name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
            UniqueHandle owner(h);
            if (h == INVALID_HANDLE_VALUE) return kInvalidHandle;
            BY_HANDLE_FILE_INFORMATION info{};
            if (!GetFileInformationByHandle(h, &info) ||
                (info.dwFileAttributes &
                 (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
                SetLastError(ERROR_BAD_FILE_TYPE);
                return kInvalidHandle;
            }
            return FromHandle(owner.Release());
        }
        case OpenMode::CreateNew:
            // GENERIC_READ too, so that the same handle can flush.
            return FromHandle(CreateFileBoth(name, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL));
    }
    return kInvalidHandle;
}

bool Close(FileHandle handle) { return CloseHandle(AsHandle(handle)) != 0; }

bool ReadSome(FileHandle handle, std::uint8_t* data, std::int32_t n, std::int32_t& moved) {
    DWORD done = 0;
    const BOOL ok = ReadFile(AsHandle(handle), data, static_cast<DWORD>(n), &done, nullptr);
    moved = static_cast<std::int32_t>(done);
    return ok != 0;
}

bool WriteSome(FileHandle handle, const std::uint8_t* data, std::int32_t n, std::int32_t& moved) {
    DWORD done = 0;
    const BOOL ok = WriteFile(AsHandle(handle), data, static_cast<DWORD>(n), &done, nullptr);
    moved = static_cast<std::int32_t>(done);
    if (ok && done == 0) {
        SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return ok != 0;
}

std::int64_t Length(FileHandle handle) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(AsHandle(handle), &size)) return -1;
    return static_cast<std::int64_t>(size.QuadPart);
}

bool Flush(FileHandle handle) { return FlushFileBuffers(AsHandle(handle)) != 0; }

bool CopyOwnership(const std::u16string& model, FileHandle handle) {
    const DWORD attributes = Attributes(model);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    // The read-only bit stays off: the rename over the table needs a writable file.
    const DWORD kept =
        attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (kept == 0) return true;
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(AsHandle(handle), FileBasicInfo, &info, sizeof info)) return false;
    info.FileAttributes = kept | FILE_ATTRIBUTE_ARCHIVE;
    return SetFileInformationByHandle(AsHandle(handle), FileBasicInfo, &info, sizeof info) != 0;
}

bool FlushNamed(const std::u16string& name) {
    HANDLE h = CreateFileBoth(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    return FlushFileBuffers(h) != 0;
}

bool Link(const std::u16string& existing, const std::u16string& name) {
    return (UseWideApi ? CreateHardLinkW(Wide(name).c_str(), Wide(existing).c_str(), nullptr)
                       : CreateHardLinkA(ToAnsi(name).c_str(), ToAnsi(existing).c_str(), nullptr)) != 0;
}

FileKind Kind(const std::u16string& name) {
    const DWORD attributes = Attributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FileKind::Missing;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return FileKind::Link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FileKind::Directory;
    if (attributes & FILE_ATTRIBUTE_DEVICE) return FileKind::Other;
    return FileKind::Regular;
}

namespace {

// A handle on whatever the name leads to, for asking what it is.
HANDLE OpenForQuery(const std::u16string& name) {
    return CreateFileBoth(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS);
}

}  // namespace

bool Identity(const std::u16string& name, FileIdentity& identity) {
    HANDLE h = OpenForQuery(name);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    if (!ok) return false;
    identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
}

namespace {

FileStamp StampFrom(const BY_HANDLE_FILE_INFORMATION& info) {
    FileStamp stamp;
    stamp.identity = {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    stamp.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    stamp.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                               info.ftLastWriteTime.dwLowDateTime);
    return stamp;
}

}  // namespace

bool StampOf(FileHandle handle, FileStamp& stamp) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(AsHandle(handle), &info)) return false;
    stamp = StampFrom(info);
    return true;
}

bool StampAt(const std::u16string& name, FileStamp& stamp) {
    HANDLE h = CreateFileBoth(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    if (!ok) return false;
    stamp = StampFrom(info);
    return true;
}

bool CanRemoveSecondName(const std::u16string&) { return true; }

}  // namespace platform

bool CanTakeSecondName(const std::u16string& name) {
    HANDLE h = CreateFileBoth(name, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    return true;
}

bool HasReadOnlyAttribute(const std::u16string& name) {
    const DWORD attributes = Attributes(name);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

bool SetReadOnlyAttribute(const std::u16string& name, bool readOnly) {
    const DWORD attributes = Attributes(name);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    const DWORD wanted = readOnly ? attributes | FILE_ATTRIBUTE_READONLY : attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    if (wanted == attributes) return true;
    return (UseWideApi ? SetFileAttributesW(Wide(name).c_str(), wanted)
                       : SetFileAttributesA(ToAnsi(name).c_str(), wanted)) != 0;
}

namespace platform {

bool Exchange(const std::u16string&, const std::u16string&) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool ExchangeUnsupported(std::uint32_t code) { return code == ERROR_NOT_SUPPORTED; }

namespace {

// True when a new file can be made in the folder: what writing there needs.
bool FolderTakesNewFiles(const std::u16string& folder) {
    const std::string number = std::to_string(GetCurrentProcessId());
    const std::u16string probe =
        WithSeparator(folder) + u"~ombrix-probe-" + std::u16string(number.begin(), number.end()) + u".tmp";
    HANDLE h = CreateFileBoth(probe, GENERIC_WRITE, 0, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() != ERROR_ACCESS_DENIED;
    return true;
}

}  // namespace

FileCause Diagnose(std::uint32_t code, FileCause cause, std::initializer_list<const std::u16string*> files,
                   bool folderRefuses) {
    if (cause != FileCause::AccessDenied || code != ERROR_ACCESS_DENIED || files.size() == 0) return cause;
    if (folderRefuses) return FileCause::AccessDenied;
    for (const std::u16string* file : files) {
        if (!file) continue;
        const DWORD attributes = Attributes(*file);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
            !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            return FileCause::ReadOnlyFile;
        }
    }
    for (const std::u16string* file : files) {
        if (!file || Attributes(*file) == INVALID_FILE_ATTRIBUTES) continue;
        // A rename or delete opens the file for delete access: another
        // program's handle that does not share that, or a file being
        // deleted, refuses it.
        HANDLE h = CreateFileBoth(*file, DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        const UniqueHandle owner(h);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == 303)
                return FileCause::InUse;
            // The file's own rights refuse this account.
            if (error == ERROR_ACCESS_DENIED) return FileCause::AccessDenied;
        }
    }
    const std::u16string* first = files.size() > 0 ? *files.begin() : nullptr;
    if (first && !FolderTakesNewFiles(FolderOf(*first))) return FileCause::AccessDenied;
    // The folder may be written and the files are neither read-only nor held
    // unshared: what refuses them is a mapping of the file, or a file that
    // is being deleted.
    return FileCause::InUse;
}

bool ReadsAsTableStart(const std::u16string& name) {
    HANDLE h = CreateFileBoth(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    unsigned char header[8] = {};
    DWORD got = 0;
    const BOOL ok = ReadFile(h, header, sizeof header, &got, nullptr);
    return ok && (got == 0 || (got == sizeof header && TableHeaderLooksRight(header)));
}

std::u16string FinalPath(const std::u16string& name) {
    HANDLE h = OpenForQuery(name);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return {};
    std::wstring buffer(MAX_PATH, L'\0');
    DWORD n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    if (n >= buffer.size()) {
        buffer.resize(n + 1);
        n = GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
    }
    if (n == 0 || n >= buffer.size()) return {};
    buffer.resize(n);
    if (buffer.starts_with(L"\\\\?\\UNC\\")) {
        buffer = L"\\\\" + buffer.substr(8);
    } else if (buffer.starts_with(L"\\\\?\\")) {
        buffer.erase(0, 4);
    }
    return std::u16string(buffer.begin(), buffer.end());
}

bool IsOwnLeftover(const std::u16string& name) {
    if (Kind(name) != FileKind::Regular) return false;
    HANDLE h = OpenForQuery(name);
    const UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL ok = GetFileInformationByHandle(h, &info);
    return ok && info.nNumberOfLinks == 1;
}

FileCause Classify(std::uint32_t code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
            return FileCause::Missing;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
        case 303:   // ERROR_DELETE_PENDING
        case 1175:  // ERROR_UNABLE_TO_REMOVE_REPLACED: the file replaced is held
        case 1176:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT
        case 1177:  // ERROR_UNABLE_TO_MOVE_REPLACEMENT_2
            return FileCause::InUse;
        case ERROR_WRITE_PROTECT:
            return FileCause::ReadOnly;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case 1295:  // ERROR_DISK_QUOTA_EXCEEDED
            return FileCause::DiskFull;
        case ERROR_ACCESS_DENIED:
        case ERROR_PRIVILEGE_NOT_HELD:
            return FileCause::AccessDenied;
        case ERROR_DIRECTORY:
        case ERROR_BAD_FILE_TYPE:
            return FileCause::NotRegular;
        default:
            return FileCause::Other;
    }
}

std::u16string Message(std::uint32_t code) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
    std::u16string out;
    if (n != 0 && text) out.assign(text, text + n);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == u'\r' || out.back() == u'\n' || out.back() == u' ')) out.pop_back();
    if (out.empty()) {
        const std::string number = std::to_string(code);
        out = u"error " + std::u16string(number.begin(), number.end());
    }
    return out;
}

bool Move(const std::u16string& source, const std::u16string& destination, bool replace) {
    // A replacing rename stays on its volume, so that it is one step.
    const DWORD flags =
        replace ? MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH : MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    if (replace) {
        // MoveFileEx would replace an empty directory's name on some systems; a
        // table is never replaced by or with anything but a file.
        const DWORD attributes = Attributes(destination);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            SetLastError(ERROR_DIRECTORY);
            return false;
        }
    }
    return (UseWideApi ? MoveFileExW(Wide(source).c_str(), Wide(destination).c_str(), flags)
                       : MoveFileExA(ToAnsi(source).c_str(), ToAnsi(destination).c_str(), flags)) != 0;
}

bool FlushFolderOf(const std::u16string&) { return true; }

bool Delete(const std::u16string& name) {
    return (UseWideApi ? DeleteFileW(Wide(name).c_str()) : DeleteFileA(ToAnsi(name).c_str())) != 0;
}

bool Exists(const std::u16string& name) {
    HANDLE search;
    if (UseWideApi) {
        WIN32_FIND_DATAW found;
        search = FindFirstFileW(Wide(name).c_str(), &found);
    } else {
        WIN32_FIND_DATAA found;
        search = FindFirstFileA(ToAnsi(name).c_str(), &found);
    }
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

bool IsRegularFile(const std::u16string& name) {
    const DWORD attributes = Attributes(name);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

LockResult TakeLock(const std::u16string& name, FileHandle& handle) {
    // Unshared, so that a second opener fails; deleted when its last handle
    // closes, which the system does for a process that ends in any way.
    HANDLE h = CreateFileBoth(name, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE);
    UniqueHandle owner(h);
    if (h == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return LockResult::Busy;
        // A lock file that another holder is deleting is not yet gone.
        if (error == ERROR_ACCESS_DENIED && Attributes(name) != INVALID_FILE_ATTRIBUTES) return LockResult::Busy;
        SetLastError(error);
        return LockResult::Failed;
    }
    handle = reinterpret_cast<FileHandle>(owner.Release());
    return LockResult::Taken;
}

void ReleaseLock(const std::u16string&, FileHandle handle) {
    const UniqueHandle lock(handle != kInvalidHandle ? AsHandle(handle) : nullptr);
}

void SetLastOsError(std::uint32_t code) { SetLastError(code); }

std::uint32_t LastOsError() { return GetLastError(); }

}  // namespace platform
}  // namespace ombrix
