#include "cli/commands.h"

#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "cli/terminal.h"
#include "codec/table.h"
#include "fileops/file_ops.h"
#include "fileops/table_files.h"
#include "formats/entries.h"
#include "ui/patch_command.h"
#include "ui/services.h"
#include "ui/texts.h"

namespace ombrix::cli {

namespace {

using formats::TableEntry;

std::u16string U(std::u16string_view text) { return std::u16string(text); }

// What the patch would do to the table, worked out in memory.
struct Outcome {
    std::u16string file;
    std::vector<std::uint8_t> loaded, saved;
    std::int16_t header[4] = {};
    std::vector<TableEntry> before, after;
    std::int32_t imported = 0, carriedOver = 0;
    int unified = 0, extensionA = 0, elsewhere = 0;  // imported characters by block
};

// Load, decode, import, encode and marks as the patch runs them; on failure
// prints the text the patch's log would end with, on standard error, where a
// report sent to a file does not hide it.
bool RunStages(const CommandOptions& options, Outcome& o) {
    using namespace texts;
    const auto fail = [](const std::u16string& error) {
        WriteErr(error + u"\r\n");
        return false;
    };
    o.file = TableFileOf(options.path);
    FileOutcome read = ReadTableFile(o.file, o.loaded);
    if (read && !LoadTableFromBytes(o.loaded)) read = {false, FileCause::Malformed, 0};
    if (!read) {
        const std::u16string line = U(kLoadLine1) + U(kTableName) + U(kLoadLine2);
        if (read.cause == FileCause::Missing) return fail(line + U(kErrorNotFound));
        return fail(line + U(kErrorRead) + ReasonLine(read, o.file, false));
    }
    o.header[0] = IndexSize, o.header[1] = HighBitsSize, o.header[2] = EntryCount, o.header[3] = FlagsSize;
    o.before = formats::BlockEntries();
    if (options.import) {
        auto bytes = LoadResourceBytes(u"CUSTOM", 101);
        if (!bytes) {
            return fail(U(kImportTableLine) + U(kFail));
        }
        ImportTable = std::move(*bytes);
    }
    CodeTableClear();
    const std::pair<bool (*)(), std::u16string_view> stages[] = {
        {&DecodeTable, kDecodeLine},
        {options.import ? &ImportRareChars : nullptr, kImportLine},
        {&EncodeTable, kEncodeLine},
        {&MarkShortestCodes, kMarksLine}};
    for (const auto& [stage, line] : stages) {
        if (!stage) continue;
        if (!stage()) {
            return fail(U(line) + U(kFail));
        }
        if (stage == &ImportRareChars) {
            // The import's own items that it added; the rest of its count are
            // shorter codes' candidates carried over into empty codes.
            o.imported = ImportCount;
            std::set<char16_t> characters;
            const std::vector<std::uint8_t>& table = *ImportTable;
            char16_t character = 0;
            int added = 0;
            for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
                if (table[i + 2] & 0x40) {
                    character = static_cast<char16_t>(table[i] | (table[i + 1] << 8));
                    continue;
                }
                const auto key = static_cast<KeyCode>(table[i] | (table[i + 1] << 8) | (table[i + 2] << 16));
                const EntryView slot = CodeTableSlot(key);
                for (std::size_t j = 0; j + 1 < slot.size(); j += 2) {
                    if (slot[j] == character && slot[j + 1] >= u'2') {
                        ++added;
                        characters.insert(character);
                        break;
                    }
                }
            }
            o.carriedOver = ImportCount - added;
            for (const char16_t c : characters) {
                (c >= 0x4E00 && c <= 0x9FFF ? o.unified : c >= 0x3400 && c <= 0x4DBF ? o.extensionA : o.elsewhere)++;
            }
        }
    }
    o.after = formats::BlockEntries();
    if (!SaveTableToBytes(options.rmtab, o.saved)) {
        return fail(U(kSaveLine1) + U(kTableName) + U(kSaveLine2) + U(kFail));
    }
    return true;
}

std::string Keys(KeyCode code) {
    if (auto names = formats::KeyNames(code)) return *names;
    std::string unknown(1, '?');  // no sequence of keys: the code's number
    unknown += std::to_string(code);
    return unknown;
}

std::string Character(char16_t c) { return ToUtf8(std::u16string(1, c)); }

struct Repeat {
    KeyCode code;
    char16_t character;
};
struct MarkChange {
    KeyCode code;
    char16_t character;
    bool from, to;
};

// The entries of one key code: [first, end) of a list in key-code order.
template <typename Visit>
void ForEachCode(const std::vector<TableEntry>& entries, Visit visit) {
    for (std::size_t first = 0; first < entries.size();) {
        std::size_t end = first + 1;
        while (end < entries.size() && entries[end].code == entries[first].code) ++end;
        visit(first, end);
        first = end;
    }
}

// Repeats as the decoder drops them: a character that stands again under the
// same key code.
std::vector<Repeat> Repeats(const std::vector<TableEntry>& entries) {
    std::vector<Repeat> out;
    ForEachCode(entries, [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first + 1; i < end; ++i) {
            for (std::size_t j = first; j < i; ++j) {
                if (entries[j].character == entries[i].character) {
                    out.push_back({entries[i].code, entries[i].character});
                    break;
                }
            }
        }
    });
    return out;
}

// Marks that differ, over the entries that exist before and after (the first
// of a repeated pair), in key-code order. Both lists are in key-code order, so
// one walk pairs each code's candidates.
std::vector<MarkChange> MarkChanges(const std::vector<TableEntry>& before, const std::vector<TableEntry>& after) {
    std::vector<MarkChange> out;
    std::size_t b = 0;
    ForEachCode(after, [&](std::size_t first, std::size_t end) {
        const KeyCode code = after[first].code;
        while (b < before.size() && before[b].code < code) ++b;
        std::size_t bEnd = b;
        while (bEnd < before.size() && before[bEnd].code == code) ++bEnd;
        for (std::size_t i = first; i < end; ++i) {
            for (std::size_t j = b; j < bEnd; ++j) {
                if (before[j].character != after[i].character) continue;
                if (before[j].mark != after[i].mark)
                    out.push_back({code, after[i].character, before[j].mark, after[i].mark});
                break;
            }
        }
    });
    return out;
}

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void Print(const std::string& utf8) { WriteOut(FromUtf8(utf8)); }

}  // namespace

std::u16string TableFileOf(const std::u16string& path) {
    if (!path.empty() && IsRegularFile(path)) return path;
    std::u16string folder = path;
    if (!folder.empty() && folder.back() != kPathSeparator && folder.back() != u'/') folder += kPathSeparator;
    return folder + U(texts::kTableName);
}

int RunCheck(const CommandOptions& options) {
    Outcome o;
    if (!RunStages(options, o)) return 1;
    const std::vector<Repeat> repeats = Repeats(o.before);
    const std::vector<MarkChange> changes = MarkChanges(o.before, o.after);
    int set = 0, cleared = 0;
    for (const MarkChange& c : changes) (c.to ? set : cleared)++;
    const bool already = o.loaded == o.saved;
    const std::int32_t tail = TailSize;
    const auto n = [](auto value) { return std::to_string(value); };

    if (options.json) {
        std::string j = "{\n";
        j += "  \"path\": " + JsonString(ToUtf8(o.file)) + ",\n";
        j += "  \"bytes\": " + n(o.loaded.size()) + ",\n";
        j += "  \"sha256\": \"" + formats::Sha256Hex(o.loaded) + "\",\n";
        j += "  \"header\": {\"index_size\": " + n(o.header[0]) + ", \"high_bits_size\": " + n(o.header[1]) +
             ", \"entry_count\": " + n(o.header[2]) + ", \"flags_size\": " + n(o.header[3]) + "},\n";
        j += "  \"entries_loaded\": " + n(o.before.size()) + ",\n";
        j += "  \"repeats_removed\": " + n(repeats.size()) + ",\n";
        j += "  \"marks_set\": " + n(set) + ",\n";
        j += "  \"marks_cleared\": " + n(cleared) + ",\n";
        j += "  \"imported\": " + n(o.imported) + ",\n";
        j += "  \"carried_over\": " + n(o.carriedOver) + ",\n";
        j += "  \"imported_characters\": {\"cjk_unified\": " + n(o.unified) + ", \"extension_a\": " + n(o.extensionA) +
             ", \"other\": " + n(o.elsewhere) + "},\n";
        j += "  \"homophone_bytes\": " + n(tail) + ",\n";
        j += std::string("  \"homophones_kept\": ") + (options.rmtab || tail <= 0 ? "false" : "true") + ",\n";
        j += "  \"entries_saved\": " + n(EntryCount) + ",\n";
        j += "  \"saved_bytes\": " + n(o.saved.size()) + ",\n";
        j += std::string("  \"already_patched\": ") + (already ? "true" : "false");
        if (options.list) {
            j += ",\n  \"repeats\": [";
            for (std::size_t k = 0; k < repeats.size(); ++k) {
                j += std::string(k ? ", " : "") + "{\"keys\": " + JsonString(Keys(repeats[k].code)) +
                     ", \"character\": " + JsonString(Character(repeats[k].character)) + "}";
            }
            j += "],\n  \"mark_changes\": [";
            for (std::size_t k = 0; k < changes.size(); ++k) {
                j += std::string(k ? ", " : "") + "{\"keys\": " + JsonString(Keys(changes[k].code)) +
                     ", \"character\": " + JsonString(Character(changes[k].character)) +
                     ", \"from\": " + n(int{changes[k].from}) + ", \"to\": " + n(int{changes[k].to}) + "}";
            }
            j += "]";
        }
        Print(j + "\n}\n");
        return 0;
    }

    std::string t;
    t += "參考檔：" + ToUtf8(o.file) + "\n";
    t += "大小：" + n(o.loaded.size()) + " 位元組\n";
    t += "SHA-256：" + formats::Sha256Hex(o.loaded) + "\n";
    t += "檔頭：IndexSize " + n(o.header[0]) + "，HighBitsSize " + n(o.header[1]) + "，EntryCount " + n(o.header[2]) +
         "，FlagsSize " + n(o.header[3]) + "\n";
    t += "原始碼數：" + n(o.before.size()) + "\n";
    t += "移除重碼：" + n(repeats.size()) + "\n";
    t += "最簡碼標示：設定 " + n(set) + "，清除 " + n(cleared) + "\n";
    if (options.import) {
        t += "匯入碼數：" + n(o.imported) + "（其中 " + n(o.carriedOver) + " 個沿用短碼的候選字）\n";
        t +=
            "匯入字：CJK 基本區 " + n(o.unified) + "，擴充 A 區 " + n(o.extensionA) + "，其他 " + n(o.elsewhere) + "\n";
    } else {
        t += "匯入碼數：不匯入\n";
    }
    t += "同音字表：" + n(tail > 0 ? tail : 0) + " 位元組，" + (options.rmtab || tail <= 0 ? "不保留" : "保留") + "\n";
    t += "最終碼數：" + n(EntryCount) + "，" + n(o.saved.size()) + " 位元組\n";
    t += std::string("已是更新後的參考檔：") + (already ? "是" : "否") + "\n";
    if (options.list) {
        for (const Repeat& r : repeats) t += "重碼\t" + Keys(r.code) + "\t" + Character(r.character) + "\n";
        for (const MarkChange& c : changes) {
            t += "標示\t" + Keys(c.code) + "\t" + Character(c.character) + "\t" + n(int{c.from}) + " → " +
                 n(int{c.to}) + "\n";
        }
    }
    Print(t);
    return 0;
}

namespace {

// Why OUTPUT must not be written, or nothing when it may: never the table, its
// backup or anything that is not a plain file, whatever name leads to them.
std::optional<std::u16string> OutputConflict(const CommandOptions& options) {
    if (options.output == u"-") return std::nullopt;
    const FileKind kind = KindOf(options.output);
    if (kind == FileKind::Missing) return std::nullopt;
    if (kind != FileKind::Regular) return u"OUTPUT " + options.output + u" is not a plain file";
    FileIdentity output{};
    if (!IdentityOf(options.output, output)) return std::nullopt;
    const std::u16string table = TableFileOf(options.path);
    const std::u16string hint = options.path.empty() ? u" (export needs both PATH and OUTPUT: ombrix-cli export "
                                                       u"--format=... PATH OUTPUT)"
                                                     : u"";
    for (const std::u16string& file : {table, table + u".bak"}) {
        FileIdentity other{};
        if (IdentityOf(file, other) && other == output) {
            return u"OUTPUT " + options.output + u" is " + file +
                   u", the table or its backup, which export never writes over" + hint;
        }
    }
    return std::nullopt;
}

}  // namespace

int RunExport(const CommandOptions& options) {
    if (const auto conflict = OutputConflict(options)) {
        WriteErr(u"ombrix-cli: " + *conflict + u"\r\n");
        return 1;
    }
    Outcome o;
    if (!RunStages(options, o)) return 1;
    std::string problem;
    std::string version = ToUtf8(U(texts::kVersionText));  // "Ver 1.3": the number alone
    if (version.starts_with("Ver ")) version.erase(0, 4);
    const auto text =
        options.format == "cin" ? formats::CinTable(o.after, problem) : formats::RimeTable(o.after, version, problem);
    if (!text) {
        WriteErr(u"ombrix-cli: " + FromUtf8(problem) + u"; nothing written\r\n");
        return 1;
    }
    if (options.output == u"-") {
        Print(*text);
        return 0;
    }
    if (!WriteFileSafely(options.output, std::vector<std::uint8_t>(text->begin(), text->end()))) {
        const std::uint32_t error = LastOsError();
        WriteErr(u"ombrix-cli: cannot write " + options.output + u": " + SystemMessage(error) + u"\r\n");
        return 1;
    }
    Print(ToUtf8(options.output) + "：" + std::to_string(o.after.size()) + " 碼\n");
    return 0;
}

}  // namespace ombrix::cli
