// Thin file operations and the platform test.
//
// On Windows each operation that hands a name to the system calls the wide
// (...W) function when UseWideApi is set and the ANSI (...A) one otherwise, with
// the name converted to the ANSI code page. On POSIX names are UTF-8 and the
// flag has no effect. Results are the system's own: handles are -1 when no file
// was opened, Booleans are true exactly when the call succeeded.
//
// Besides the plain calls the layer offers what a safe save is made of: a file
// created only when no file of that name exists, a flush to the disk, a rename
// that replaces its destination in one step, a flush of a folder's entries, and
// a lock that one run holds on a table while it works on it.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "fileops/paths.h"

namespace ombrix {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidHandle = -1;

extern bool UseWideApi;

// The program's own directory, ending in the separator.
std::u16string GetAppPath();
#ifdef _WIN32
// The program file's own full name through the wide call, or empty when it
// cannot be had whole.
std::u16string ProgramFilePath();
#endif

// Opens an existing file for reading; others may read it meanwhile, not write it.
FileHandle OpenForRead(const std::u16string& name);
// Creates a file for writing that must not exist yet (nor be a link of any kind).
FileHandle CreateNewForWrite(const std::u16string& name);
// Opens an existing plain file for reading without following a link of that
// name (a link is refused); others may read it, and rename or delete it once
// this handle has checked what stands there. The backup a restore puts back
// is opened so: what is checked is the file that is renamed.
FileHandle OpenNoFollowForRead(const std::u16string& name);
bool CloseFile(FileHandle handle);
// Closes a handle whose result nobody looks at (the owner of a handle that
// goes on a failure path); never counted as a file call.
void CloseQuietly(FileHandle handle);

// The byte counts the system reported are stored where `transferred` points,
// when it is given.
bool WriteBlock(FileHandle handle, const std::vector<std::uint8_t>& data, std::int32_t n,
                std::int32_t* transferred = nullptr);
// Resizes `data` to exactly n zero bytes (none for n <= 0) and reads into it.
bool ReadBlock(FileHandle handle, std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred = nullptr);
// The file's size in bytes; -1 on failure.
std::int64_t GetFileLength(FileHandle handle);
// Sends what was written through the handle to the disk (FlushFileBuffers, fsync).
bool FlushFile(FileHandle handle);
// Gives the file behind `handle` the owner, group and permission bits of the
// file `model` (POSIX), or its hidden, system and archive attributes (Windows).
bool CopyOwnership(const std::u16string& model, FileHandle handle);
// Sends the file `name` to the disk, opening it for that alone.
bool FlushFileNamed(const std::u16string& name);
// Makes `name` a second name (a hard link) of the file `existing`; fails when
// `name` exists.
bool LinkFile(const std::u16string& existing, const std::u16string& name);
// The system's last-error code, as read right after a failed call.
std::uint32_t LastOsError();
// What a system error code means for the user's table.
enum class FileCause {
    None,
    Missing,       // no such file or folder
    InUse,         // another program holds or maps the file (sharing or lock violation, delete pending)
    ReadOnly,      // the medium is read-only
    ReadOnlyFile,  // the file has the read-only attribute (Windows)
    NotPermitted,  // the system refuses whoever asks (an immutable or append-only file; root refused)
    DiskFull,      // no room left, or the quota is used up
    AccessDenied,  // the account may not write the folder: rights would help
    NotRegular,    // a folder, device, pipe or socket stands where a file should
    Malformed,     // the bytes are not a table of this kind
    Changed,       // another program changed or replaced the file after it was checked
    Other,         // anything else: the system's own message says what
};
FileCause ClassifyError(std::uint32_t code);
// The cause of a failed call on `files` (the names the call was about): like
// ClassifyError, but a refusal for want of rights is looked into, because the
// systems give one code for several causes. Windows reports a read-only
// attribute, a file another program holds or maps and a file being deleted
// all as access denied, so those are told apart and only a folder that the
// account really may not write stays AccessDenied; on POSIX systems an
// immutable or append-only file, or any refusal of root, is NotPermitted.
FileCause ClassifyFailure(std::uint32_t code, std::initializer_list<const std::u16string*> files);
// The system's own text for an error code.
std::u16string SystemMessage(std::uint32_t code);

// Never replaces an existing destination; may cross volumes.
bool MoveFileTo(const std::u16string& source, const std::u16string& destination);
// Renames source to destination in one step, replacing a destination file: a
// failure leaves both as they were. Source and destination share a folder.
bool ReplaceFileWith(const std::u16string& source, const std::u16string& destination);
// Swaps the two names in one step (Linux renameat2 with RENAME_EXCHANGE).
// False with the system's code where it is not to be had: then
// ExchangeUnsupported tells so, and the caller renames instead.
bool ExchangeNames(const std::u16string& one, const std::u16string& other);
bool ExchangeUnsupported(std::uint32_t code);
// Sends the folder entries of the folder holding `path` to the disk (POSIX;
// Windows writes them through with the rename).
bool FlushFolderOf(const std::u16string& path);
bool DeleteFileAt(const std::u16string& name);
// True when a directory search finds the name; a directory counts too.
bool FileExists(const std::u16string& name);
// True when the name is a plain file: not a directory, a link or a device.
bool IsRegularFile(const std::u16string& name);
// What stands at a name; a link is not followed.
enum class FileKind { Missing, Regular, Directory, Link, Other };
FileKind KindOf(const std::u16string& name);
// Which file a name leads to (links followed): device and file number.
struct FileIdentity {
    std::uint64_t device = 0, file = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool IdentityOf(const std::u16string& name, FileIdentity& identity);
// Identity, size and modification time together: what tells that a file is
// still the one that was read, even after a change in place.
struct FileStamp {
    FileIdentity identity;
    std::int64_t size = -1, modified = 0;  // modified: in the system's finest unit
    bool operator==(const FileStamp&) const = default;
};
bool StampOf(FileHandle handle, FileStamp& stamp);
// The stamp of what stands at `name`; a link is not followed.
bool StampAt(const std::u16string& name, FileStamp& stamp);
// The full name of the file that `name` leads to, links followed (Windows: its
// final path, so that short names, case and trailing dots come out as one);
// empty when it cannot be had.
std::u16string FinalPathOf(const std::u16string& name);
// What a file under a temporary name holds when one of our own writes left
// it: the start of a table (or nothing yet), or any bytes (an export's text).
enum class LeftoverContent { Table, Any };
// True when `name` is what one of our own runs may have left under a
// temporary name: a plain file that this account made, that has no other name
// and, for a table, that is empty or starts with a table's header (a write
// cut off). The one rule of what is ours, for every writer's leftovers.
bool IsOwnLeftover(const std::u16string& name, LeftoverContent content = LeftoverContent::Table);
// True when a second name made for the table `name` could be taken back by
// this account: not so in a folder whose sticky bit keeps others from
// removing names of files they do not own (POSIX).
bool CanRemoveSecondName(const std::u16string& name);
#ifdef _WIN32
// True when the file can be opened for delete access, as a rename of any of
// its names needs; false (with the system's code) when another program holds
// or maps it so that no name of it could be renamed or removed.
bool CanTakeSecondName(const std::u16string& name);
// True when the file has the read-only attribute.
bool HasReadOnlyAttribute(const std::u16string& name);
// Takes the read-only attribute off or puts it on; true when that was done.
bool SetReadOnlyAttribute(const std::u16string& name, bool readOnly);
#endif
// The system directory, ending in the separator. On POSIX it is the directory
// named by OMBRIX_SYSTEM_DIR, or /usr/share/ombrix when that is not set.
std::u16string GetSystemDir();
// True when there is a system directory of tables to offer: always on
// Windows; on POSIX only where OMBRIX_SYSTEM_DIR names one, since nothing
// there keeps a table in a system folder.
bool HasSystemDir();
// True on NT-family Windows; POSIX systems count as such (wide names).
bool IsWinNT();

// A lock that only one process at a time can hold: the file `name`, created
// when missing and held open (Windows: unshared and deleted when closed;
// POSIX: flock). The system drops it when its holder ends, however it ends.
enum class LockResult {
    Taken,   // `handle` holds the lock
    Busy,    // another holder has it
    Failed,  // the lock file could not be opened or locked: LastOsError says why
};
LockResult TakeLock(const std::u16string& name, FileHandle& handle);
// Removes the lock file and lets the lock go.
void ReleaseLock(const std::u16string& name, FileHandle handle);

// How many temporary names beside a file a writer tries.
inline constexpr int kTempNames = 64;
// The kth temporary name beside `path`: "NAME.ombrix-new", then "-2", "-3" ...
// up to kTempNames.
std::u16string TempNameFor(const std::u16string& path, int k = 1);
// Calls visit(name) for each temporary name beside `path` that something
// stands at, in order. Names are taken in order, the first free one, so the
// names in use end at the first free one after the second.
void ForEachTempNameInUse(const std::u16string& path, const std::function<void(const std::u16string&)>& visit);
// Removes what our own writes left beside `path` under the temporary names:
// each file that IsOwnLeftover(name, content) takes for ours, and each that
// `alsoOurs` (when given) names ours. Nothing else is touched: not a link,
// a folder, or another account's file planted there.
void RemoveOwnLeftovers(const std::u16string& path, LeftoverContent content,
                        const std::function<bool(const std::u16string&)>& alsoOurs = nullptr);
// Creates a new file under the first temporary name beside `path` that is
// free, for writing; `name` is set to the name taken.
FileHandle CreateTempBeside(const std::u16string& path, std::u16string& name);
// True when the file at `path` holds exactly `bytes`; false when it differs or
// cannot be opened or read. Reads a piece at a time, so that the check needs
// no second copy of the whole file.
bool FileHoldsExactly(const std::u16string& path, const std::vector<std::uint8_t>& bytes);

#ifdef _WIN32
// UTF-16 <-> the ANSI code page, for the ...A calls.
std::string ToAnsi(const std::u16string& text);
std::u16string FromAnsi(const std::string& text);
#endif

}  // namespace ombrix
