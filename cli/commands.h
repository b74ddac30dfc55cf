// The console's commands beyond the patch: `check`, the patch as a report with
// nothing written, `export`, the patched table for other input methods, and
// `restore`, which undoes a patch by putting its backup back.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codec/pipeline.h"
#include "formats/records.h"
#include "formats/table_name.h"

namespace ombrix::cli {

struct CommandOptions {
    bool import = true;         // --no-import turns it off
    bool rmtab = false;         // --remove-homophones
    bool json = false;          // check --json
    bool list = false;          // check --list
    bool yes = false;           // restore --yes: no question
    bool vrsf = true;           // export, install: the v/r/s/f selection codes (--no-vrsf leaves them out)
    bool asPatched = false;     // lookup --as-patched: the table a patch would make
    std::string format;         // export --format=cin|fcitx5|ibus-table|rime
    std::u16string path;        // a folder holding liu-uni.tab, or a table file; empty: the current folder
    std::u16string output;      // export's file
    std::u16string characters;  // lookup's CHARACTERS
    std::string target;         // install and uninstall: --for=hime|gcin|fcitx5|rime
    std::string id;             // export, install, uninstall: --id=ID ("" derived from the table's file name)
};

// True when `path` is a plain file, or a link that leads to one.
bool IsFileAt(const std::u16string& path);
// The table file that PATH names: the file itself, or "liu-uni.tab" in the folder.
std::u16string TableFileOf(const std::u16string& path);

// The table a patch would write, worked out in memory: the pipeline that
// produced it, holding its blocks, and the rows a writer walks over them.
struct PatchedPipeline {
    Pipeline pipeline;
};
struct PatchedTable : PatchedPipeline, formats::ExportRows {
    explicit PatchedTable(bool selectionCodes) : formats::ExportRows(pipeline.Table(), selectionCodes) {}
};

// The id and the name the export or install of options.path gives the
// table: options.id, else from the table's file name. Nothing, with the reason
// on standard error, when that id is another input method's (exit 2).
std::optional<formats::TableName> TableNameOf(const CommandOptions& options);

// The rows of the table a patch of options.path would write (the table left
// as it is), for a writer to walk; nothing, with the reason on standard
// error, when a stage fails.
std::unique_ptr<PatchedTable> PatchedRows(const CommandOptions& options);

// After a writer's walk over `rows`: false, with the reason on standard
// error, when an entry could not be written; otherwise says there how many
// entries the export in `format` left out (codes no keys type; a space in
// the .cin and fcitx5, whose converters would lose it) and how many v/r/s/f
// selection codes it added.
bool RowsWritten(const std::string& format, const formats::ExportRows& rows);
// The program's version number ("1.3").
std::string VersionNumber();

// Exit status: 0 when the table loads and every stage succeeds, 1 otherwise.
int RunCheck(const CommandOptions& options);
int RunExport(const CommandOptions& options);
// Prints the codes of each of options.characters: 0 when every one was
// found, 1 when one was not or the table cannot be loaded.
int RunLookup(const CommandOptions& options);
// Puts the backup back as the table, under the lock, after one question on
// standard error (none with `yes`). 0 when it was put back; 1 when there is no
// backup, the answer is No or a step failed, with nothing changed.
int RunRestore(const CommandOptions& options);

// Puts the patched table into the current user's input method options.target
// (POSIX systems): 0 when it was installed; 1 when it was not, with nothing
// changed. Uninstall removes what the last install wrote and puts back what
// it kept aside.
int RunInstall(const CommandOptions& options);
int RunUninstall(const CommandOptions& options);

}  // namespace ombrix::cli
