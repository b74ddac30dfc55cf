// The file layer's core on POSIX systems. Names are UTF-8; UseWideApi has no
// effect.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "fileops/file_ops.h"
#include "fileops/platform.h"
#include "text/utf.h"

namespace ombrix {

bool UseWideApi = false;

namespace {

std::string Native(const std::u16string& name) { return ToUtf8(name); }

int Fd(FileHandle handle) { return static_cast<int>(handle); }

// A descriptor this core opened for one call, closed when the call returns
// (or handed on with Release). Closing keeps errno, so that a failure's code
// survives the way out.
class OwnedFd {
public:
    explicit OwnedFd(int fd) : fd_(fd) {}
    ~OwnedFd() {
        if (fd_ < 0) return;
        const int saved = errno;
        ::close(fd_);
        errno = saved;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

}  // namespace

std::u16string GetAppPath() {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0) return u"";
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    const std::u16string folder = FolderWithSeparator(FromUtf8(buffer));
    return folder.empty() ? folder : WithSeparator(folder);
}

std::u16string GetSystemDir() {
    const char* dir = std::getenv("OMBRIX_SYSTEM_DIR");
    return WithSeparator(FromUtf8(dir && *dir ? dir : "/usr/share/ombrix"));
}

bool HasSystemDir() {
    const char* dir = std::getenv("OMBRIX_SYSTEM_DIR");
    return dir && *dir;
}

bool IsWinNT() { return true; }

namespace platform {

FileHandle Open(const std::u16string& name, OpenMode mode) {
    const std::string path = Native(name);
    int fd = -1;
    switch (mode) {
        case OpenMode::ReadShared:
            // Not blocking: a pipe or a device of that name must not hold the
            // run up before it can be refused.
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            break;
        case OpenMode::ReadNoFollow:
            fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
            break;
        case OpenMode::CreateNew:
            // O_EXCL also refuses a symbolic link of that name, dangling or not.
            // Only this account may open it until its owner and mode are set.
            fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            break;
    }
    OwnedFd file(fd);
    if (!file.valid()) return kInvalidHandle;
    // A directory opens for reading on POSIX but is no file: refuse it as the
    // Windows call does, and a pipe, device or socket with it.
    struct stat info {};
    if (::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? errno : ENODEV;
        return kInvalidHandle;
    }
    // O_NONBLOCK stays: it changes nothing for a regular file, the only kind
    // that gets here.
    return file.Release();
}

bool Close(FileHandle handle) { return ::close(Fd(handle)) == 0; }

bool ReadSome(FileHandle handle, std::uint8_t* data, std::int32_t n, std::int32_t& moved) {
    for (;;) {
        const ssize_t got = ::read(Fd(handle), data, static_cast<std::size_t>(n));
        if (got < 0 && errno == EINTR) continue;
        moved = got > 0 ? static_cast<std::int32_t>(got) : 0;
        return got >= 0;
    }
}

bool WriteSome(FileHandle handle, const std::uint8_t* data, std::int32_t n, std::int32_t& moved) {
    for (;;) {
        const ssize_t done = ::write(Fd(handle), data, static_cast<std::size_t>(n));
        if (done < 0 && errno == EINTR) continue;
        moved = done > 0 ? static_cast<std::int32_t>(done) : 0;
        // A write that moves nothing would never finish: count it as a failure.
        if (done == 0) errno = ENOSPC;
        return done > 0;
    }
}

std::int64_t Length(FileHandle handle) {
    struct stat info {};
    if (::fstat(Fd(handle), &info) != 0) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

bool Flush(FileHandle handle) { return ::fsync(Fd(handle)) == 0; }

bool CopyOwnership(const std::u16string& model, FileHandle handle) {
    struct stat info {
    }, own{};
    if (::stat(Native(model).c_str(), &info) != 0 || ::fstat(Fd(handle), &own) != 0) return false;
    // Owner and group first: changing them may clear the set-id bits that the
    // mode then puts back.
    if ((own.st_uid != info.st_uid || own.st_gid != info.st_gid) && ::fchown(Fd(handle), info.st_uid, info.st_gid) != 0)
        return false;
    return ::fchmod(Fd(handle), info.st_mode & 07777) == 0;
}

bool FlushNamed(const std::u16string& name) {
    const OwnedFd file(::open(Native(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return file.valid() && ::fsync(file.get()) == 0;
}

bool Link(const std::u16string& existing, const std::u16string& name) {
    return ::link(Native(existing).c_str(), Native(name).c_str()) == 0;
}

FileKind Kind(const std::u16string& name) {
    struct stat info {};
    if (::lstat(Native(name).c_str(), &info) != 0) return FileKind::Missing;
    if (S_ISREG(info.st_mode)) return FileKind::Regular;
    if (S_ISDIR(info.st_mode)) return FileKind::Directory;
    if (S_ISLNK(info.st_mode)) return FileKind::Link;
    return FileKind::Other;
}

bool Identity(const std::u16string& name, FileIdentity& identity) {
    struct stat info {};
    if (::stat(Native(name).c_str(), &info) != 0) return false;
    identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    return true;
}

namespace {

FileStamp StampFrom(const struct stat& info) {
    FileStamp stamp;
    stamp.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

}  // namespace

bool StampOf(FileHandle handle, FileStamp& stamp) {
    struct stat info {};
    if (::fstat(Fd(handle), &info) != 0) return false;
    stamp = StampFrom(info);
    return true;
}

bool StampAt(const std::u16string& name, FileStamp& stamp) {
    struct stat info {};
    if (::lstat(Native(name).c_str(), &info) != 0) return false;
    stamp = StampFrom(info);
    return true;
}

bool CanRemoveSecondName(const std::u16string& name) {
    const std::string path = Native(name);
    struct stat folder {
    }, file{};
    if (::stat(Native(FolderOf(name)).c_str(), &folder) != 0 || ::stat(path.c_str(), &file) != 0) return true;
    const uid_t me = ::geteuid();
    // A sticky folder lets only the file's owner, the folder's owner and root
    // remove or rename a name of the file.
    return !(folder.st_mode & S_ISVTX) || me == 0 || file.st_uid == me || folder.st_uid == me;
}

bool Exchange(const std::u16string& one, const std::u16string& other) {
#ifdef RENAME_EXCHANGE
    return ::renameat2(AT_FDCWD, Native(one).c_str(), AT_FDCWD, Native(other).c_str(), RENAME_EXCHANGE) == 0;
#else
    (void)one, (void)other;
    errno = ENOSYS;
    return false;
#endif
}

bool ExchangeUnsupported(std::uint32_t code) {
    return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

namespace {

// True when the file carries the immutable or append-only flag, which keeps
// everyone, root too, from changing or renaming it.
bool Unchangeable(const std::string& path) {
    const OwnedFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    int flags = 0;
    return file.valid() && ::ioctl(file.get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL)) != 0;
}

}  // namespace

FileCause Diagnose(std::uint32_t code, FileCause cause, std::initializer_list<const std::u16string*> files, bool) {
    if (cause != FileCause::AccessDenied) return cause;
    for (const std::u16string* file : files) {
        if (file && Unchangeable(Native(*file))) return FileCause::NotPermitted;
    }
    // Rights are what root has: an operation the system does not permit
    // root is refused whoever asks, and running as administrator is no
    // advice for it.
    if (::geteuid() == 0 && code == EPERM) return FileCause::NotPermitted;
    return cause;
}

bool ReadsAsTableStart(const std::u16string& name) {
    const OwnedFd file(::open(Native(name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW));
    if (!file.valid()) return false;
    unsigned char header[8] = {};
    ssize_t got = 0;
    do {
        got = ::read(file.get(), header, sizeof header);
    } while (got < 0 && errno == EINTR);
    return got == 0 || (got == static_cast<ssize_t>(sizeof header) && TableHeaderLooksRight(header));
}

std::u16string FinalPath(const std::u16string& name) {
    char* resolved = ::realpath(Native(name).c_str(), nullptr);
    if (!resolved) return {};
    std::u16string out = FromUtf8(resolved);
    std::free(resolved);
    return out;
}

bool IsOwnLeftover(const std::u16string& name) {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
           info.st_nlink == 1;
}

FileCause Classify(std::uint32_t code) {
    switch (static_cast<int>(code)) {
        case ENOENT:
        case ENOTDIR:
            return FileCause::Missing;
        case ETXTBSY:
        case EBUSY:
        case EWOULDBLOCK:
            return FileCause::InUse;
        case EROFS:
            return FileCause::ReadOnly;
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return FileCause::DiskFull;
        case EACCES:
        case EPERM:
            return FileCause::AccessDenied;
        case EISDIR:
        case ENODEV:
        case ENXIO:
        case ELOOP:
            return FileCause::NotRegular;
        default:
            return FileCause::Other;
    }
}

std::u16string Message(std::uint32_t code) { return FromUtf8(std::strerror(static_cast<int>(code))); }

bool Move(const std::u16string& source, const std::u16string& destination, bool replace) {
    const std::string from = Native(source);
    const std::string to = Native(destination);
    if (replace) {
        // rename replaces a file in one step, and fails on a directory.
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
#endif
    // Where the system has no rename that refuses to replace: a hard link fails
    // when the destination exists, so this never replaces either. The tool only
    // moves within one folder, so no move crosses file systems.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    if (::unlink(from.c_str()) == 0) return true;
    const int saved = errno;
    ::unlink(to.c_str());
    errno = saved;
    return false;
}

bool FlushFolderOf(const std::u16string& path) {
    const OwnedFd folder(::open(Native(FolderOf(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return folder.valid() && ::fsync(folder.get()) == 0;
}

bool Delete(const std::u16string& name) {
    const std::string path = Native(name);
    struct stat info {};
    // Like the Windows call, this removes files only, never a directory.
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    return ::unlink(path.c_str()) == 0;
}

bool Exists(const std::u16string& name) {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0;
}

bool IsRegularFile(const std::u16string& name) {
    struct stat info {};
    return ::lstat(Native(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

LockResult TakeLock(const std::u16string& name, FileHandle& handle) {
    const std::string path = Native(name);
    // The holder removes the lock file before it lets the lock go, so a lock
    // won on a file that has since left the folder is no lock: try again on
    // the file that stands there now. The file is opened for reading only and
    // readable by all, so that a run of any account meets the same lock, and
    // a lock file made immutable still locks.
    for (int attempt = 0; attempt < 16; ++attempt) {
        OwnedFd file(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644));
        if (!file.valid()) return LockResult::Failed;
        struct stat own {};
        if (::fstat(file.get(), &own) != 0 || !S_ISREG(own.st_mode)) {
            errno = ENODEV;
            return LockResult::Failed;
        }
        // A umask may have taken the others' read bit away.
        if (own.st_uid == ::geteuid() && (own.st_mode & 0044) != 0044) ::fchmod(file.get(), 0644);
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
            return errno == EWOULDBLOCK ? LockResult::Busy : LockResult::Failed;
        }
        struct stat held {
        }, standing{};
        if (::fstat(file.get(), &held) == 0 && ::lstat(path.c_str(), &standing) == 0 &&
            held.st_dev == standing.st_dev && held.st_ino == standing.st_ino) {
            handle = file.Release();
            return LockResult::Taken;
        }
    }
    return LockResult::Busy;
}

void ReleaseLock(const std::u16string& name, FileHandle handle) {
    if (handle == kInvalidHandle) return;
    ::unlink(Native(name).c_str());
    const OwnedFd lock(Fd(handle));
}

void SetLastOsError(std::uint32_t code) { errno = static_cast<int>(code); }

std::uint32_t LastOsError() { return static_cast<std::uint32_t>(errno); }

}  // namespace platform
}  // namespace ombrix
