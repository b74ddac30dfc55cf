// File operations on the Windows file API: the wide call when UseWideApi is
// set, its ANSI twin with the name in the ANSI code page otherwise.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "fileops/file_faults.h"
#include "fileops/file_ops.h"

namespace ombrix {

bool UseWideApi = false;

namespace {

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

FileHandle Open(const std::u16string& name, DWORD access, DWORD share, DWORD disposition) {
    if (const FaultHit f = CheckFileFault(disposition == OPEN_EXISTING ? FileOp::Open : FileOp::Create); f.hit) {
        SetLastError(f.error);
        return kInvalidHandle;
    }
    HANDLE h = UseWideApi ? CreateFileW(Wide(name), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr)
                          : CreateFileA(ToAnsi(name).c_str(), access, share, nullptr, disposition,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    return h == INVALID_HANDLE_VALUE ? kInvalidHandle : reinterpret_cast<FileHandle>(h);
}

}  // namespace

std::string ToAnsi(const std::u16string& text) {
    if (text.empty()) return {};
    const int n =
        WideCharToMultiByte(CP_ACP, 0, Wide(text), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) {
        WideCharToMultiByte(CP_ACP, 0, Wide(text), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    }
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

std::u16string GetAppPath() {
    // The first form is the ANSI one, in which characters outside the code page
    // stand as "?"; only then is the wide module name needed.
    char ansi[MAX_PATH + 1] = {};
    const DWORD n = GetModuleFileNameA(nullptr, ansi, MAX_PATH);
    std::u16string p = FromAnsi(std::string(ansi, n));
    const auto cut = p.find_last_of(u'\\');
    p = cut == std::u16string::npos ? std::u16string() : p.substr(0, cut);
    if (p.empty() || p.back() != u'\\') p += u'\\';
    if (p.find(u'?') != std::u16string::npos) {
        if (!UseWideApi) return u"";
        wchar_t buffer[1024] = {};
        const DWORD w = GetModuleFileNameW(nullptr, buffer, 1024);
        if (w == 0) return u"";
        std::u16string full(reinterpret_cast<const char16_t*>(buffer), w);
        const auto slash = full.find_last_of(u'\\');
        if (slash == std::u16string::npos) return u"";
        p = full.substr(0, slash + 1);
    }
    return p;
}

FileHandle OpenForRead(const std::u16string& name) { return Open(name, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING); }

FileHandle CreateForWrite(const std::u16string& name) { return Open(name, GENERIC_WRITE, 0, CREATE_ALWAYS); }

bool CloseFile(FileHandle handle) { return CloseHandle(AsHandle(handle)) != 0; }

bool WriteBlock(FileHandle handle, const std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    if (transferred) *transferred = 0;
    if (n <= 0) return true;
    if (static_cast<std::size_t>(n) > data.size()) return false;
    const FaultHit fault = CheckFileFault(FileOp::Write);
    if (fault.hit && fault.kind == FaultKind::Fail) {
        SetLastError(fault.error);
        return false;
    }
    if (fault.hit) n /= 2;
    DWORD done = 0;
    const BOOL ok = WriteFile(AsHandle(handle), data.data(), static_cast<DWORD>(n), &done, nullptr);
    if (transferred) *transferred = static_cast<std::int32_t>(done);
    return ok != 0;
}

bool ReadBlock(FileHandle handle, std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    if (transferred) *transferred = 0;
    data.assign(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
    if (n <= 0) return true;
    const FaultHit fault = CheckFileFault(FileOp::Read);
    if (fault.hit && fault.kind == FaultKind::Fail) {
        SetLastError(fault.error);
        return false;
    }
    if (fault.hit) n /= 2;
    DWORD done = 0;
    const BOOL ok = ReadFile(AsHandle(handle), data.data(), static_cast<DWORD>(n), &done, nullptr);
    if (transferred) *transferred = static_cast<std::int32_t>(done);
    return ok != 0;
}

bool ReadInt16(FileHandle handle, std::int16_t& value, std::int32_t* transferred) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    DWORD done = 0;
    const BOOL ok = ReadFile(AsHandle(handle), bytes, 2, &done, nullptr);
    value = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    if (transferred) *transferred = static_cast<std::int32_t>(done);
    return ok != 0;
}

std::int32_t GetFileLength(FileHandle handle) {
    DWORD high = 0;
    return static_cast<std::int32_t>(GetFileSize(AsHandle(handle), &high));
}

bool RewindFile(FileHandle handle) {
    return SetFilePointer(AsHandle(handle), 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER;
}

std::uint32_t LastOsError() { return GetLastError(); }

bool MoveFileTo(const std::u16string& source, const std::u16string& destination) {
    if (const FaultHit f = CheckFileFault(FileOp::Move); f.hit) {
        SetLastError(f.error);
        return false;
    }
    const DWORD flags = MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH;
    return (UseWideApi ? MoveFileExW(Wide(source), Wide(destination), flags)
                       : MoveFileExA(ToAnsi(source).c_str(), ToAnsi(destination).c_str(), flags)) != 0;
}

bool DeleteFileAt(const std::u16string& name) {
    if (const FaultHit f = CheckFileFault(FileOp::Delete); f.hit) {
        SetLastError(f.error);
        return false;
    }
    return (UseWideApi ? DeleteFileW(Wide(name)) : DeleteFileA(ToAnsi(name).c_str())) != 0;
}

bool FileExists(const std::u16string& name) {
    HANDLE search;
    if (UseWideApi) {
        WIN32_FIND_DATAW found;
        search = FindFirstFileW(Wide(name), &found);
    } else {
        WIN32_FIND_DATAA found;
        search = FindFirstFileA(ToAnsi(name).c_str(), &found);
    }
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

std::u16string GetSystemDir() {
    std::u16string result;
    if (UseWideApi) {
        wchar_t buffer[260] = {};
        const UINT n = GetSystemDirectoryW(buffer, 260);
        result.assign(reinterpret_cast<const char16_t*>(buffer), n < 260 ? n : 0);
    } else {
        char buffer[260] = {};
        GetSystemDirectoryA(buffer, 260);
        buffer[259] = '\0';
        result = FromAnsi(buffer);
    }
    return result + u"\\";
}

bool IsWinNT() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = 148;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&info);
#pragma GCC diagnostic pop
    return info.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

}  // namespace ombrix
