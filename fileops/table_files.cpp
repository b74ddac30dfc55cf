#include "fileops/table_files.h"

#include <utility>

namespace ombrix {

namespace {

// The outcome of the call that just failed, with the system's code read at once.
FileOutcome FailedCall() {
    const std::uint32_t error = LastOsError();
    return {false, ClassifyError(error), error};
}

FileOutcome Failure(FileCause cause, std::uint32_t error = 0) { return {false, cause, error}; }

constexpr int kTempNames = 64;

// Writes `bytes` as a new file under a free temporary name beside `beside`,
// with the owner, group and mode of `model`: written, flushed and read back.
// On failure nothing of it is left; on success `temp` names it.
FileOutcome WriteVerified(const std::u16string& beside, const std::u16string& model,
                          const std::vector<std::uint8_t>& bytes, std::u16string& temp) {
    const FileHandle handle = CreateTempBeside(beside, temp);
    if (handle == kInvalidHandle) return FailedCall();
    const auto drop = [&](FileOutcome why) {
        DeleteFileAt(temp);
        return why;
    };
    const auto fail = [&] {
        const FileOutcome why = FailedCall();
        CloseFile(handle);
        return drop(why);
    };
    // The file is the user's as the original is, before it has a byte.
    if (!CopyOwnership(model, handle)) return fail();
    const auto n = static_cast<std::int32_t>(bytes.size());
    std::int32_t done = 0;
    if (!WriteBlock(handle, bytes, n, &done)) return fail();
    if (done != n) {
        CloseFile(handle);
        return drop(Failure(FileCause::DiskFull));
    }
    if (!FlushFile(handle)) return fail();
    if (!CloseFile(handle)) return drop(FailedCall());
    // What the disk gives back must be what was meant.
    if (!FileHoldsExactly(temp, bytes)) return drop(Failure(FileCause::Other, 0));
    return {};
}

}  // namespace

FileOutcome ReadTableFile(const std::u16string& path, std::vector<std::uint8_t>& bytes) {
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
    const FileHandle handle = OpenForRead(path);
    if (handle == kInvalidHandle) return FailedCall();
    const std::int64_t length = GetFileLength(handle);
    if (length < 0) {
        const FileOutcome why = FailedCall();
        CloseFile(handle);
        return why;
    }
    if (length > kLargestTableFile) {
        CloseFile(handle);
        return Failure(FileCause::Malformed);
    }
    std::int32_t got = 0;
    const auto n = static_cast<std::int32_t>(length);
    if (!ReadBlock(handle, bytes, n, &got)) {
        const FileOutcome why = FailedCall();
        CloseFile(handle);
        return why;
    }
    CloseFile(handle);
    // A file that gives fewer bytes than its length is not read whole.
    if (got != n) return Failure(FileCause::Other, 0);
    return {};
}

TableFiles::TableFiles(std::u16string table)
    : table_(std::move(table)), backup_(table_ + u".bak"), lock_(table_ + u".lock") {}

TableFiles::~TableFiles() { ReleaseLock(lock_, lockHandle_); }

bool TableFiles::FollowLink() {
    bool followed = false;
    std::u16string name = table_;
#ifdef _WIN32
    // Windows drops trailing dots and spaces from a name: "liu-uni.tab." is
    // the table itself, and its backup must not become "liu-uni.tab..bak".
    const auto cut = name.find_last_of(u"\\/");
    const std::size_t start = cut == std::u16string::npos ? 0 : cut + 1;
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
    if (result == LockResult::Failed) why = FailedCall();
    return result;
}

void TableFiles::RemoveLeftovers() {
    FileIdentity table{};
    const bool haveTable = IdentityOf(table_, table);
    for (const std::u16string* base : {&table_, &backup_}) {
        // Names are taken in order, the first free one: the names in use end
        // at the first free one after the second.
        for (int k = 1; k <= kTempNames; ++k) {
            const std::u16string name = TempNameFor(*base, k);
            if (KindOf(name) == FileKind::Missing) {
                if (k >= 2) break;
                continue;
            }
            // A backup that was being put in place is a second name of the table.
            FileIdentity it{};
            const bool secondName =
                haveTable && KindOf(name) == FileKind::Regular && IdentityOf(name, it) && it == table;
            if (IsOwnLeftover(name) || secondName) DeleteFileAt(name);
        }
    }
}

FileOutcome TableFiles::Restore() {
    // A backup that is a second name of the table (a run cut off after
    // linking it) holds the table's bytes already: only the name goes.
    if (BackupIsTable()) {
        if (!DeleteFileAt(backup_)) return FailedCall();
    } else if (!ReplaceFileWith(backup_, table_)) {
        return FailedCall();
    }
    if (!FlushFolderOf(table_)) return FailedCall();
    return {};
}

bool TableFiles::BackupIsTable() const {
    FileIdentity table{}, backup{};
    return IdentityOf(table_, table) && IdentityOf(backup_, backup) && table == backup;
}

FileOutcome TableFiles::Read() {
    FileOutcome outcome = ReadTableFile(table_, loaded_);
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
    if (!FlushFileNamed(table_)) return FailedCall();
    // A backup that is already a second name of the table (left by a run that
    // was cut off after linking it) is the backup.
    if (hadBackup_ && BackupIsTable()) return {};
    std::u16string temp;
    bool linked = false;
    for (int k = 1; k <= kTempNames && !linked; ++k) {
        temp = TempNameFor(backup_, k);
        if (KindOf(temp) != FileKind::Missing) continue;
        if (LinkFile(table_, temp)) {
            linked = true;
            break;
        }
        const std::uint32_t error = LastOsError();
        const FileCause cause = ClassifyError(error);
        if (KindOf(temp) != FileKind::Missing) continue;  // taken meanwhile: the next name
        // Room and the medium are the folder's: a copy would meet them too.
        if (cause == FileCause::ReadOnly || cause == FileCause::DiskFull || cause == FileCause::Missing) {
            return {false, cause, error};
        }
        break;  // links are not to be had here: a flushed copy instead
    }
    if (!linked) {
        // A copy of the bytes as loaded, which the unchanged check has just
        // found the table to hold.
        const FileOutcome copied = WriteVerified(backup_, table_, loaded_, temp);
        if (!copied) return copied;
    }
    if (!ReplaceFileWith(temp, backup_)) {
        const FileOutcome why = FailedCall();
        DeleteFileAt(temp);
        return why;
    }
    // A rename between two names of one file leaves both (POSIX).
    if (KindOf(temp) != FileKind::Missing) DeleteFileAt(temp);
    madeBackup_ = true;
    return {};
}

FileOutcome TableFiles::Commit(const std::vector<std::uint8_t>& next) {
    if (next.size() > static_cast<std::size_t>(kLargestTableFile)) return Failure(FileCause::Other, 0);
    std::u16string temp;
    const FileOutcome written = WriteVerified(table_, table_, next, temp);
    if (!written) return written;
    if (!ReplaceFileWith(temp, table_)) {
        const FileOutcome why = FailedCall();
        DeleteFileAt(temp);
        return why;
    }
    replaced_ = true;
    if (!FlushFolderOf(table_)) {
        // The rename may not last a power cut: the original goes back in the
        // table's place, from its second name, and the run fails.
        const FileOutcome why = FailedCall();
        if (madeBackup_ && !hadBackup_) {
            if (ReplaceFileWith(backup_, table_)) replaced_ = false;
        } else {
            std::u16string again;
            for (int k = 1; k <= kTempNames; ++k) {
                again = TempNameFor(table_, k);
                if (KindOf(again) == FileKind::Missing && LinkFile(backup_, again)) {
                    if (ReplaceFileWith(again, table_)) {
                        replaced_ = false;
                    } else {
                        DeleteFileAt(again);
                    }
                    break;
                }
            }
        }
        FlushFolderOf(table_);
        return why;
    }
    return {};
}

void TableFiles::RollBack() {
    // Only while the table is still the original: then the backup is a second
    // name of it, and the folder goes back to what it was.
    if (!madeBackup_ || hadBackup_ || replaced_) return;
    // The backup is a second name of the table, or a copy of the same bytes.
    if (BackupIsTable() || (FileHoldsExactly(table_, loaded_) && FileHoldsExactly(backup_, loaded_))) {
        DeleteFileAt(backup_);
        FlushFolderOf(table_);
        madeBackup_ = false;
    }
}

}  // namespace ombrix
