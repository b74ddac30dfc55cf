// A table file into the codec and back out, through the file layer, as a
// patch run moves it.
#pragma once

#include <string>
#include <vector>

#include "codec/stages.h"
#include "fileops/table_files.h"

namespace ombrix::bench {

inline bool LoadTable(const std::u16string& path) {
    std::vector<std::uint8_t> bytes;
    return ReadTableFile(path, bytes) && LoadTableFromBytes(bytes);
}

inline bool SaveTable(const std::u16string& path, bool leaveOutHomophones) {
    std::vector<std::uint8_t> bytes;
    return SaveTableToBytes(leaveOutHomophones, bytes) && WriteFileSafely(path, bytes);
}

}  // namespace ombrix::bench
