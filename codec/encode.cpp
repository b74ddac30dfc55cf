// Encoding: the code table back into the index, high-bits, flag and entry
// blocks. The blocks are built aside and take the place of the loaded ones only
// when the whole table encoded.
#include "codec/stages.h"

namespace ombrix {

namespace {

// Slots below this key code hold the values that the saved file's header covers.
constexpr KeyCode kFirstUsableCode = 4096;

}  // namespace

bool EncodeTable() { return EncodeTable(RunTable); }

bool EncodeTable(TableState& t) {
    return GuardedStage([&t] {
        if (t.IndexSize < kMinIndexSize) return false;
        // The blocks are sized for the entries the slots hold, which the code
        // table keeps count of: cheaper than clearing blocks for the most a
        // table can have. A table without entries is no table: the input
        // method cannot use it, and this tool refuses to load it.
        const std::uint64_t count = CodeTableEntries();
        if (count == 0 || count > static_cast<std::uint64_t>(kMaxEntries)) return false;
        // The new blocks are built in the storage the blocks they replaced
        // last time left behind: a process that encodes one table after
        // another allocates none of it again.
        static std::vector<std::uint8_t> index, highBits, flags, marks, entries;
        index.assign(static_cast<std::size_t>(t.IndexSize), 0);
        highBits.assign((count - 1) / 4 + 1, 0);
        flags.assign((count - 1) / 8 + 1, 0);
        marks.assign(flags.size(), 0);
        entries.resize(3 * count);

        // Key codes ascending; each prefix's index value is the number of entries
        // under all smaller key codes. Slots never written are skipped: they hold
        // no entries.
        // The high bits and flags of four and eight entries are gathered in a
        // byte each and stored when it is full.
        // The walk calls back through a pointer, and byte stores may alias
        // anything the callback reaches through memory, so each slot works
        // on copies in registers and puts them back once.
        std::uint32_t n = 0;
        std::uint32_t high = 0, flag = 0;
        std::size_t nextPrefix = 0;
        std::uint8_t* const entryBytes = entries.data();
        std::uint8_t* const highBytes = highBits.data();
        std::uint8_t* const flagBytes = flags.data();
        const bool encoded = CodeTableForEach([&](KeyCode k, EntryView slot) {
            while (nextPrefix <= static_cast<std::size_t>(k >> 10)) PutIndexValue(index, nextPrefix++, n);
            if (slot.size() < 2) return true;
            if (k < kFirstUsableCode) return false;
            // The blocks hold the count the code table keeps, and no more.
            if (n + slot.size() / 2 > count) return false;
            const std::uint32_t low = static_cast<std::uint32_t>(k) & 1023;
            const auto byte0 = static_cast<std::uint8_t>(low / 4);
            const auto byte1 = static_cast<std::uint8_t>((low % 4) * 64);
            std::uint32_t m = n, h = high, f = flag, digits = 0;
            std::uint8_t* entry = entryBytes + 3 * std::size_t{m};
            const char16_t* unit = slot.data();
            for (const char16_t* end = unit + (slot.size() & ~std::size_t{1}); unit != end; unit += 2, entry += 3) {
                const char16_t c = unit[0];
                const auto digit = static_cast<std::uint32_t>(unit[1] - u'0');
                digits |= digit;
                entry[0] = byte0;
                entry[1] = static_cast<std::uint8_t>(byte1 | ((c >> 8) & 0x3F));
                entry[2] = static_cast<std::uint8_t>(c & 0xFF);
                h = (h << 2) | (c >> 14);
                f = (f << 1) | (digit & 1);  // "1" and "3"
                ++m;
                if (m % 4 == 0) highBytes[m / 4 - 1] = static_cast<std::uint8_t>(h);
                if (m % 8 == 0) flagBytes[m / 8 - 1] = static_cast<std::uint8_t>(f);
            }
            n = m, high = h, flag = f;
            return digits <= 3;  // every digit "0" to "3"
        });
        if (!encoded) return false;
        if (n % 4) highBits[n / 4] = static_cast<std::uint8_t>(high << (2 * (4 - n % 4)));
        if (n % 8) flags[n / 8] = static_cast<std::uint8_t>(flag << (8 - n % 8));
        while (nextPrefix <= 1024) PutIndexValue(index, nextPrefix++, n);
        // Fewer entries written than the code table counts would leave the
        // blocks' ends unwritten.
        if (n != count) return false;

        t.IndexBlock.swap(index);
        t.HighBitsBlock.swap(highBits);
        t.FlagBlock.swap(flags);
        t.MarkBlock.swap(marks);
        t.EntryBlock.swap(entries);
        t.EntryCount = static_cast<std::int16_t>(n);
        t.HighBitsSize = HighBitsFor(t.EntryCount);
        t.FlagsSize = FlagsFor(t.EntryCount);
        t.MarksSize = t.FlagsSize;
        return true;
    });
}

}  // namespace ombrix
