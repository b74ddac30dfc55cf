#include "fileops/table_files.h"

#include <utility>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace ombrix {

namespace {

// The outcome of the call on `files` that just failed, with the system's code
// read at once and a refusal for want of rights looked into. Reads name no
// files: what refuses a read is no rename's or write's cause.
FileOutcome FailedCall(std::initializer_list<const std::u16string*> files = {}) {
    const std::uint32_t error = LastOsError();
    return {false, ClassifyFailure(error, files), error};
}

FileOutcome Failure(FileCause cause, std::uint32_t error = 0) { return {false, cause, error}; }

// The mode a file made in the ordinary way gets: what the umask leaves of 0666.
void GiveOrdinaryMode(FileHandle handle) {
#ifndef _WIN32
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(static_cast<int>(handle), 0666 & ~mask);
#else
    (void)handle;
#endif
}

// Writes `bytes` as a new file under a free temporary name beside `beside`,
// with the owner, group and mode of `model` (the ordinary mode when `model` is
// not a plain file): written, flushed and read back. On failure nothing of it
// is left; on success `temp` names it.
FileOutcome WriteVerified(const std::u16string& beside, const std::u16string& model,
                          const std::vector<std::uint8_t>& bytes, std::u16string& temp) {
    // The one size guard of the writes: a block's length is a signed 32-bit number.
    if (!FitsATableFile(bytes.size())) return Failure(FileCause::Other, 0);
    UniqueFile file(CreateTempBeside(beside, temp));
    if (!file) return FailedCall({&beside});
    const auto drop = [&](FileOutcome why) {
        file = UniqueFile();
        DeleteFileAt(temp);
        return why;
    };
    // The file is the user's as the original is, before it has a byte.
    if (KindOf(model) == FileKind::Regular) {
        if (!CopyOwnership(model, file.get())) return drop(FailedCall({&model}));
    } else {
        GiveOrdinaryMode(file.get());
    }
    const auto n = static_cast<std::int32_t>(bytes.size());
    std::int32_t done = 0;
    if (!WriteBlock(file.get(), bytes, n, &done)) return drop(FailedCall({&beside}));
    // A write that took fewer bytes than it was given and said nothing: no room.
    if (done != n) return drop(Failure(FileCause::DiskFull));
    if (!FlushFile(file.get())) return drop(FailedCall({&beside}));
    if (!file.Close()) return drop(FailedCall({&beside}));
    // What the disk gives back must be what was meant.
    if (!FileHoldsExactly(temp, bytes)) return drop(Failure(FileCause::Other, 0));
    return {};
}

// The first temporary name beside `base` that is free, made a second name of
// `existing`; empty when none could be made.
std::u16string LinkUnderTempName(const std::u16string& existing, const std::u16string& base) {
    for (int k = 1; k <= kTempNames; ++k) {
        const std::u16string temp = TempNameFor(base, k);
        if (KindOf(temp) != FileKind::Missing) continue;
        if (LinkFile(existing, temp)) return temp;
        if (KindOf(temp) == FileKind::Missing) break;  // not taken meanwhile: links are not to be had
    }
    return {};
}

// Reads the whole of an open file, never more than a table can be (Malformed),
// with what the file was when it was read.
FileOutcome ReadWhole(const UniqueFile& file, std::vector<std::uint8_t>& bytes, FileStamp* stamp) {
    const std::int64_t length = GetFileLength(file.get());
    if (length < 0) return FailedCall();
    if (!FitsATableFile(length)) return Failure(FileCause::Malformed);
    if (stamp && !StampOf(file.get(), *stamp)) return FailedCall();
    std::int32_t got = 0;
    const auto n = static_cast<std::int32_t>(length);
    if (!ReadBlock(file.get(), bytes, n, &got)) return FailedCall();
    // A file that gives fewer bytes than its length is not read whole.
    if (got != n) return Failure(FileCause::Other, 0);
    return {};
}

}  // namespace

FileOutcome ReadTableFile(const std::u16string& path, std::vector<std::uint8_t>& bytes, FileStamp* stamp) {
    switch (KindOf(path)) {
        case FileKind::Missing:
            return FailedCall();
        case FileKind::Directory:
        case FileKind::Other:
            return Failure(FileCause::NotRegular);
        case FileKind::Regular:
        case FileKind::Link:  // followed by the open; what it leads to is checked there
            break;
    }
    UniqueFile file(OpenForRead(path));
    if (!file) return FailedCall();
    return ReadWhole(file, bytes, stamp);
}

FileOutcome WriteFileSafely(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    const FileKind kind = KindOf(path);
    if (kind != FileKind::Missing && kind != FileKind::Regular) return Failure(FileCause::NotRegular);
    std::u16string temp;
    const FileOutcome written = WriteVerified(path, path, bytes, temp);
    if (!written) return written;
    // The file replaced, kept under a second name until the new name lasts.
    const std::u16string kept = kind == FileKind::Regular ? LinkUnderTempName(path, path) : std::u16string();
    if (!ReplaceFileWith(temp, path)) {
        const FileOutcome why = FailedCall({&path, &temp});
        DeleteFileAt(temp);
        if (!kept.empty()) DeleteFileAt(kept);
        return why;
    }
    if (!FlushFolderOf(path)) {
        const FileOutcome why = FailedCall({&path});
        if (!kept.empty()) {
            ReplaceFileWith(kept, path);
        } else if (kind == FileKind::Missing) {
            DeleteFileAt(path);
        }
        FlushFolderOf(path);
        return why;
    }
    if (!kept.empty()) DeleteFileAt(kept);
    return {};
}

TableFiles::TableFiles(std::u16string table)
    : table_(std::move(table)), backup_(table_ + u".bak"), lock_(table_ + u".lock") {}

TableFiles::~TableFiles() {
    backupFile_ = UniqueFile();
    ReleaseLock(lock_, lockHandle_);
}

bool TableFiles::FollowLink() {
    bool followed = false;
    std::u16string name = table_;
#ifdef _WIN32
    // Windows drops trailing dots and spaces from a name: "liu-uni.tab." is
    // the table itself, and its backup must not become "liu-uni.tab..bak".
    const std::size_t start = LeafStart(name);
    while (name.size() > start && (name.back() == u'.' || name.back() == u' ')) name.pop_back();
#endif
    if (KindOf(name) == FileKind::Link) {
        const std::u16string target = FinalPathOf(name);
        if (!target.empty()) {
            name = target;
            followed = true;
        }
    }
#ifdef _WIN32
    else if (KindOf(name) == FileKind::Regular) {
        // The file's own name (short names spelled out); a name that differs
        // only in case is the same name to Windows, and stays as given.
        const std::u16string own = FinalPathOf(name);
        const auto fold = [](std::u16string s) {
            for (auto& c : s) {
                if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
                if (c == u'/') c = u'\\';
            }
            return s;
        };
        if (!own.empty() && fold(own) != fold(name)) name = own;
    }
#endif
    table_ = name;
    backup_ = table_ + u".bak";
    lock_ = table_ + u".lock";
    return followed;
}

LockResult TableFiles::Lock(FileOutcome& why) {
    const LockResult result = TakeLock(lock_, lockHandle_);
    if (result == LockResult::Failed) {
        why = FailedCall({&lock_});
        // A lock file that stands there and cannot be opened is another
        // account's: rights to the folder would not open it either.
        if (why.cause == FileCause::AccessDenied && KindOf(lock_) != FileKind::Missing) why.cause = FileCause::Other;
    }
    return result;
}

void TableFiles::RemoveLeftovers() {
    FileIdentity table{}, backup{};
    const bool haveTable = IdentityOf(table_, table);
    const bool haveBackup = IdentityOf(backup_, backup);
    // A backup that was being put in place is a second name of the table; the
    // table as it was before a rename cut off before its last step, a second
    // name of the backup.
    for (const std::u16string* base : {&table_, &backup_}) {
        ForEachTempNameInUse(*base, [&](const std::u16string& name) {
            FileIdentity it{};
            const bool secondName = KindOf(name) == FileKind::Regular && IdentityOf(name, it) &&
                                    ((haveTable && it == table) || (haveBackup && it == backup));
            if (!IsOwnLeftover(name) && !secondName) return;
#ifdef _WIN32
            // A read-only name cannot be removed; a second name of the table
            // or the backup gives the attribute back to the file it names.
            const bool readOnly = HasReadOnlyAttribute(name) && SetReadOnlyAttribute(name, false);
            if (!DeleteFileAt(name) && readOnly) SetReadOnlyAttribute(name, true);
            if (readOnly && secondName) SetReadOnlyAttribute(it == table ? table_ : backup_, true);
#else
            DeleteFileAt(name);
#endif
        });
    }
}

FileOutcome TableFiles::ReadBackup() {
    backupBytes_.clear();
    backupFile_ = UniqueFile(OpenNoFollowForRead(backup_));
    if (!backupFile_) {
        FileOutcome why = FailedCall();
        // A link, a pipe, a device or a folder at the backup's name.
        if (KindOf(backup_) != FileKind::Missing && KindOf(backup_) != FileKind::Regular) {
            why.cause = FileCause::NotRegular;
        }
        return why;
    }
    return ReadWhole(backupFile_, backupBytes_, &backupStamp_);
}

FileOutcome TableFiles::Restore() {
    // A backup that is a second name of the table (a run cut off after
    // linking it) holds the table's bytes already: only the name goes.
    if (BackupIsTable()) {
        backupFile_ = UniqueFile();
        if (!DeleteFileAt(backup_)) return FailedCall({&backup_});
        if (!FlushFolderOf(table_)) return FailedCall({&table_});
        return {};
    }
    if (!backupFile_) return Failure(FileCause::Other, 0);
    const FileKind table = KindOf(table_);
    if (table != FileKind::Missing && table != FileKind::Regular) return Failure(FileCause::NotRegular);
#ifdef _WIN32
    // Neither a file that another program holds without sharing delete
    // access nor a read-only one is moved (a read-only backup would be a
    // table no patch could replace): refused before anything is made.
    for (const std::u16string* name : {&table_, &backup_}) {
        if (KindOf(*name) == FileKind::Missing) continue;
        if (HasReadOnlyAttribute(*name)) return Failure(FileCause::ReadOnlyFile);
        if (!CanTakeSecondName(*name)) return FailedCall({name});
    }
#endif
    // The backup's data on the disk before its name becomes the table's.
#ifdef _WIN32
    // A handle opened for reading cannot flush on Windows.
    if (!FlushFileNamed(backup_)) return FailedCall({&backup_});
#else
    if (!FlushFile(backupFile_.get())) return FailedCall({&backup_});
#endif
    // The table as it is stays under a second name (or a flushed copy where
    // such a name could not be taken back) until the restore is lasting.
    std::u16string kept;
    if (table == FileKind::Regular) {
#ifndef _WIN32
        if (CanRemoveSecondName(table_)) kept = LinkUnderTempName(table_, table_);
#endif
        // Windows: always a copy. No name of a file that another program maps
        // can be removed, so a second name of the table might outlast a
        // rename that failed.
        if (kept.empty()) {
            std::vector<std::uint8_t> bytes;
            const FileOutcome read = ReadTableFile(table_, bytes);
            if (!read) return read;
            const FileOutcome copied = WriteVerified(table_, table_, bytes, kept);
            if (!copied) return copied;
        }
    }
    const auto dropKept = [&] {
        if (!kept.empty()) DeleteFileAt(kept);
    };
    // Only the file that was read and checked takes the table's name.
    FileStamp now{};
    if (!StampAt(backup_, now) || !(now == backupStamp_)) {
        dropKept();
        return Failure(FileCause::Changed);
    }
    if (!ReplaceFileWith(backup_, table_)) {
        const FileOutcome why = FailedCall({&table_, &backup_});
        dropKept();
        return why;
    }
    if (!FlushFolderOf(table_)) {
        // The new name may not last a power cut: both go back where they
        // were, so that a retry finds them there.
        const FileOutcome why = FailedCall({&table_});
        if (ReplaceFileWith(table_, backup_) && !kept.empty()) ReplaceFileWith(kept, table_);
        FlushFolderOf(table_);
        return why;
    }
    backupFile_ = UniqueFile();
    dropKept();
    return {};
}

bool TableFiles::BackupIsTable() const {
    FileIdentity table{}, backup{};
    return IdentityOf(table_, table) && IdentityOf(backup_, backup) && table == backup;
}

FileOutcome TableFiles::Read() {
    FileOutcome outcome = ReadTableFile(table_, loaded_, &loadedStamp_);
    if (!outcome) loaded_.clear();
    return outcome;
}

FileOutcome TableFiles::Unchanged(bool& same) {
    same = false;
    if (KindOf(table_) != FileKind::Regular) return Failure(FileCause::NotRegular);
    same = FileHoldsExactly(table_, loaded_);
    return {};
}

FileOutcome TableFiles::MakeBackup() {
    hadBackup_ = KindOf(backup_) != FileKind::Missing;
    // The original must be on the disk before a second name leads to it.
    if (!FlushFileNamed(table_)) return FailedCall({&table_});
    // A backup that is already a second name of the table (left by a run that
    // was cut off after linking it) is the backup.
    if (hadBackup_ && BackupIsTable()) return {};
#ifdef _WIN32
    // A file another program holds without sharing delete access cannot be
    // renamed, and neither can a second name of it: a link made now could not
    // be taken back. Refused before anything is made.
    if (!CanTakeSecondName(table_)) return FailedCall({&table_});
#endif
    std::u16string temp;
    bool linked = false;
    // A second name that this account could not rename or remove afterwards
    // (a sticky folder, another account's table) is never made: a copy instead.
    for (int k = 1; k <= kTempNames && !linked && CanRemoveSecondName(table_); ++k) {
        temp = TempNameFor(backup_, k);
        if (KindOf(temp) != FileKind::Missing) continue;
        if (LinkFile(table_, temp)) {
            linked = true;
            break;
        }
        const std::uint32_t error = LastOsError();
        const FileCause cause = ClassifyFailure(error, {&table_});
        if (KindOf(temp) != FileKind::Missing) continue;  // taken meanwhile: the next name
        // Room and the medium are the folder's: a copy would meet them too.
        if (cause == FileCause::ReadOnly || cause == FileCause::DiskFull || cause == FileCause::Missing) {
            return {false, cause, error};
        }
        break;  // links are not to be had here: a flushed copy instead
    }
    if (linked) {
        // The name links the file that was loaded, as it was loaded: a change
        // made in place since the unchanged check would be in the backup too.
        FileStamp now{};
        if (!StampAt(temp, now) || !(now == loadedStamp_)) {
            DeleteFileAt(temp);
            return Failure(FileCause::Changed);
        }
    } else {
        // A copy of the bytes as loaded, which the unchanged check has just
        // found the table to hold.
        const FileOutcome copied = WriteVerified(backup_, table_, loaded_, temp);
        if (!copied) return copied;
    }
    if (!ReplaceFileWith(temp, backup_)) {
        const FileOutcome why = FailedCall({&backup_, &table_});
        DeleteFileAt(temp);
        return why;
    }
    // A rename between two names of one file leaves both (POSIX).
    if (KindOf(temp) != FileKind::Missing) DeleteFileAt(temp);
    madeBackup_ = true;
    return {};
}

FileOutcome TableFiles::PutInPlace(const std::u16string& temp) {
    // The new table and the table swap names in one step, and the one that
    // left is looked at: when it is not the file that was loaded, as it was
    // loaded, they swap back. Where names cannot be swapped, the table is
    // looked at right before the rename.
    if (ExchangeNames(temp, table_)) {
        FileStamp was{};
        if (!StampAt(temp, was) || !(was == loadedStamp_)) {
            ExchangeNames(temp, table_);
            DeleteFileAt(temp);
            return Failure(FileCause::Changed);
        }
        replaced_ = true;
        if (!FlushFolderOf(table_)) {
            // The swap may not last a power cut: the original goes back.
            const FileOutcome why = FailedCall({&table_});
            if (ExchangeNames(temp, table_)) replaced_ = false;
            DeleteFileAt(temp);
            FlushFolderOf(table_);
            return why;
        }
        // The original's name that is left over; the backup holds it.
        DeleteFileAt(temp);
        return {};
    }
    const std::uint32_t error = LastOsError();
    if (!ExchangeUnsupported(error)) {
        const FileOutcome why{false, ClassifyFailure(error, {&table_, &temp}), error};
        DeleteFileAt(temp);
        return why;
    }
    FileStamp now{};
    if (!StampAt(table_, now) || !(now == loadedStamp_)) {
        DeleteFileAt(temp);
        return Failure(FileCause::Changed);
    }
    if (!ReplaceFileWith(temp, table_)) {
        const FileOutcome why = FailedCall({&table_, &backup_});
        DeleteFileAt(temp);
        return why;
    }
    replaced_ = true;
    if (!FlushFolderOf(table_)) {
        // The rename may not last a power cut: the original goes back in the
        // table's place, from its second name, and the run fails.
        const FileOutcome why = FailedCall({&table_});
        if (madeBackup_ && !hadBackup_) {
            if (ReplaceFileWith(backup_, table_)) replaced_ = false;
        } else {
            const std::u16string again = LinkUnderTempName(backup_, table_);
            if (!again.empty()) {
                if (ReplaceFileWith(again, table_)) {
                    replaced_ = false;
                } else {
                    DeleteFileAt(again);
                }
            }
        }
        FlushFolderOf(table_);
        return why;
    }
    return {};
}

FileOutcome TableFiles::Commit(const std::vector<std::uint8_t>& next) {
    std::u16string temp;
    const FileOutcome written = WriteVerified(table_, table_, next, temp);
    if (!written) return written;
    return PutInPlace(temp);
}

void TableFiles::RollBack() {
    if (!madeBackup_ || replaced_) return;
    // A backup this run made where there was none goes, so that the folder is
    // as it was; so does one that another program's change in place reached
    // through its second name: it no longer holds the table as loaded.
    if (!hadBackup_ || !FileHoldsExactly(backup_, loaded_)) {
        DeleteFileAt(backup_);
        FlushFolderOf(table_);
        madeBackup_ = false;
    }
}

}  // namespace ombrix
