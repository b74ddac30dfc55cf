// Arbitrary bytes as an import table, through the pipeline over a small table.
// A table the import accepts must leave every slot a sequence of pairs whose
// flag digits are "0" to "3", and the encoder may refuse what it got (a code
// below 4,096, too many entries) but must not fault.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/pipeline.h"

namespace {

using namespace ombrix;

// A small table file with a code ending in "v" and its shorter code, made
// once through the encoder.
const std::vector<std::uint8_t>& SmallTable() {
    static const std::vector<std::uint8_t> file = [] {
        CodeTableClear();
        const KeyCode ab = 34816;  // a, b
        CodeTableAppend(ab, u"甲0乙1丙0");
        CodeTableAppend(ab + 1, u"丁1");
        CodeTableAppend(32768, u"戊0己0");      // a
        CodeTableAppend(ab + 22 * 32, u"庚1");  // abv
        IndexSize = 2050;
        std::vector<std::uint8_t> bytes;
        if (!EncodeTable() || !MarkShortestCodes() || !SaveTableToBytes(false, bytes)) std::abort();
        return bytes;
    }();
    return file;
}

// The blocks and header of the small table as loaded, taken once: each input
// starts from them again by assignment, which keeps the blocks' room, so
// that no input pays for the load's checks or for allocations.
struct Loaded {
    std::int16_t index, highBits, entries, flags, marks;
    std::int32_t tail;
    std::vector<std::uint8_t> indexBlock, highBitsBlock, flagBlock, markBlock, entryBlock, homophoneBlock;
    Loaded() {
        if (!LoadTableFromBytes(SmallTable())) std::abort();
        index = IndexSize, highBits = HighBitsSize, entries = EntryCount, flags = FlagsSize, marks = MarksSize;
        tail = TailSize;
        indexBlock = IndexBlock, highBitsBlock = HighBitsBlock, flagBlock = FlagBlock, markBlock = MarkBlock;
        entryBlock = EntryBlock, homophoneBlock = HomophoneBlock;
    }
    void PutBack() const {
        IndexSize = index, HighBitsSize = highBits, EntryCount = entries, FlagsSize = flags, MarksSize = marks;
        TailSize = tail;
        IndexBlock = indexBlock, HighBitsBlock = highBitsBlock, FlagBlock = flagBlock, MarkBlock = markBlock;
        EntryBlock = entryBlock, HomophoneBlock = homophoneBlock;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Pipeline pipeline(RunTable);
    static const Loaded loaded;
    static std::vector<std::uint8_t> table;
    table.assign(data, data + size);
    loaded.PutBack();
    pipeline.Repair({true, false}, &table);
    CodeTableForEach([](KeyCode, EntryView slot) {
        if (slot.size() % 2 != 0) std::abort();
        for (std::size_t j = 1; j < slot.size(); j += 2) {
            if (slot[j] < u'0' || slot[j] > u'3') std::abort();
        }
        return true;
    });
    return 0;
}
