// The program's resources where there is no resource section: the import table
// is compiled in from resources/import-table.bin.
#include <cstddef>

#include "app/resources.h"

namespace ombrix {

extern const unsigned char kImportTableBytes[];
extern const std::size_t kImportTableSize;

std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const std::u16string& type, int id) {
    if (type != u"CUSTOM" || id != 101) return std::nullopt;
    return std::vector<std::uint8_t>(kImportTableBytes, kImportTableBytes + kImportTableSize);
}

}  // namespace ombrix
