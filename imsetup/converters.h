// The input method's files built from the patched table's rows: its own
// converter run in a private temporary folder, the icons beside.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/records.h"
#include "formats/table_name.h"
#include "imsetup/catalogue.h"

namespace ombrix::imsetup {

// A file install puts in place, with its bytes.
struct Placed {
    std::string path;
    std::vector<std::uint8_t> bytes;
    bool icon = false;
};

// What the export's writers need from the front end: the program's version,
// and the check after a writer's walk over the rows (false, having said why,
// when an entry could not be written).
struct ExportSource {
    std::string version;
    std::function<bool(const std::string& format, const formats::ExportRows& rows)> rowsWritten;
};

// The files of the input method, built from the patched table's rows with
// its `converter`, named for the table's id; nothing, having said why, when
// they cannot be.
std::optional<std::vector<Placed>> Build(const InputMethod& m, const std::string& converter, const std::string& home,
                                         formats::ExportRows& rows, const ExportSource& source,
                                         const formats::TableName& name = {});

}  // namespace ombrix::imsetup
