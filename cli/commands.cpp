/*
 * Carries out check, export, lookup and restore and returns their exit statuses. The first three
 * share RunStages, which reads the table file, takes it through the pipeline in memory and leaves
 * the result in an Outcome; check prints its figures, export turns the table into other formats'
 * files, and lookup searches it for characters. Restore does not use the pipeline: it hands
 * RestoreBackup a set of callbacks that talk to the console. Results go to standard output and
 * complaints to standard error, so that a redirected result stays free of messages. ImportTable
 * and AdditionsOff are set here but live outside these functions.
 */
#include "cli/commands.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "app/about_texts.h"
#include "app/additions.h"
#include "app/patch_command.h"
#include "app/resources.h"
#include "app/restore_run.h"
#include "app/services.h"
#include "app/texts.h"
#include "cli/terminal.h"
#include "codec/pipeline.h"
#include "fileops/file_ops.h"
#include "fileops/table_files.h"
#include "formats/cin.h"
#include "formats/fcitx5.h"
#include "formats/ibus_table.h"
#include "formats/json.h"
#include "formats/lookup.h"
#include "formats/records.h"
#include "formats/rime.h"
#include "formats/sha256.h"
#include "text/utf.h"

namespace ombrix::cli {

namespace {

std::u16string U(std::u16string_view text) { return std::u16string(text); }

// What the patch would do to the table, worked out in memory.
struct Outcome {
    // The Outcome borrows the pipeline and, through a pointer, the files: both must be declared
    // before it and outlive it.
    explicit Outcome(Pipeline& run) : pipeline(run) {}
    std::u16string file;
    // Null until RunStages sets it, so Loaded() may be called only after that.
    TableFiles* files = nullptr;
    std::int16_t header[4] = {};
    Pipeline& pipeline;  // its table is the one worked out
    PatchReport report;
    // Counted from the report, so they stay 0 when RunStages is called with report false.
    int unified = 0, extensionA = 0, elsewhere = 0;  // imported characters by block
    bool additions = false;                          // the user's characters were added
    const std::vector<std::uint8_t>& Loaded() const { return files->Loaded(); }
    const std::vector<std::uint8_t>& Saved() const { return pipeline.Saved(); }
};

// Load, decode, import, encode and marks as the patch runs them; on failure
// prints the text the patch's log would end with, on standard error, where a
// report sent to a file does not hide it.
bool RunStages(const CommandOptions& options, TableFiles& files, Outcome& o, bool report) {
    using namespace texts;
    const auto fail = [](const std::u16string& error) {
        WriteErr(error + u"\r\n");
        return false;
    };
    o.file = files.Table();
    o.files = &files;
    FileOutcome read = files.Read();
    // Bytes that were read but that the pipeline refuses become a failed read with the cause
    // Malformed, so both kinds of failure are told in the one block below.
    if (read && !o.pipeline.Load(files.Loaded())) read = {false, FileCause::Malformed, 0};
    if (!read) {
        const std::u16string line = U(kLoadLine1) + U(kTableName) + U(kLoadLine2);
        if (read.cause == FileCause::Missing) return fail(line + U(kErrorNotFound));
        return fail(line + U(kErrorRead) + ReasonLine(read, o.file, false));
    }
    const TableState& loaded = o.pipeline.Table();
    // Copied before Repair works on the table: check prints this entry count as the header's and,
    // further down, the count after all stages as the final one.
    o.header[0] = loaded.IndexSize, o.header[1] = loaded.HighBitsSize, o.header[2] = loaded.EntryCount,
    o.header[3] = loaded.FlagsSize;
    if (options.import) {
        auto bytes = LoadResourceBytes(u"CUSTOM", 101);
        if (!bytes) return fail(U(kImportTableLine) + U(kFail));
        // Kept outside this function; Repair below gets a pointer to it, or null when it holds
        // nothing.
        ImportTable = std::move(*bytes);
    }
    // The user's own characters, as the patch would add them.
    const std::optional<AdditionsSource> source = AdditionsFor(o.file);
    // Declared outside the block that fills it because the patch options take a pointer to its
    // contents, which must stay valid until Repair has returned.
    AdditionsRead additions;
    if (source) {
        additions = ReadAdditions(*source);
        if (!additions.ok) return fail(Join({kAdditionsLine1, source->name, kAdditionsLine2, kFail}) + additions.error);
    }
    PatchOptions patch{options.import, options.rmtab};
    if (source) patch.additions = &additions.additions;
    Stage failed = Stage::Decode;
    if (!o.pipeline.Repair(
            patch, ImportTable ? &*ImportTable : nullptr, [](Stage) { return true; },
            [&failed](Stage stage, bool ok) {
                // Each stage that ends overwrites this, so when Repair gives up it holds the last
                // stage reported. The Decode it starts with covers a failure before any report.
                failed = stage;
                return ok;
            },
            report ? &o.report : nullptr)) {
        if (failed == Stage::Additions) {
            // When there are no lines about the characters themselves to show, the general reason
            // for a malformed table takes their place.
            const std::u16string lines = AdditionsResultLines(*source, additions, false, o.pipeline.Additions());
            WriteErr(Join({kAdditionsLine1, source->name, kAdditionsLine2, kFail}) +
                     (lines.empty() ? U(kReasonMalformed) : lines));
            return false;
        }
        return fail(U(StageLine(failed)) + U(kFail) + U(kReasonMalformed));
    }
    o.additions = source.has_value();
    // Sorts by UTF-16 unit: U+4E00 counts as unified, U+3400 as extension A, and U+F900, in
    // neither range, as elsewhere.
    for (const char16_t c : o.report.importedCharacters) {
        (c >= 0x4E00 && c <= 0x9FFF ? o.unified : c >= 0x3400 && c <= 0x4DBF ? o.extensionA : o.elsewhere)++;
    }
    // Comes last because Saved() gives the bytes this call makes; check compares them with the
    // loaded ones. Nothing is written to the table's file.
    if (!o.pipeline.Save(options.rmtab)) return fail(U(kSaveLine1) + U(kTableName) + U(kSaveLine2) + U(kFail));
    return true;
}

// A code that stands for no sequence of keys, say 123, comes out as "?123", so that its row in a
// report is still told apart from others.
std::string Keys(KeyCode code) {
    if (auto names = formats::KeyNames(code)) return *names;
    std::string unknown(1, '?');  // no sequence of keys: the code's number
    unknown += std::to_string(code);
    return unknown;
}

void Print(const std::string& utf8) { WriteOut(FromUtf8(utf8)); }

// The exit status of a command whose output is its result: 1, with the
// system's reason on standard error, when standard output took it not whole.
int OutputResult() {
    // Belongs after a command's last Print, since output that fails later would go unreported.
    int error = 0;
    if (!OutputFailed(error)) return 0;
    WriteErr(Join({texts::kConsolePrefix, texts::kConsoleOutputFailed, SystemMessage(static_cast<std::uint32_t>(error)),
                   texts::kCrLf}));
    return 1;
}

// A character for the text report: a lone half of a surrogate pair, which
// UTF-8 cannot carry, as its code point.
std::string Shown(const std::u16string& character) {
    // Only a single unit can be a lone half; a whole pair has size 2 and goes through ToUtf8.
    // "U+D840" takes 6 characters and the closing null, which the 8 bytes hold.
    if (character.size() == 1 && IsSurrogate(character[0])) {
        char buffer[8];
        std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(character[0]));
        return buffer;
    }
    return ToUtf8(character);
}

}  // namespace

// A link counts by what it finally leads to, so a link to a folder, or one with no final path, is
// no file. Folders and missing paths give false as well.
bool IsFileAt(const std::u16string& path) {
    switch (KindOf(path)) {
        case FileKind::Regular:
            return true;
        case FileKind::Link: {
            const std::u16string target = FinalPathOf(path);
            return !target.empty() && KindOf(target) == FileKind::Regular;
        }
        default:
            return false;
    }
}

// Any path that is not a file is taken for a folder and gets the table's name appended, even when
// nothing is there. An empty path gives the bare name, looked for in the current folder.
// RunRestore has a case of its own for a table that is gone.
std::u16string TableFileOf(const std::u16string& path) {
    if (!path.empty() && IsFileAt(path)) return path;
    std::u16string folder = path;
    if (!folder.empty()) folder = WithSeparator(folder);
    return folder + U(texts::kTableName);
}

std::optional<formats::TableName> TableNameOf(const CommandOptions& options) {
    const std::u16string table = TableFileOf(options.path);
    // Searches for the last of either separator, since on Windows a path may mix them; where the
    // two are the same character the second adds nothing. Without a separator the whole path is
    // the file's name.
    const auto slash = table.find_last_of(std::u16string{u'/', kPathSeparator});
    const std::string file = ToUtf8(slash == std::u16string::npos ? table : table.substr(slash + 1));
    const formats::TableName name =
        options.id.empty() ? formats::NameOfTable(file) : formats::NameOfTable(file, options.id);
    // An id from --id= has already passed this test while the arguments were parsed; one drawn
    // from the file's name is tested here for the first time. Without a value the caller has
    // nothing left to print.
    if (const char* by = formats::IdUsedBy(name.id)) {
        WriteErr(u"ombrix-cli: the table's name " + FromUtf8(file) + u" gives the id " + FromUtf8(name.id) +
                 u", already the id of an input method of " + FromUtf8(by) + u": choose another with --id=ID\r\n");
        return std::nullopt;
    }
    return name;
}

namespace {

// What both of check's reports give beyond the outcome's own fields.
struct CheckFigures {
    // These two refer into the Outcome's report, so the figures must not outlive the Outcome.
    const decltype(PatchReport::repeats)& repeats;
    const decltype(PatchReport::markChanges)& changes;
    std::int32_t set, cleared;  // marks
    bool already;               // the table comes out as it went in
    std::int32_t tail;          // the homophone block's bytes
};
// The fields are filled by position here and unpacked by position in both reports, so a new or
// moved field must change in all of these places. The fifth compares the whole file byte for byte,
// so its answer holds for this run's options.
CheckFigures FiguresOf(const Outcome& o) {
    return {o.report.repeats,      o.report.markChanges,    o.report.marksSet,
            o.report.marksCleared, o.Loaded() == o.Saved(), o.pipeline.Table().TailSize};
}

// check's report as JSON.
int PrintCheckJson(const CommandOptions& options, const Outcome& o) {
    const auto [repeats, changes, set, cleared, already, tail] = FiguresOf(o);
    const auto n = [](auto value) { return std::to_string(value); };

    std::string j = "{\n";
    j += "  \"path\": " + formats::JsonString(o.file) + ",\n";
    j += "  \"bytes\": " + n(o.Loaded().size()) + ",\n";
    j += "  \"sha256\": \"" + formats::Sha256Hex(o.Loaded()) + "\",\n";
    j += "  \"header\": {\"index_size\": " + n(o.header[0]) + ", \"high_bits_size\": " + n(o.header[1]) +
         ", \"entry_count\": " + n(o.header[2]) + ", \"flags_size\": " + n(o.header[3]) + "},\n";
    j += "  \"entries_loaded\": " + n(o.report.entriesLoaded) + ",\n";
    j += "  \"repeats_removed\": " + n(repeats.size()) + ",\n";
    j += "  \"marks_set\": " + n(set) + ",\n";
    j += "  \"marks_cleared\": " + n(cleared) + ",\n";
    j += "  \"imported\": " + n(o.report.imported) + ",\n";
    j += "  \"carried_over\": " + n(o.report.carriedOver) + ",\n";
    j += "  \"imported_characters\": {\"cjk_unified\": " + n(o.unified) + ", \"extension_a\": " + n(o.extensionA) +
         ", \"other\": " + n(o.elsewhere) + "},\n";
    j += "  \"added\": " + n(o.report.added) + ",\n";
    j += "  \"added_skipped\": " + n(o.report.addedSkipped) + ",\n";
    j += "  \"homophone_bytes\": " + n(tail) + ",\n";
    // False only when there was a block to leave out: with --remove-homophones and a tail of 0
    // bytes this is still true.
    j += std::string("  \"homophones_kept\": ") + (options.rmtab && tail > 0 ? "false" : "true") + ",\n";
    j += "  \"entries_saved\": " + n(o.pipeline.Table().EntryCount) + ",\n";
    j += "  \"saved_bytes\": " + n(o.Saved().size()) + ",\n";
    // Ends without a comma because it is the last key unless --list adds its two, and those bring
    // the comma with them.
    j += std::string("  \"already_patched\": ") + (already ? "true" : "false");
    if (options.list) {
        j += ",\n  \"repeats\": [";
        for (std::size_t k = 0; k < repeats.size(); ++k) {
            // The separator goes before each element but the first, so an empty list comes out as
            // [].
            j += std::string(k ? ", " : "") + "{\"keys\": " + formats::JsonString(FromUtf8(Keys(repeats[k].code))) +
                 ", \"character\": " + formats::JsonString(repeats[k].character) + "}";
        }
        j += "],\n  \"mark_changes\": [";
        for (std::size_t k = 0; k < changes.size(); ++k) {
            j += std::string(k ? ", " : "") + "{\"keys\": " + formats::JsonString(FromUtf8(Keys(changes[k].code))) +
                 ", \"character\": " + formats::JsonString(changes[k].character) +
                 ", \"from\": " + n(int{changes[k].from}) + ", \"to\": " + n(int{changes[k].to}) + "}";
        }
        j += "]";
    }
    Print(j + "\n}\n");
    return OutputResult();
}

// check's report as lines of text.
int PrintCheckText(const CommandOptions& options, const Outcome& o) {
    const auto [repeats, changes, set, cleared, already, tail] = FiguresOf(o);
    const auto n = [](auto value) { return std::to_string(value); };

    using namespace texts;
    // A text of the texts module in the report's UTF-8.
    const auto x = [](std::u16string_view text) { return ToUtf8(std::u16string(text)); };

    std::string t;
    t += x(kCheckFile) + ToUtf8(o.file) + "\n";
    t += x(kCheckSize) + n(o.Loaded().size()) + x(kCheckBytes) + "\n";
    t += x(kCheckSha) + formats::Sha256Hex(o.Loaded()) + "\n";
    t += x(kCheckHeader1) + n(o.header[0]) + x(kCheckHeader2) + n(o.header[1]) + x(kCheckHeader3) + n(o.header[2]) +
         x(kCheckHeader4) + n(o.header[3]) + "\n";
    t += x(kCheckLoaded) + n(o.report.entriesLoaded) + "\n";
    t += x(kCheckRepeats) + n(repeats.size()) + "\n";
    t += x(kCheckMarks1) + n(set) + x(kCheckMarks2) + n(cleared) + "\n";
    // The text report leaves the import figures out when nothing is imported, whereas the JSON has
    // the same keys in each run, with or without import and additions.
    if (options.import) {
        t += x(kCheckImported1) + n(o.report.imported) + x(kCheckImported2) + n(o.report.carriedOver) +
             x(kCheckImported3) + "\n";
        t += x(kCheckCharacters1) + n(o.unified) + x(kCheckCharacters2) + n(o.extensionA) + x(kCheckCharacters3) +
             n(o.elsewhere) + "\n";
    } else {
        t += x(kCheckNoImport) + "\n";
    }
    if (o.additions) {
        t += x(kAdditionsCounts1) + n(o.report.added) + x(kAdditionsCounts2) + n(o.report.addedSkipped) +
             x(kCheckCount) + "\n";
    }
    // A size below 0 is shown as 0 and, like 0, counts as nothing left out.
    t += x(kCheckHomophones) + n(tail > 0 ? tail : 0) + x(kCheckBytes) + x(kCheckComma) +
         x(options.rmtab && tail > 0 ? kCheckNotKept : kCheckKept) + "\n";
    t += x(kCheckFinal) + n(o.pipeline.Table().EntryCount) + x(kCheckComma) + n(o.Saved().size()) + x(kCheckBytes) +
         "\n";
    t += x(kCheckAlready) + x(already ? kCheckYes : kCheckNo) + "\n";
    if (options.list) {
        // The rows are separated by tabs: a label, the keys and the character, and for a mark also
        // the old and the new value.
        for (const auto& r : repeats) t += x(kCheckRepeatRow) + "\t" + Keys(r.code) + "\t" + Shown(r.character) + "\n";
        for (const auto& c : changes) {
            t += x(kCheckMarkRow) + "\t" + Keys(c.code) + "\t" + Shown(c.character) + "\t" + n(int{c.from}) +
                 x(kCheckArrow) + n(int{c.to}) + "\n";
        }
    }
    Print(t);
    return OutputResult();
}

}  // namespace

// Works in memory alone. The status is 1 when a stage or the output fails; a table that still
// needs the patch gives 0 and is told by the report.
int RunCheck(const CommandOptions& options) {
    TableFiles files(TableFileOf(options.path));
    Pipeline pipeline;
    Outcome o(pipeline);
    if (!RunStages(options, files, o, true)) return 1;
    return options.json ? PrintCheckJson(options, o) : PrintCheckText(options, o);
}

namespace {

// Why `output` must not be written, or nothing when it may: never the table,
// its backup or anything that is not a plain file, whatever name leads to them.
std::optional<std::u16string> OutputConflict(const CommandOptions& options, const std::u16string& output) {
    if (output == u"-") return std::nullopt;
    const FileKind kind = KindOf(output);
    if (kind == FileKind::Missing) return std::nullopt;
    // A link is refused too, even one that leads to a plain file, because KindOf gives links a
    // kind of their own.
    if (kind != FileKind::Regular) return Join({texts::kExportNotPlain1, output, texts::kExportNotPlain2});
    FileIdentity identity{};
    if (!IdentityOf(output, identity)) return std::nullopt;
    const std::u16string table = TableFileOf(options.path);
    // A single path on the command line was taken as OUTPUT. Someone who meant it as the table
    // arrives here with options.path empty, and the message then carries the hint.
    const std::u16string_view hint = options.path.empty() ? texts::kExportBothPaths : std::u16string_view();
    for (const std::u16string& file : {table, table + u".bak"}) {
        FileIdentity other{};
        // Compares the files' identities, not their names, so another spelling of the path or a
        // second hard link to the table is caught as well.
        if (IdentityOf(file, other) && other == identity) {
            return Join({texts::kExportIsTable1, output, texts::kExportIsTable2, file, texts::kExportIsTable3, hint});
        }
    }
    return std::nullopt;
}

// The files an export writes with their texts: OUTPUT itself, or, for the
// formats that come as two files, both of them in OUTPUT when it is a folder.
std::vector<std::pair<std::u16string, formats::ExportText>> ExportFiles(const CommandOptions& options,
                                                                        formats::ExportRows& rows,
                                                                        const std::string& version,
                                                                        const formats::TableName& name) {
    // Only a folder that already exists counts; a path where nothing is yet becomes the name of a
    // single file.
    const bool folder = options.output != u"-" && KindOf(options.output) == FileKind::Directory;
    std::u16string in = options.output;
    if (folder) in = WithSeparator(in);
    const auto bytes = [](const std::string& text) { return formats::ExportText(text.begin(), text.end()); };
    // The main table must stay first: RunExport prints the first text when OUTPUT is - and names
    // the first file in its summary.
    std::vector<std::pair<std::u16string, formats::ExportText>> files;
    const std::u16string id = FromUtf8(name.id);
    if (options.format == "fcitx5") {
        files.emplace_back(folder ? in + id + u".txt" : options.output, formats::Fcitx5Table(rows));
        // The companion file is made only in a folder. With the id liu that gives liu.txt and
        // liu.conf; with a file as OUTPUT, the table alone.
        if (folder) files.emplace_back(in + id + u".conf", bytes(formats::Fcitx5Conf(name)));
    } else if (options.format == "rime") {
        files.emplace_back(folder ? in + id + u".dict.yaml" : options.output, formats::RimeTable(rows, version, name));
        if (folder) {
            files.emplace_back(in + id + u".schema.yaml",
                               bytes(formats::RimeSchema(version, ToUtf8(about::ExportAuthor()), name)));
            // The Lua filter in the folder librime-lua loads it from.
            std::u16string hint = FromUtf8(formats::RimeHintFile(name.id));
            // The hint file's name may have a folder in it, written with /; it is turned into the
            // system's separator before it is joined to the path and later split again by
            // RunExport.
            std::replace(hint.begin(), hint.end(), u'/', kPathSeparator);
            files.emplace_back(in + hint, formats::RimeHints(rows, name));
        }
    } else if (options.format == "ibus-table") {
        // This format and cin take OUTPUT as a file in any case. An existing folder does not get
        // this far, because RunExport has refused it as no plain file.
        files.emplace_back(options.output, formats::IbusTable(rows, version, ToUtf8(about::ExportAuthor()), {}, name));
    } else {
        files.emplace_back(options.output, formats::CinTable(rows, name));
    }
    return files;
}

}  // namespace

// Null means that RunStages failed and has already printed why, so callers just return their
// status. The pipeline belongs to the returned object and stays alive with it, while the files and
// the Outcome end here.
std::unique_ptr<PatchedTable> PatchedRows(const CommandOptions& options) {
    TableFiles files(TableFileOf(options.path));
    auto patched = std::make_unique<PatchedTable>(options.vrsf);
    Outcome o(patched->pipeline);
    if (!RunStages(options, files, o, false)) return nullptr;
    return patched;
}

// Despite its name it writes no rows: it tells on standard error what the export loses. Only a
// Problem gives false; the notices after it let the export go on. RunExport calls it once the
// texts are made but before any is written, so a Problem leaves no file behind.
bool RowsWritten(const std::string& format, const formats::ExportRows& rows) {
    if (!rows.Problem().empty()) {
        WriteErr(Join({texts::kConsolePrefix, FromUtf8(rows.Problem()), texts::kExportNothingWritten, texts::kCrLf}));
        return false;
    }
    if (rows.LeftOut() > 0) {
        WriteErr(Join(
            {texts::kConsolePrefix, FromUtf8(std::to_string(rows.LeftOut())), texts::kExportNoKeys, texts::kCrLf}));
    }
    if ((format == "cin" || format == "fcitx5") && rows.Spaces() > 0) {
        const std::u16string_view converters =
            format == "cin" ? texts::kExportCinConverters : texts::kExportFcitx5Converter;
        WriteErr(Join({texts::kConsolePrefix, FromUtf8(std::to_string(rows.Spaces())), texts::kExportSpaces, converters,
                       texts::kCrLf}));
    }
    // With 10 selection codes, 2 of them for a space, the notice says 8 for cin and fcitx5 and 10
    // for the other formats.
    if (rows.WithSelectionCodes()) {
        // Those converters lose a selection code whose candidate is a space as they lose such an entry.
        const std::size_t written =
            rows.Selections() - (format == "cin" || format == "fcitx5" ? rows.SelectionSpaces() : 0);
        WriteErr(Join(
            {texts::kExportSelections1, FromUtf8(std::to_string(written)), texts::kExportSelections2, texts::kCrLf}));
    }
    return true;
}

std::string VersionNumber() {
    // The number goes into the RIME and ibus-table files; a text without the prefix is used whole.
    std::string version = ToUtf8(U(texts::kVersionText));  // "Ver 1.3": the number alone
    if (version.starts_with("Ver ")) version.erase(0, 4);
    return version;
}

// An id that is already taken gives 2, like a wrong argument, since the user can choose another;
// the failures after it give 1.
int RunExport(const CommandOptions& options) {
    const auto name = TableNameOf(options);
    if (!name) return 2;
    const bool twoFiles = options.format == "fcitx5" || options.format == "rime";
    const bool intoFolder = twoFiles && options.output != u"-" && KindOf(options.output) == FileKind::Directory;
    // Tested before the table is worked out, so that a bad OUTPUT is refused at once. For a folder
    // the names inside are not known until ExportFiles has made them, and the test waits until
    // then.
    if (!intoFolder) {
        if (const auto conflict = OutputConflict(options, options.output)) {
            WriteErr(Join({texts::kConsolePrefix, *conflict, texts::kCrLf}));
            return 1;
        }
    }
    auto rows = PatchedRows(options);
    if (!rows) return 1;
    const auto outputs = ExportFiles(options, *rows, VersionNumber(), *name);
    if (!RowsWritten(options.format, *rows)) return 1;
    // Standard output holds one text, so the table alone goes there, with no summary after it that
    // would end up inside the table.
    if (options.output == u"-") {
        Print(std::string(outputs.front().second.begin(), outputs.front().second.end()));
        return OutputResult();
    }
    // All names are tested before the first file is written, so a conflict over the second does
    // not leave the first behind.
    for (const auto& [file, text] : outputs) {
        if (const auto conflict = OutputConflict(options, file)) {
            WriteErr(Join({texts::kConsolePrefix, *conflict, texts::kCrLf}));
            return 1;
        }
    }
    for (const auto& [file, text] : outputs) {
        // A file in a folder of its own under OUTPUT (RIME's Lua filter)
        // makes that folder; what cannot be made fails as the file's write.
        if (const std::u16string parent = FolderOf(file); LeafStart(file) != 0 && KindOf(parent) == FileKind::Missing) {
            // Makes a single level, and does so for any file: out/liu.txt gets its folder out if
            // that is not there, but a folder above it that is absent too still fails the write.
            std::error_code ignored;
            std::filesystem::create_directory(std::filesystem::path(parent), ignored);
        }
        // The first write that fails ends the export; files written before it stay.
        const FileOutcome written = WriteFileSafely(file, text);
        if (!written) {
            using namespace texts;
            // An export asks for no rights of an administrator: a refusal is the system's to name.
            FileOutcome why = written;
            if (why.cause == FileCause::AccessDenied) why.cause = FileCause::Other;
            WriteErr(Join({kSaveLine1, file, kSaveLine2, kFail}) + ReasonLine(why, file, true));
            return 1;
        }
    }
    // The row count stands beside the main table only; the files that go with it follow by name.
    Print(ToUtf8(Join({outputs.front().first, texts::kExportRows1, FromUtf8(std::to_string(rows->Count())),
                       texts::kExportRows2})) +
          "\n");
    for (std::size_t k = 1; k < outputs.size(); ++k) Print(ToUtf8(outputs[k].first) + "\n");
    return OutputResult();
}

int RunLookup(const CommandOptions& options) {
    // The table as it stands: its repeats removed as the decoder removes
    // them, nothing imported or added. --as-patched: as a patch (and install)
    // with these options would make it.
    CommandOptions run = options;
    if (!options.asPatched) {
        // The import is turned off in this copy of the options, but AdditionsOff is shared and is
        // not set back afterwards. Both must be set before RunStages, which looks for the
        // additions itself.
        run.import = false;
        AdditionsOff = true;
    }
    TableFiles files(TableFileOf(options.path));
    Pipeline pipeline;
    Outcome o(pipeline);
    if (!RunStages(run, files, o, false)) return 1;
    // Gets the characters and no table, so it has to come after RunStages has worked the table
    // out.
    const std::vector<formats::CharacterCodes> found = formats::LookUpCodes(formats::CharactersOf(options.characters));
    bool all = true;
    std::string out;
    if (options.json) {
        out = "{\"characters\": [";
        for (std::size_t k = 0; k < found.size(); ++k) {
            out += std::string(k ? ", " : "") + "{\"character\": " + formats::JsonString(found[k].character) +
                   ", \"codes\": [";
            for (std::size_t c = 0; c < found[k].codes.size(); ++c) {
                out += std::string(c ? ", " : "") +
                       "{\"code\": " + formats::JsonString(FromUtf8(found[k].codes[c].keys)) +
                       ", \"position\": " + std::to_string(found[k].codes[c].position) + "}";
            }
            out += "]}";
        }
        out += "]}\n";
    }
    // Runs for JSON as well, because it is also what finds out whether each character has a code.
    for (const formats::CharacterCodes& c : found) {
        all = all && !c.codes.empty();
        if (!options.json) out += ToUtf8(formats::LookupLine(c)) + "\n";
    }
    Print(out);
    const int written = OutputResult();
    // A failed output decides first. Otherwise 0 means that all characters have a code, and 1 that
    // at least one has none, even though the others were printed.
    return written != 0 ? written : all ? 0 : 1;
}

int RunRestore(const CommandOptions& options) {
    using namespace texts;
    // A table that is gone, its backup beside it, is named by its own path.
    std::u16string table = TableFileOf(options.path);
    // TableFileOf takes a path with nothing at it for a folder and would look for the table inside
    // it. If the backup's suffix added to the path leads to something, the path is the lost table
    // itself.
    if (!options.path.empty() && KindOf(options.path) == FileKind::Missing &&
        KindOf(options.path + U(kBackupSuffix)) != FileKind::Missing) {
        table = options.path;
    }
    TableFiles files(table);
    files.FollowLink();
    // A signal asks the restore to end before it changes anything; once the
    // backup is on its way it finishes, which takes a moment.
    WatchForStop();
    // RestoreBackup reaches the console through these callbacks alone. They may capture options by
    // reference because the restore ends before this function returns.
    RestoreSeams seams;
    seams.out = [](const std::u16string& text) { WriteOut(text); };
    seams.err = [](const std::u16string& text) { WriteErr(text); };
    seams.stopped = [] {
        if (!StopRequested()) return false;
        WriteErr(Join({kConsolePrefix, kConsoleStopped, kCrLf}));
        return true;
    };
    seams.ask = [&options](const TableFiles& f, bool tableThere, bool secondName) {
        using namespace texts;
        // With --yes the question is neither built nor shown, and the warning about the present
        // table is skipped with it.
        if (options.yes) return true;
        const std::u16string name = LeafOf(f.Table());
        std::u16string question =
            Join({kRestoreFound1, u"\"", f.Backup(), u"\"", kRestoreFound2, kCrLf, kUndoAsk1, name, kUndoAsk2});
        if (tableThere && !secondName) question += Join({kCrLf, kRestoreWarn1, name, kRestoreWarn2});
        // Anything but a clear Yes counts as a refusal.
        return AskYesNo(U(kQuestionTitle), question, Cost::Overwrites) == Answer::Yes;
    };
    seams.explain = [](const FileOutcome& why, const std::u16string& file) {
        WriteErr(ReasonLine(why, file, true));
        return false;
    };
    seams.declined = U(texts::kUndoDeclined);
    // Any other result, a declined question or a stop included, gives 1, so a script can tell that
    // the table was not restored.
    return RestoreBackup(files, seams) == RestoreResult::Restored ? 0 : 1;
}

}  // namespace ombrix::cli
