// RIME's default.custom.yaml in a front end's user folder: the line that puts
// a schema first on the schema list, added under `patch:` and taken out
// again, every other line kept as it stands.
#pragma once

#include <optional>
#include <string>

namespace ombrix::imsetup {

// The entry install adds (indented under `patch:`): it inserts the schema
// before the first of the list librime builds (Debian's schemas stay on the
// menu, after it), and names who added it.
std::string SchemaLine(const std::string& schema);

// The file with the line under its `patch:` (made when there is none; with
// no file, a file of `patch:` and the line). Nothing when the file's patch is
// not a block mapping that a line can be added to (`patch: {…}`, say).
std::optional<std::string> AddSchemaPatch(const std::string& text, const std::string& schema);

// The file without the line; empty when nothing but `patch:` is left of a
// file that install made.
std::string RemoveSchemaPatch(const std::string& text, const std::string& schema, bool made);

// user.yaml, where a RIME front end keeps the schema it last had: the line
// `previously_selected_schema:` set to `schema`, `previous` set to what it
// named. Nothing when there is no such line (a session that never switched
// starts in the first schema of the list).
std::optional<std::string> SelectSchema(const std::string& text, const std::string& schema, std::string& previous);

}  // namespace ombrix::imsetup
