// The per-platform core under the file operations: each call does one thing
// with the system and reports the system's own result. The portable layer in
// file_ops.cpp builds the public operations on it.
#pragma once

#include <cstdint>
#include <string>

#include "fileops/file_ops.h"

namespace ombrix::platform {

enum class OpenMode { ReadShared, ReadNoFollow, CreateNew };

FileHandle Open(const std::u16string& name, OpenMode mode);
bool Close(FileHandle handle);
// One transfer of at most n bytes; `moved` is what the system reported.
bool ReadSome(FileHandle handle, std::uint8_t* data, std::int32_t n, std::int32_t& moved);
bool WriteSome(FileHandle handle, const std::uint8_t* data, std::int32_t n, std::int32_t& moved);
std::int64_t Length(FileHandle handle);
bool Flush(FileHandle handle);
bool CopyOwnership(const std::u16string& model, FileHandle handle);
bool FlushNamed(const std::u16string& name);
bool Link(const std::u16string& existing, const std::u16string& name);
FileKind Kind(const std::u16string& name);
bool Identity(const std::u16string& name, FileIdentity& identity);
bool StampOf(FileHandle handle, FileStamp& stamp);
bool StampAt(const std::u16string& name, FileStamp& stamp);
bool CanRemoveSecondName(const std::u16string& name);
bool Exchange(const std::u16string& one, const std::u16string& other);
bool ExchangeUnsupported(std::uint32_t code);
// `folderRefuses`: the folder is known to refuse new files (a test's probe fault).
FileCause Diagnose(std::uint32_t code, FileCause cause, std::initializer_list<const std::u16string*> files,
                   bool folderRefuses);
// True when the 8 bytes are a table header whose sizes agree with each other
// (the rules of the table's own load check): what the start of a table this
// tool was writing looks like.
bool TableHeaderLooksRight(const unsigned char (&header)[8]);
// True when the file (a link not followed) is empty or starts with a table
// header; false when it cannot be read.
bool ReadsAsTableStart(const std::u16string& name);
std::u16string FinalPath(const std::u16string& name);
bool IsOwnLeftover(const std::u16string& name);
FileCause Classify(std::uint32_t code);
std::u16string Message(std::uint32_t code);
bool Move(const std::u16string& source, const std::u16string& destination, bool replace);
bool FlushFolderOf(const std::u16string& path);
bool Delete(const std::u16string& name);
bool Exists(const std::u16string& name);
bool IsRegularFile(const std::u16string& name);
LockResult TakeLock(const std::u16string& name, FileHandle& handle);
void ReleaseLock(const std::u16string& name, FileHandle handle);
void SetLastOsError(std::uint32_t code);
std::uint32_t LastOsError();

}  // namespace ombrix::platform
