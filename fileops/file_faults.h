// Fault injection for the file operations, so that tests can make any one call
// fail where the system offers no real way to (moves, deletes, and every kind
// of failure when the tests run as root). Only test builds have it: the file
// layer consults it when compiled with OMBRIX_FAULT_SEAM.
#pragma once

#include <cstdint>
#include <vector>

namespace ombrix {

// Each flush has a slot of its own: Flush is the new file's, FlushOriginal the
// table's before it is linked as the backup, FlushFolder the folder's after a
// rename. Owner is giving a new file the original's owner, group and mode.
// Probe is the test, after an access-denied code, of whether the folder takes
// new files at all; failed, it stands for a folder the account may not write.
enum class FileOp {
    Open,
    Create,
    Read,
    Write,
    Close,
    Flush,
    Move,
    Replace,
    Delete,
    Lock,
    Link,
    FlushOriginal,
    FlushFolder,
    Owner,
    Probe,  // Windows: whether a folder takes new files, after a refusal for want of rights
    Count
};

enum class FaultKind {
    Fail,     // the call fails outright, with the given system error code
    Short,    // a read or write moves only half of the bytes asked for and reports success
    Corrupt,  // a write moves every byte but the disk keeps the first one changed, and reports success
};

// Makes the nth call (counting from 1, from now on) of `op` go wrong.
// A plain input/output error on either system (EIO; ERROR_IO_DEVICE).
#ifdef _WIN32
inline constexpr std::uint32_t kInjectedIoError = 1117;
#else
inline constexpr std::uint32_t kInjectedIoError = 5;
#endif
void InjectFileFault(FileOp op, int nth, FaultKind kind = FaultKind::Fail, std::uint32_t error = kInjectedIoError);
void ClearFileFaults();
// How many calls of `op` have been made since the last ClearFileFaults.
int FileOpCalls(FileOp op);
// Every call since the last ClearFileFaults, in order.
const std::vector<FileOp>& FileOpTrace();

// For the implementations: counts the call and tells whether it must go wrong.
struct FaultHit {
    bool hit = false;
    FaultKind kind = FaultKind::Fail;
    std::uint32_t error = 0;
};
FaultHit CheckFileFault(FileOp op);
// The kind of fault the next call of `op` will meet, without counting it;
// Fail when none is armed for it.
FaultKind PeekFileFault(FileOp op);

}  // namespace ombrix
