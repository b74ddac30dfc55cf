// The file operations, written once over the per-platform core. Test builds
// compile this file with OMBRIX_FAULT_SEAM, which lets a test make any one call
// fail; the programs users get have no such switch.
#include "fileops/file_ops.h"

#include <algorithm>

#include "codec/table_header.h"
#include "fileops/file_faults.h"
#include "fileops/file_handle.h"
#include "fileops/platform.h"

namespace ombrix {

namespace {

// A fault a test armed for this call; never one in a build without the seam.
FaultHit Fault(FileOp op) {
#ifdef OMBRIX_FAULT_SEAM
    FaultHit hit = CheckFileFault(op);
    // A failing fault leaves its code where a refused system call would, so a caller that reads
    // LastOsError next meets the injected code. The other kinds report success and leave the code
    // alone.
    if (hit.hit && hit.kind == FaultKind::Fail) platform::SetLastOsError(hit.error);
    return hit;
#else
    (void)op;
    return {};
#endif
}

// Short and Corrupt faults do not count as failed here: those calls still go to the system, and
// Transfer or WriteBlock alters what they do.
bool Failed(const FaultHit& hit) { return hit.hit && hit.kind == FaultKind::Fail; }

// Repeats transfers until n bytes have moved, the file ends or a call fails.
// A fault of the short kind moves only half of the bytes and reports success.
template <typename Byte, typename Call>
bool Transfer(FileOp op, Byte* data, std::int32_t n, std::int32_t* transferred, Call call) {
    // Set first, so that the early returns below also report a count of 0.
    if (transferred) *transferred = 0;
    // An empty transfer succeeds before the fault check, so it is not counted as a call and cannot
    // use up an armed fault.
    if (n <= 0) return true;
    const FaultHit fault = Fault(op);
    if (Failed(fault)) return false;
    // Integer halving: 5 bytes become 2, and 1 becomes 0, in which case the loop does not run and
    // the result is still true.
    if (fault.hit && fault.kind == FaultKind::Short) n /= 2;
    std::int32_t total = 0;
    bool ok = true;
    // The system may move less than it was asked to. If 10 bytes are wanted and the first call
    // moves 4, the next one gets data + 4 and a count of 6.
    while (total < n) {
        std::int32_t moved = 0;
        if (!call(data + total, n - total, moved)) {
            ok = false;
            break;
        }
        // Nothing moved without an error means the end of the file. The result stays true, so a
        // caller that needs all n bytes must compare the count as well.
        if (moved <= 0) break;
        total += moved;
    }
    // Stored after a failure too: it then tells how many bytes had moved before the failing call.
    if (transferred) *transferred = total;
    return ok;
}

// The caller names the slot. OpenForRead and OpenNoFollowForRead both use Open, so a test that
// arms the nth Open counts the two together.
FileHandle OpenChecked(FileOp op, const std::u16string& name, platform::OpenMode mode) {
    if (Failed(Fault(op))) return kInvalidHandle;
    return platform::Open(name, mode);
}

}  // namespace

namespace platform {

// Gives the platform core the codec's own header rule. With 9 entries, for example, HighBitsSize
// must be 8 / 4 + 1 = 3 and FlagsSize 8 / 8 + 1 = 2.
bool TableHeaderLooksRight(const unsigned char (&header)[8]) { return HeaderAgrees(header); }

}  // namespace platform

FileHandle OpenForRead(const std::u16string& name) {
    return OpenChecked(FileOp::Open, name, platform::OpenMode::ReadShared);
}
FileHandle CreateNewForWrite(const std::u16string& name) {
    return OpenChecked(FileOp::Create, name, platform::OpenMode::CreateNew);
}
FileHandle OpenNoFollowForRead(const std::u16string& name) {
    return OpenChecked(FileOp::Open, name, platform::OpenMode::ReadNoFollow);
}

void CloseQuietly(FileHandle handle) {
    const std::uint32_t error = platform::LastOsError();  // the cause of the failure being handled stays
    platform::Close(handle);
    platform::SetLastOsError(error);
}

bool CloseFile(FileHandle handle) {
    if (Failed(Fault(FileOp::Close))) {
        platform::Close(handle);  // the handle is gone all the same
        return false;
    }
    return platform::Close(handle);
}

bool WriteBlock(FileHandle handle, const std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    // Refuses a count beyond the vector's end before any byte is read from it. A count of zero or
    // less passes on to Transfer, which succeeds at once.
    if (n > 0 && static_cast<std::size_t>(n) > data.size()) {
        if (transferred) *transferred = 0;
        return false;
    }
#ifdef OMBRIX_FAULT_SEAM
    // A disk that keeps other bytes than it was given, and says nothing.
    if (n > 0 && PeekFileFault(FileOp::Write) == FaultKind::Corrupt) {
        // The change is made in a copy, so the caller's bytes stay as they were and a later
        // comparison with the file can find the difference.
        std::vector<std::uint8_t> changed(data.begin(), data.begin() + n);
        // Flipping all eight bits changes the byte whatever its value.
        changed[0] ^= 0xFF;
        // The peek above did not count the call; the fault check inside Transfer does.
        return Transfer(FileOp::Write, changed.data(), n, transferred,
                        [handle](const std::uint8_t* at, std::int32_t count, std::int32_t& moved) {
                            return platform::WriteSome(handle, at, count, moved);
                        });
    }
#endif
    return Transfer(FileOp::Write, data.data(), n, transferred,
                    [handle](const std::uint8_t* at, std::int32_t count, std::int32_t& moved) {
                        return platform::WriteSome(handle, at, count, moved);
                    });
}

bool ReadBlock(FileHandle handle, std::vector<std::uint8_t>& data, std::int32_t n, std::int32_t* transferred) {
    // The vector keeps n bytes even when the file ends early, the rest being zeros, so its size
    // does not tell how much was read; `transferred` does.
    data.assign(n > 0 ? static_cast<std::size_t>(n) : 0, 0);
    return Transfer(FileOp::Read, data.data(), n, transferred,
                    [handle](std::uint8_t* at, std::int32_t count, std::int32_t& moved) {
                        return platform::ReadSome(handle, at, count, moved);
                    });
}

std::int64_t GetFileLength(FileHandle handle) { return platform::Length(handle); }

// An armed failure stops the expression before the system is asked, so nothing is flushed. The
// wrappers below that join a fault check and a platform call with && work the same way.
bool FlushFile(FileHandle handle) { return !Failed(Fault(FileOp::Flush)) && platform::Flush(handle); }

bool CopyOwnership(const std::u16string& model, FileHandle handle) {
    return !Failed(Fault(FileOp::Owner)) && platform::CopyOwnership(model, handle);
}

bool FlushFileNamed(const std::u16string& name) {
    return !Failed(Fault(FileOp::FlushOriginal)) && platform::FlushNamed(name);
}

bool LinkFile(const std::u16string& existing, const std::u16string& name) {
    return !Failed(Fault(FileOp::Link)) && platform::Link(existing, name);
}

std::uint32_t LastOsError() { return platform::LastOsError(); }

FileCause ClassifyError(std::uint32_t code) { return platform::Classify(code); }

FileCause ClassifyFailure(std::uint32_t code, std::initializer_list<const std::u16string*> files) {
    const FileCause cause = platform::Classify(code);
    // The probe of whether the folder takes new files; a test can make the
    // folder refuse it, as a folder the account may not write would.
    const bool folderRefuses = cause == FileCause::AccessDenied && files.size() > 0 && Failed(Fault(FileOp::Probe));
    return platform::Diagnose(code, cause, files, folderRefuses);
}

std::u16string SystemMessage(std::uint32_t code) { return platform::Message(code); }

FileKind KindOf(const std::u16string& name) { return platform::Kind(name); }

bool IdentityOf(const std::u16string& name, FileIdentity& identity) { return platform::Identity(name, identity); }

std::u16string FinalPathOf(const std::u16string& name) { return platform::FinalPath(name); }

bool StampOf(FileHandle handle, FileStamp& stamp) { return platform::StampOf(handle, stamp); }

bool StampAt(const std::u16string& name, FileStamp& stamp) { return platform::StampAt(name, stamp); }

bool IsOwnLeftover(const std::u16string& name, LeftoverContent content) {
    // Ownership is tested first, so the content is read only from a file that has passed as ours,
    // and not at all for Any.
    return platform::IsOwnLeftover(name) && (content == LeftoverContent::Any || platform::ReadsAsTableStart(name));
}

bool CanRemoveSecondName(const std::u16string& name) { return platform::CanRemoveSecondName(name); }

bool MoveFileTo(const std::u16string& source, const std::u16string& destination) {
    return !Failed(Fault(FileOp::Move)) && platform::Move(source, destination, false);
}

bool ReplaceFileWith(const std::u16string& source, const std::u16string& destination) {
    return !Failed(Fault(FileOp::Replace)) && platform::Move(source, destination, true);
}

bool ExchangeNames(const std::u16string& one, const std::u16string& other) {
    // Shares the Replace slot with ReplaceFileWith, so an exchange and a replacing rename count as
    // calls of the same kind.
    return !Failed(Fault(FileOp::Replace)) && platform::Exchange(one, other);
}

bool ExchangeUnsupported(std::uint32_t code) { return platform::ExchangeUnsupported(code); }

bool FlushFolderOf(const std::u16string& path) {
    return !Failed(Fault(FileOp::FlushFolder)) && platform::FlushFolderOf(path);
}

bool DeleteFileAt(const std::u16string& name) { return !Failed(Fault(FileOp::Delete)) && platform::Delete(name); }

bool FileExists(const std::u16string& name) { return platform::Exists(name); }

bool IsRegularFile(const std::u16string& name) { return platform::IsRegularFile(name); }

LockResult TakeLock(const std::u16string& name, FileHandle& handle) {
    // Cleared first, so that a result other than Taken does not leave an older handle with the
    // caller.
    handle = kInvalidHandle;
    if (Failed(Fault(FileOp::Lock))) return LockResult::Failed;
    return platform::TakeLock(name, handle);
}

void ReleaseLock(const std::u16string& name, FileHandle handle) { platform::ReleaseLock(name, handle); }

std::u16string TempNameFor(const std::u16string& path, int k) {
    std::u16string name = path + u".ombrix-new";
    // The first name has no number: for "a.tbl", k = 1 gives "a.tbl.ombrix-new" and k = 2 gives
    // "a.tbl.ombrix-new-2".
    if (k > 1) {
        name += u'-';
        for (const char digit : std::to_string(k)) name += static_cast<char16_t>(digit);
    }
    return name;
}

void ForEachTempNameInUse(const std::u16string& path, const std::function<void(const std::u16string&)>& visit) {
    for (int k = 1; k <= kTempNames; ++k) {
        const std::u16string name = TempNameFor(path, k);
        if (KindOf(name) == FileKind::Missing) {
            // A free first name does not end the walk, since its file may be gone while later ones
            // remain. With 2 and 3 in use and 1 and 4 free, it visits 2 and 3 and stops at 4.
            if (k >= 2) break;
            continue;
        }
        visit(name);
    }
}

void RemoveOwnLeftovers(const std::u16string& path, LeftoverContent content,
                        const std::function<bool(const std::u16string&)>& alsoOurs) {
    ForEachTempNameInUse(path, [&](const std::u16string& name) {
        // Deleting during the walk is fine because it does not go back to an earlier name.
        // `alsoOurs` is tested before the call, as calling an empty std::function throws. A failed
        // delete is passed over and the walk goes on.
        if (IsOwnLeftover(name, content) || (alsoOurs && alsoOurs(name))) DeleteFileAt(name);
    });
}

FileHandle CreateTempBeside(const std::u16string& path, std::u16string& name) {
    // A name that something else already holds (a planted link, a folder,
    // another account's file) is passed over, never removed.
    for (int k = 1; k <= kTempNames; ++k) {
        name = TempNameFor(path, k);
        // This look only skips names known to be taken. Something may still appear before the next
        // line, and there the exclusive create refuses it.
        if (KindOf(name) != FileKind::Missing) continue;
        const FileHandle handle = CreateNewForWrite(name);
        if (handle != kInvalidHandle) return handle;
        // Kept because the KindOf call below can overwrite the system's code, which the caller
        // needs to learn why the create failed.
        const std::uint32_t error = LastOsError();
        // Taken meanwhile: the next name; any other failure is the caller's.
        if (KindOf(name) == FileKind::Missing) {
            platform::SetLastOsError(error);
            return kInvalidHandle;
        }
    }
    // Reached when each of the kTempNames names was taken; `name` then holds the last one tried.
    return kInvalidHandle;
}

bool FileHoldsExactly(const std::u16string& path, const std::vector<std::uint8_t>& bytes) {
    UniqueFile file(OpenForRead(path));
    if (!file) return false;
    const FileHandle handle = file.get();
    constexpr std::size_t kPiece = 16384;
    // Comparing lengths first settles a longer or shorter file without reading it. It also
    // finishes the case of empty `bytes`, for which the loop does not run.
    bool same = GetFileLength(handle) == static_cast<std::int64_t>(bytes.size());
    std::vector<std::uint8_t> piece;
    for (std::size_t at = 0; same && at < bytes.size(); at += kPiece) {
        // The last piece may be smaller: 40,000 bytes are read as 16,384, 16,384 and 7,232.
        const auto n = static_cast<std::int32_t>(std::min(kPiece, bytes.size() - at));
        std::int32_t got = 0;
        // ReadBlock also succeeds when the file ends early, so the count is checked before the
        // bytes are compared.
        same = ReadBlock(handle, piece, n, &got) && got == n &&
               std::equal(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // Close stands first so that it runs even when the bytes differ; a failed close makes the
    // answer false too.
    return file.Close() && same;
}

}  // namespace ombrix
