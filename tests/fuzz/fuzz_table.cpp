// Arbitrary bytes as a table file, through load, decode, encode, marks and save.
// Whatever loads must come through without a fault, and what the save writes
// must load again with the same entries.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "codec/table.h"
#include "fileops/file_ops.h"

namespace {

std::string ScratchPath(const char* leaf) {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/ombrix-fuzz-" + std::to_string(::getpid()) + "-" + leaf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ombrix;
    static const std::u16string in = FromUtf8(ScratchPath("in.tab"));
    static const std::u16string out = FromUtf8(ScratchPath("out.tab"));
    {
        std::ofstream file(ToUtf8(in), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    CodeTableClear();
    if (!LoadTable(in)) return 0;
    if (!DecodeTable() || !EncodeTable() || !MarkShortestCodes()) return 0;
    const std::int16_t entries = EntryCount;
    if (!SaveTable(out, false)) return 0;
    if (!LoadTable(out) || EntryCount != entries) std::abort();  // what was written must load again
    return 0;
}
