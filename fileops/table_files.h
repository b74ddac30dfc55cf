// The files of one run on a table, as one transaction: the table, its backup
// (the same name plus ".bak"), the lock beside them and the temporary names a
// run writes under.
//
// At every instant the table's name holds a whole table, the one as loaded or
// the new one, and the original is the table or the backup: the backup is a
// second name of the flushed original (or a flushed copy where links fail),
// the new table is written under a name of its own, flushed, read back and
// renamed over the table, and the folder is flushed after it.
//
// Each step returns its outcome with the cause taken at the call that failed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fileops/file_handle.h"
#include "fileops/file_ops.h"

namespace ombrix {

struct FileOutcome {
    bool ok = true;
    FileCause cause = FileCause::None;
    std::uint32_t error = 0;  // the system's code at the failing call; 0 when the cause is not the system's
    explicit operator bool() const { return ok; }
};

// The largest file a table can be: its homophone block's size is a signed
// 32-bit number.
inline constexpr std::int64_t kLargestTableFile = 0x7FFFFFFF;
// True when a file of `size` bytes can be a table: the one test for reads and writes.
inline bool FitsATableFile(std::uint64_t size) { return size <= static_cast<std::uint64_t>(kLargestTableFile); }

// Reads a whole table file: only a plain file, without blocking on a pipe or
// a device of that name, and never one larger than a table can be (Malformed).
// With `stamp`, also what the file was when it was read.
FileOutcome ReadTableFile(const std::u16string& path, std::vector<std::uint8_t>& bytes, FileStamp* stamp = nullptr);

// Writes `bytes` as the file `path` through the same steps as a new table:
// under a temporary name, flushed, read back and compared, renamed over
// `path` in one step and the folder flushed. A new file gets the mode the
// umask gives, a replaced one keeps its owner, group and mode. On failure
// `path` is as it was (when the folder flush fails, the file it replaced goes
// back) and nothing else is left.
FileOutcome WriteFileSafely(const std::u16string& path, const std::vector<std::uint8_t>& bytes);

class TableFiles {
public:
    explicit TableFiles(std::u16string table);
    // Lets the lock go and removes the lock file.
    ~TableFiles();
    TableFiles(const TableFiles&) = delete;
    TableFiles& operator=(const TableFiles&) = delete;

    // A table that is a link is followed to its file, so that the whole run
    // (lock, backup, temporary files) happens beside that file; true when it
    // was a link. On Windows the name is also made the file's own (trailing
    // dots and spaces, short names), so that every spelling meets one lock.
    bool FollowLink();

    const std::u16string& Table() const { return table_; }
    const std::u16string& Backup() const { return backup_; }
    const std::u16string& LockName() const { return lock_; }

    // Takes the lock; Busy when another run holds it, Failed (with `why`) when
    // it cannot be had. Nothing goes on without it.
    LockResult Lock(FileOutcome& why);
    // Removes what an earlier run that was cut off left under our temporary
    // names; names that are not ours stay.
    void RemoveLeftovers();
    // Opens the backup once, without following a link, and reads it whole;
    // the file stays open for Restore, which renames only this file.
    FileOutcome ReadBackup();
    // The bytes the last ReadBackup gave, for the caller's check that they are a table.
    const std::vector<std::uint8_t>& BackupBytes() const { return backupBytes_; }
    // Lets the backup that ReadBackup opened go, when it is not restored:
    // an open handle would stand in the way of replacing it (Windows).
    void ReleaseBackup() {
        backupFile_ = UniqueFile();
        backupBytes_.clear();
    }
    // Puts the backup that ReadBackup read in the table's place in one step;
    // afterwards there is no backup. Its data is flushed first, the table it
    // replaces is kept under a second name until the folder is flushed, and
    // when that flush fails both go back where they were. A backup that is a
    // second name of the table only loses that name. A backup that is no
    // longer the file read (Changed), or a table name that is no plain file
    // (NotRegular), changes nothing.
    FileOutcome Restore();
    // Reads the table's bytes, kept for the unchanged check and the backup.
    FileOutcome Read();
    // True when the backup is a second name of the table itself, as a run cut
    // off after linking it leaves it: it is the table as loaded, no earlier backup.
    bool BackupIsTable() const;
    // The bytes the last Read gave.
    const std::vector<std::uint8_t>& Loaded() const { return loaded_; }
    // True (ok) when the table still holds the bytes Read gave; `ok` false with
    // the cause when it cannot be read, `same` false when it differs.
    FileOutcome Unchanged(bool& same);
    // Makes the backup a flushed second name of the table as loaded, replacing
    // an earlier backup; the table stays where it is.
    FileOutcome MakeBackup();
    // Writes `next` in the table's place: under a temporary name with the
    // original's owner, group and mode, flushed, read back, renamed over the
    // table, the folder flushed. When the folder flush fails the original is
    // put back. On failure the table is the original. The table must still be
    // the file that was loaded (identity, size, modification time) when it is
    // replaced: a table that another program put there or changed stays, and
    // the run fails with Changed.
    FileOutcome Commit(const std::vector<std::uint8_t>& next);
    // After a failed run: a backup that this run made where there was none is
    // removed again, so that the folder is as it was; so is one that no
    // longer holds the table as loaded.
    void RollBack();

private:
    std::u16string table_, backup_, lock_;
    FileHandle lockHandle_ = kInvalidHandle;
    std::vector<std::uint8_t> loaded_, backupBytes_;
    FileStamp loadedStamp_, backupStamp_;
    UniqueFile backupFile_;
    bool hadBackup_ = false, madeBackup_ = false, replaced_ = false;
    FileOutcome PutInPlace(const std::u16string& temp);
};

}  // namespace ombrix
