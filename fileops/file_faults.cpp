/*
 * Keeps a call counter and at most one armed fault per operation, and one trace that all
 * operations share. CheckFileFault counts and records the call before comparing it with the armed
 * number, while PeekFileFault looks one call ahead and changes nothing.
 */
#include "fileops/file_faults.h"

namespace ombrix {
namespace {

struct Armed {
    int calls = 0;
    int nth = 0;  // 0: nothing armed
    FaultKind kind = FaultKind::Fail;
    std::uint32_t error = 0;
};
Armed gFaults[static_cast<int>(FileOp::Count)];
std::vector<FileOp> gTrace;

}  // namespace

void InjectFileFault(FileOp op, int nth, FaultKind kind, std::uint32_t error) {
    Armed& a = gFaults[static_cast<int>(op)];
    // Kept as an absolute call number: after 3 calls, nth = 2 arms call 5.
    a.nth = a.calls + nth;
    a.kind = kind;
    a.error = error;
}

void ClearFileFaults() {
    for (auto& a : gFaults) a = Armed{};
    gTrace.clear();
}

int FileOpCalls(FileOp op) { return gFaults[static_cast<int>(op)].calls; }

const std::vector<FileOp>& FileOpTrace() { return gTrace; }

FaultKind PeekFileFault(FileOp op) {
    const Armed& a = gFaults[static_cast<int>(op)];
    return a.nth != 0 && a.calls + 1 == a.nth ? a.kind : FaultKind::Fail;
}

FaultHit CheckFileFault(FileOp op) {
    Armed& a = gFaults[static_cast<int>(op)];
    ++a.calls;
    gTrace.push_back(op);
    if (a.nth == 0 || a.calls != a.nth) return {};
    return {true, a.kind, a.error};
}

}  // namespace ombrix
