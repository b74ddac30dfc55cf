// The owner of a Win32 kernel object's handle (a process token, a process, a
// file opened by a direct Win32 call), closed when its owner goes. Move-only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <utility>

namespace ombrix {

class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    HANDLE get() const { return handle_; }
    bool Valid() const { return handle_ && handle_ != INVALID_HANDLE_VALUE; }
    // Hands the handle on to a new owner; this one is empty then.
    HANDLE Release() { return std::exchange(handle_, nullptr); }
    // Where a call that opens the object stores its handle.
    HANDLE* out() {
        Reset();
        return &handle_;
    }

private:
    // Keeps the last error, so that a failure's code survives the way out.
    void Reset() {
        if (Valid()) {
            const DWORD error = GetLastError();
            CloseHandle(handle_);
            SetLastError(error);
        }
        handle_ = nullptr;
    }
    HANDLE handle_ = nullptr;
};

}  // namespace ombrix
