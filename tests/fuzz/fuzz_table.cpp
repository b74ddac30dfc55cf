// Arbitrary bytes as a table file, through load, decode, encode, marks and
// save, all in memory. Whatever loads must come through without a fault, and
// what the save gives must load again and give the same bytes when saved
// again: the table a patch writes is one this tool (and so the input method)
// reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ombrix;
    static std::vector<std::uint8_t> file, saved, again;
    file.assign(data, data + size);
    CodeTableClear();
    if (!LoadTableFromBytes(file)) return 0;
    if (!DecodeTable() || !EncodeTable() || !MarkShortestCodes()) return 0;
    const bool leaveOut = size % 2 == 1;
    if (!SaveTableToBytes(leaveOut, saved)) std::abort();  // encoded blocks always make a file
    if (!LoadTableFromBytes(saved)) std::abort();          // what was written must load again
    if (!SaveTableToBytes(false, again) || again != saved) std::abort();
    return 0;
}
