// File operations on POSIX systems. Names are UTF-8; UseWideApi has no effect.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "fileops/file_faults.h"
#include "fileops/file_ops.h"

namespace ombrix {

bool UseWideApi = false;

namespace {

std::string Native(const std::u16string& name) { return ToUtf8(name); }

// Moves up to n bytes, retrying after interruptions and partial transfers,
// until all are moved, the file ends or the call fails. `total` counts the
// bytes moved; the result is false only when a call failed.
bool ReadFully(int fd, std::uint8_t* data, std::int32_t n, std::int32_t& total) {
    total = 0;
    while (total < n) {
        const ssize_t got = ::read(fd, data + total, static_cast<std::size_t>(n - total));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;
        total += static_cast<std::int32_t>(got);
    }
    return true;
}

bool WriteFully(int fd, const std::uint8_t* data, std::int32_t n, std::int32_t& total) {
    total = 0;
    while (total < n) {
        const ssize_t done = ::write(fd, data + total, static_cast<std::size_t>(n - total));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        total += static_cast<std::int32_t>(done);
    }
    return true;
}

// Copies source to a destination that must not exist yet, then removes the
// source. Used when a move crosses file systems.
bool CopyThenRemove(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat info {};
    if (::fstat(in, &info) != 0) {
        ::close(in);
        return false;
    }
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        std::int32_t written = 0;
        if (!WriteFully(out, buffer.data(), static_cast<std::int32_t>(got), written)) {
            ok = false;
            break;
        }
    }
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    if (!ok) {
        ::unlink(destination.c_str());
        return false;
    }
    if (::unlink(source.c_str()) != 0) {
        // Both copies exist now; take the new one away so the move has no effect.
        ::unlink(destination.c_str());
        return false;
    }
    return true;
}

std::u16string WithSeparator(std::u16string dir) {
    if (dir.empty() || dir.back() != kPathSeparator) dir += kPathSeparator;
    return dir;
}

}  // namespace

std::u16string GetAppPath() {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return u"";
    buffer.resize(static_cast<std::size_t>(n));
    const auto slash = buffer.rfind('/');
    if (slash == std::string::npos) return u"";
    return WithSeparator(FromUtf8(buffer.substr(0, slash + 1)));
}

FileHandle OpenForRead(const std::u16string& name) {
    if (const FaultHit f = CheckFileFault(FileOp::Open); f.hit) {
        errno = static_cast<int>(f.error);
        return kInvalidHandle;
    }
    const int fd = ::open(Native(name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return kInvalidHandle;
    // A directory opens for reading on POSIX but is no file: refuse it as the
    // Windows call does.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int saved = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        errno = saved;
        return kInvalidHandle;
    }
    return fd;
}

FileHandle CreateForWrite(const std::u16string& name) {
    if (const FaultHit f = CheckFileFault(FileOp::Create); f.hit) {
        errno = static_cast<int>(f.error);
        return kInvalidHandle;
    }
    const int fd = ::open(Native(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd < 0 ? kInvalidHandle : fd;
}

bool CloseFile(FileHandle handle) { return ::close(static_cast<int>(handle)) == 0; }

bool WriteBlock(FileHandle handle, const std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    if (transferred) *transferred = 0;
    if (n <= 0) return true;
    if (static_cast<std::size_t>(n) > data.size()) return false;
    const FaultHit fault = CheckFileFault(FileOp::Write);
    if (fault.hit && fault.kind == FaultKind::Fail) {
        errno = static_cast<int>(fault.error);
        return false;
    }
    if (fault.hit) n /= 2;
    std::int32_t total = 0;
    const bool ok = WriteFully(static_cast<int>(handle), data.data(), n, total);
    if (transferred) *transferred = total;
    return ok;
}

bool ReadBlock(FileHandle handle, std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    if (transferred) *transferred = 0;
    data.assign(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
    if (n <= 0) return true;
    const FaultHit fault = CheckFileFault(FileOp::Read);
    if (fault.hit && fault.kind == FaultKind::Fail) {
        errno = static_cast<int>(fault.error);
        return false;
    }
    if (fault.hit) n /= 2;
    std::int32_t total = 0;
    const bool ok = ReadFully(static_cast<int>(handle), data.data(), n, total);
    if (transferred) *transferred = total;
    return ok;
}

bool ReadInt16(FileHandle handle, std::int16_t& value, std::int32_t* transferred) {
    std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF)};
    std::int32_t total = 0;
    const bool ok = ReadFully(static_cast<int>(handle), bytes, 2, total);
    value = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
    if (transferred) *transferred = total;
    return ok;
}

std::int32_t GetFileLength(FileHandle handle) {
    struct stat info {};
    if (::fstat(static_cast<int>(handle), &info) != 0) return -1;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(info.st_size & 0xFFFFFFFF));
}

bool RewindFile(FileHandle handle) { return ::lseek(static_cast<int>(handle), 0, SEEK_SET) == 0; }

std::uint32_t LastOsError() { return static_cast<std::uint32_t>(errno); }

bool MoveFileTo(const std::u16string& source, const std::u16string& destination) {
    if (const FaultHit f = CheckFileFault(FileOp::Move); f.hit) {
        errno = static_cast<int>(f.error);
        return false;
    }
    const std::string from = Native(source);
    const std::string to = Native(destination);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EXDEV) return false;
#endif
    if (errno != EXDEV) {
        // A hard link fails when the destination exists, so this never replaces.
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) == 0) return true;
            ::unlink(to.c_str());
            return false;
        }
        if (errno != EXDEV) return false;
    }
    return CopyThenRemove(from, to);
}

bool DeleteFileAt(const std::u16string& name) {
    if (const FaultHit f = CheckFileFault(FileOp::Delete); f.hit) {
        errno = static_cast<int>(f.error);
        return false;
    }
    const std::string path = Native(name);
    struct stat info {};
    // Like the Windows call, this removes files only, never a directory.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool FileExists(const std::u16string& name) {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0;
}

std::u16string GetSystemDir() {
    const char* dir = std::getenv("OMBRIX_SYSTEM_DIR");
    return WithSeparator(FromUtf8(dir && *dir ? dir : "/usr/share/ombrix"));
}

bool IsWinNT() { return true; }

}  // namespace ombrix
