#include "imsetup/converters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/about_texts.h"
#include "formats/cin.h"
#include "formats/fcitx5.h"
#include "formats/ibus_table.h"
#include "formats/rime.h"
#include "imsetup/console.h"
#include "imsetup/run_program.h"
#include "imsetup/texts.h"
#include "imsetup/user_files.h"
#include "text/utf.h"

namespace ombrix {
// The program's icon as PNG files, compiled in at four sizes.
extern const unsigned char kIcon32Bytes[], kIcon48Bytes[], kIcon64Bytes[], kIcon128Bytes[];
extern const std::size_t kIcon32Size, kIcon48Size, kIcon64Size, kIcon128Size;
}  // namespace ombrix

namespace ombrix::imsetup {

namespace {

// The icon named `name` in the user's hicolor icons, at each size.
std::vector<Placed> Icons(const std::string& home, const std::string& name) {
    const struct {
        int size;
        const unsigned char* bytes;
        std::size_t count;
    } images[] = {{32, kIcon32Bytes, kIcon32Size},
                  {48, kIcon48Bytes, kIcon48Size},
                  {64, kIcon64Bytes, kIcon64Size},
                  {128, kIcon128Bytes, kIcon128Size}};
    std::vector<Placed> icons;
    for (const auto& i : images) {
        const std::string n = std::to_string(i.size);
        icons.push_back({XdgHome("XDG_DATA_HOME", home, ".local/share") + "/icons/hicolor/" + n + "x" + n + "/apps/" +
                             name + ".png",
                         std::vector<std::uint8_t>(i.bytes, i.bytes + i.count), true});
    }
    return icons;
}

// The last line the converter wrote that is not blank.
std::string LastLine(const std::string& said) {
    std::size_t end = said.find_last_not_of(" \t\r\n");
    if (end == std::string::npos) return {};
    const std::size_t start = said.find_last_of('\n', end);
    return said.substr(start == std::string::npos ? 0 : start + 1,
                       end - (start == std::string::npos ? 0 : start + 1) + 1);
}

bool Contains(const std::vector<std::uint8_t>& bytes, const std::string& piece, std::size_t within) {
    const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(std::min(within, bytes.size()));
    const std::vector<std::uint8_t> wanted(piece.begin(), piece.end());
    return std::search(bytes.begin(), end, wanted.begin(), wanted.end()) != end;
}

// Whether what the converter built is what the next step can take: a gtab
// with its header (the name 嘸蝦米 in it), a libime dictionary its own dump
// reads, an SQLite database with its `ime` table. RIME's build is its
// table's compiled file, asked for by name.
bool Takes(const InputMethod& m, const std::string& converter, const std::string& built, const PrivateFolder& work,
           const std::vector<std::uint8_t>& bytes) {
    switch (m.kind) {
        case Kind::Gtab:
            return Contains(bytes, "嘸蝦米", 1024);
        case Kind::IbusTable:
            return Contains(bytes, "SQLite format 3", 16) && Contains(bytes, "CREATE TABLE ime", bytes.size());
        case Kind::Fcitx5: {
            const std::string dump = work.File("dump.txt");
            return RunIn(work.path(), converter, {"-d", built, dump}, work.File("dump.log")) && ReadWhole(dump) &&
                   !ReadWhole(dump)->empty();
        }
        case Kind::Rime:
            return true;
    }
    return false;
}

// The input method's own converter run on `sources` in a folder of this
// run's own, with `arguments`; what it built as `builtName`, or nothing,
// with the converter's last line of output, when it cannot.
std::optional<std::vector<std::uint8_t>> Convert(
    const InputMethod& m, const std::string& converter,
    const std::vector<std::pair<std::string, formats::ExportText>>& sources, const std::string& builtName,
    std::vector<std::string> arguments) {
    PrivateFolder work;
    if (work.path().empty()) {
        Complain(std::string("無法建立暫存資料夾：") + std::strerror(errno));
        return std::nullopt;
    }
    for (const auto& [name, text] : sources) {
        if (!Write(work.File(name), text)) return std::nullopt;
    }
    const std::string built = work.File(builtName), log = work.File("converter.log");
    // librime's log goes where the converter's words are read from; the
    // folder is the converter's home, so that what it keeps of its own
    // (ibus-table makes its data folders) stays out of the user's.
    const bool ran = RunIn(work.path(), converter, arguments, log,
                           {"GLOG_logtostderr=1", "HOME=" + work.path(), "XDG_DATA_HOME=" + work.path() + "/data",
                            "XDG_CACHE_HOME=" + work.path() + "/cache", "XDG_CONFIG_HOME=" + work.path() + "/config"});
    auto table = ReadWhole(built);
    if (!ran || !table || table->empty() || !Takes(m, converter, built, work, *table)) {
        const auto said = ReadWhole(log);
        const std::string last = said ? LastLine(Text(*said)) : std::string();
        Complain(std::string(m.converter) + texts::kConverterFailed + (last.empty() ? "。" : "：" + last));
        return std::nullopt;
    }
    return table;
}

}  // namespace

std::optional<std::vector<Placed>> Build(const InputMethod& m, const std::string& converter, const std::string& home,
                                         formats::ExportRows& rows, const ExportSource& source,
                                         const formats::TableName& name) {
    const std::string id = name.id;
    if (m.kind == Kind::Gtab) {
        formats::ExportText cin = formats::CinTable(rows, name);
        if (!source.rowsWritten("cin", rows)) return std::nullopt;
        const auto gtab = Convert(m, converter, {{id + ".cin", std::move(cin)}}, id + ".gtab", {id + ".cin"});
        if (!gtab) return std::nullopt;
        return std::vector<Placed>{{home + "/" + m.folder + "/" + m.file, *gtab}};
    }
    if (m.kind == Kind::IbusTable) {
        // The engine's icon by its path: ibus-table looks for a name in its own folder.
        std::vector<Placed> placed = Icons(home, "ombrix-" + id + "-ibus-table");
        const std::string icon = placed[1].path;  // 48 px
        formats::ExportText text = formats::IbusTable(rows, source.version, ToUtf8(about::ExportAuthor()), icon, name);
        if (!source.rowsWritten("ibus-table", rows)) return std::nullopt;
        const auto db =
            Convert(m, converter, {{id + ".txt", std::move(text)}}, id + ".db", {"-s", id + ".txt", "-n", id + ".db"});
        if (!db) return std::nullopt;
        // ibus-table 1.16 lists the engines of the first folder and opens
        // their databases from the second.
        placed.insert(placed.begin(),
                      {{XdgHome("XDG_DATA_HOME", home, ".local/share") + "/ibus-table/byo-tables/" + id + ".db", *db},
                       {home + "/.ibus/byo-tables/" + id + ".db", *db}});
        return placed;
    }
    if (m.kind == Kind::Rime) {
        // librime compiles the schema and its dictionary: it takes them. The
        // front end builds its own copy when it deploys.
        const formats::ExportText dict = formats::RimeTable(rows, source.version, name),
                                  schema =
                                      Bytes(formats::RimeSchema(source.version, ToUtf8(about::ExportAuthor()), name)),
                                  hints = formats::RimeHints(rows, name);
        if (!source.rowsWritten("rime", rows)) return std::nullopt;
        if (!Convert(m, converter, {{id + ".dict.yaml", dict}, {id + ".schema.yaml", schema}},
                     "build/" + id + ".table.bin", {"--compile", id + ".schema.yaml"})) {
            return std::nullopt;
        }
        std::vector<Placed> placed;
        for (const std::string& folder : RimeFolders(home)) {
            placed.push_back({folder + "/" + id + ".dict.yaml", dict});
            placed.push_back({folder + "/" + id + ".schema.yaml", schema});
            placed.push_back({folder + "/" + formats::RimeHintFile(id), hints});
        }
        return placed;
    }
    formats::ExportText text = formats::Fcitx5Table(rows);
    if (!source.rowsWritten("fcitx5", rows)) return std::nullopt;
    const auto dict =
        Convert(m, converter, {{id + ".txt", std::move(text)}}, id + ".main.dict", {id + ".txt", id + ".main.dict"});
    if (!dict) return std::nullopt;
    const std::string data = XdgHome("XDG_DATA_HOME", home, ".local/share") + "/fcitx5";
    std::vector<Placed> placed = {{data + "/table/" + id + ".main.dict", *dict},
                                  {data + "/inputmethod/" + id + ".conf", Bytes(formats::Fcitx5Conf(name))}};
    for (Placed& icon : Icons(home, formats::Fcitx5Icon(id))) placed.push_back(std::move(icon));
    return placed;
}

}  // namespace ombrix::imsetup
