// Arbitrary bytes as an import table, through the import over a small decoded
// table. A table the import accepts must leave every slot a sequence of pairs
// whose flag digits are "0" to "3".
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/table.h"

namespace {

using namespace ombrix;

void SmallTable() {
    CodeTableClear();
    const KeyCode ab = 34816;  // a, b
    CodeTableAppend(ab, u"甲0乙1丙0");
    CodeTableAppend(ab + 1, u"丁1");
    CodeTableAppend(32768, u"戊0己0");      // a
    CodeTableAppend(ab + 22 * 32, u"庚1");  // abv
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SmallTable();
    ImportTable = std::vector<std::uint8_t>(data, data + size);
    const bool ok = ImportRareChars();
    CodeTableForEach([](KeyCode, EntryView slot) {
        if (slot.size() % 2 != 0) std::abort();
        for (std::size_t j = 1; j < slot.size(); j += 2) {
            if (slot[j] < u'0' || slot[j] > u'3') std::abort();
        }
        return true;
    });
    if (ok) {
        IndexSize = 2050;
        EncodeTable();  // may refuse (a code below 4,096, too many entries) but must not fault
    }
    return 0;
}
