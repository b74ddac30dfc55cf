// The user's own characters: the text file of one key sequence and one
// character a line, read into additions for the pipeline.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/stages.h"

namespace ombrix {

// Another additions file than the usual one (empty: the usual one), or none
// at all; the console's --add= and --no-add set them.
extern std::u16string AdditionsOverride;
extern bool AdditionsOff;

// A file of additions: where it is, and the name the log calls it by.
struct AdditionsSource {
    std::u16string path, name;
    bool named = false;  // given by the user: a missing file is an error
};

// The additions file of a run on `table`: the one the user named, or
// liu-uni-add.txt beside the table (beside the program when the table is in
// the system folder) when it is there; nothing otherwise.
std::optional<AdditionsSource> AdditionsFor(const std::u16string& table);

// Reads the lines: UTF-8, a byte order mark and CRLF allowed; one entry a
// line, the keys (1 to 4 of a-z , . ' [ ], upper case as lower) and one
// character, apart by tabs or spaces; blank lines and lines starting with #
// are skipped. False at the first line that cannot be taken, with its number
// and what is wrong with it.
bool ParseAdditions(const std::vector<std::uint8_t>& bytes, std::vector<UserAddition>& additions, std::int32_t& badLine,
                    std::u16string& problem);

// The additions of `source`, or the log's lines (each ending in CRLF) that
// say why the file cannot be taken.
struct AdditionsRead {
    bool ok = false;
    std::vector<UserAddition> additions;
    std::u16string error;
};
AdditionsRead ReadAdditions(const AdditionsSource& source);

// The log lines of the additions stage after it ran (`ok` its result): the
// counts when it succeeded, the line refused when it did not; empty when it
// failed for another reason.
std::u16string AdditionsResultLines(const AdditionsSource& source, const AdditionsRead& read, bool ok,
                                    const AdditionsOutcome& outcome);

}  // namespace ombrix
