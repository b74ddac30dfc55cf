// Owners of file handles: the handle is closed when its owner goes, so that no
// path of the file layer has to remember a close, and a failure on the way out
// cannot leave a handle open.
#pragma once

#include <utility>

#include "fileops/file_ops.h"

namespace ombrix {

// A handle from the file layer (OpenForRead, CreateNewForWrite ...). Move-only.
class UniqueFile {
public:
    UniqueFile() = default;
    explicit UniqueFile(FileHandle handle) : handle_(handle) {}
    ~UniqueFile() {
        if (handle_ != kInvalidHandle) CloseQuietly(handle_);
    }
    UniqueFile(UniqueFile&& other) noexcept : handle_(std::exchange(other.handle_, kInvalidHandle)) {}
    UniqueFile& operator=(UniqueFile&& other) noexcept {
        if (this != &other) {
            if (handle_ != kInvalidHandle) CloseQuietly(handle_);
            handle_ = std::exchange(other.handle_, kInvalidHandle);
        }
        return *this;
    }
    UniqueFile(const UniqueFile&) = delete;
    UniqueFile& operator=(const UniqueFile&) = delete;

    FileHandle get() const { return handle_; }
    explicit operator bool() const { return handle_ != kInvalidHandle; }
    // Closes the handle now, where the result matters (after writing: a close
    // may report a write the system could not finish). The owner is empty then.
    bool Close() { return CloseFile(std::exchange(handle_, kInvalidHandle)); }

private:
    FileHandle handle_ = kInvalidHandle;
};

}  // namespace ombrix
