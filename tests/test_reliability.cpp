// Bad tables and failing file operations through the patch command: every one
// ends in an error line or " Fail", and the table as loaded always survives,
// whole, as the table file or as its backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>
#include <map>

#include "app/patch_command.h"
#include "codec/stages.h"
#include "fake_ui.h"
#include "fileops/file_faults.h"
#include "fileops/file_ops.h"
#include "patch_fixture.h"
#include "test_support.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace ombrix::test {
namespace {

class Reliability : public PatchFixture {
protected:
    // A run that did not finish ends its log in an error line, " Fail" or an
    // abandonment, and releases the button.
    static bool EndedBadly() {
        std::u16string_view log = Ui().log;
        if (!log.ends_with(u"\r\n")) return false;
        // The line that names the cause follows " Fail" or an error line.
        const auto lastStart = [](std::u16string_view text) {
            const auto at = text.rfind(u"\r\n", text.size() >= 3 ? text.size() - 3 : 0);
            return at == std::u16string_view::npos ? 0 : at + 2;
        };
        std::u16string_view last = log.substr(lastStart(log));
        if (last.starts_with(u"原因：") || last.starts_with(u"此資料夾需要系統管理員權限")) {
            log.remove_suffix(last.size());
            last = log.substr(lastStart(log));
        }
        return log.ends_with(u"\r\n") && (log.ends_with(u" Fail\r\n") || last.starts_with(u"Error: ")) &&
               Ui().patchEnabled;
    }
};

// Small tables made to break each rule a loader or a stage relies on.
std::vector<std::pair<std::string, Bytes>> MalformedTables(const Bytes& sample) {
    std::vector<std::pair<std::string, Bytes>> cases;
    const auto field = [&](const Bytes& b, int k) { return static_cast<std::int16_t>(b[2 * k] | (b[2 * k + 1] << 8)); };
    cases.push_back({"empty", {}});
    cases.push_back({"7 bytes", Bytes(sample.begin(), sample.begin() + 7)});
    cases.push_back({"header only", Bytes(sample.begin(), sample.begin() + 8)});

    // Truncated at every block boundary and one byte short of each.
    const std::int32_t index = field(sample, 0), high = field(sample, 1), count = field(sample, 2),
                       flags = field(sample, 3);
    const std::int32_t ends[] = {index, index + high, index + high + flags, index + high + 2 * flags,
                                 index + high + 2 * flags + 3 * count};
    for (const std::int32_t end : ends) {
        if (end != ends[4])
            cases.push_back({"cut at " + std::to_string(end), Bytes(sample.begin(), sample.begin() + end)});
        cases.push_back({"cut at " + std::to_string(end - 1), Bytes(sample.begin(), sample.begin() + end - 1)});
    }

    // Each header field off by one either way, and negative, on a table that
    // ends with its entries (a trailing block could make up a larger count).
    Bytes small = MakeTableFile({{Code("ab"), u'x'}, {Code("ac"), u'y'}});
    const char* names[] = {"IndexSize", "HighBitsSize", "EntryCount", "FlagsSize"};
    for (int k = 0; k < 4; ++k) {
        for (const int delta : {-1, 1}) {
            Bytes b = small;
            Put16(b, 2 * static_cast<std::size_t>(k), field(small, k) + delta);
            cases.push_back({std::string(names[k]) + (delta < 0 ? " - 1" : " + 1"), b});
        }
        Bytes negative = small;
        Put16(negative, 2 * static_cast<std::size_t>(k), -field(small, k));
        cases.push_back({std::string(names[k]) + " negative", negative});
    }
    Bytes index2049 = small;
    Put16(index2049, 0, 2049);
    cases.push_back({"IndexSize 2049", index2049});
    Bytes wrapping(120000, 0);
    Put16(wrapping, 0, 32000), Put16(wrapping, 2, 8192), Put16(wrapping, 4, 32767), Put16(wrapping, 6, 4096);
    cases.push_back({"sizes that wrap in 16 bits", wrapping});
    Bytes decreasing = small;
    Put16(decreasing, 2 * 100, 0);  // after prefix 35 has said 2
    cases.push_back({"a decreasing index", decreasing});
    Bytes past = small;
    Put16(past, 2 * 600, 3);
    cases.push_back({"an index past EntryCount", past});
    // An index whose total is not the header's count: the entries past the
    // total would be dropped, or with an all-zero index every one of them.
    Bytes shortTotal = small;
    for (std::size_t p = 35; p <= 1024; ++p) Put16(shortTotal, 2 * p, 1);
    cases.push_back({"an index total below EntryCount", shortTotal});
    Bytes zeroIndex = small;
    std::fill(zeroIndex.begin() + 8, zeroIndex.begin() + 2050, 0);
    cases.push_back({"an all-zero index", zeroIndex});

    std::vector<FileEntry> sixteen;
    for (int i = 0; i < 16; ++i) sixteen.push_back({Code("ab") + i, u'甲'});
    cases.push_back({"a character with 16 entries", MakeTableFile(sixteen)});
    return cases;
}

TEST_F(Reliability, MalformedTablesAreRefusedAndLeftAsTheyWere) {
    const auto cases = MalformedTables(sample);
    int refused = 0;
    for (const auto& [name, bytes] : cases) {
        for (const bool withBackup : {false, true}) {
            ResetCodec();
            ResetUi();
            fs::remove(T());
            fs::remove(B());
            WriteFile(T(), bytes);
            if (withBackup) WriteFile(B(), sample);
            // Keep the table rather than restore the backup; go on past a count question.
            Ui().answers = withBackup ? std::deque<Answer>{Answer::No, Answer::Yes} : std::deque<Answer>{Answer::Yes};
            PatchCommand();
            EXPECT_TRUE(EndedBadly()) << name << "\n" << fs::path(Ui().log).string();
            EXPECT_EQ(Content(T()), bytes) << name;
            EXPECT_EQ(Content(B()), withBackup ? std::optional<Bytes>(sample) : std::nullopt) << name;
            refused += EndedBadly();
        }
    }
    std::cout << "malformed tables tried: " << 2 * cases.size() << ", refused: " << refused << "\n";
}

TEST_F(Reliability, AnImportThatWouldPassTheEntryLimitFails) {
    // 32,700 entries with none of the imported characters: the import adds
    // more than the 67 entries that are left.
    std::vector<FileEntry> entries;
    for (int i = 0; i < 32700; ++i)
        entries.push_back({Code("ab") + i / 2000, static_cast<char16_t>(0xA000 + i % 2000)});
    const Bytes table = MakeTableFile(entries);
    WriteFile(T(), table);
    Ui().answers = {Answer::Yes};  // the high-count question
    PatchCommand();
    EXPECT_TRUE(Ui().log.ends_with(u"編碼參考檔... Fail\r\n原因：檔案格式不符，不是嘸蝦米參考檔。\r\n"))
        << fs::path(Ui().log).string();
    EXPECT_EQ(Content(T()), table);
    EXPECT_FALSE(fs::exists(B()));
}

TEST_F(Reliability, ADirectoryOrAnUnreadableFileIsNoTable) {
    fs::create_directory(T());
    PatchCommand();
    EXPECT_EQ(Ui().log, u"載入 liu-uni.tab...\r\nError: 讀取錯誤！\r\n原因：liu-uni.tab 不是一般檔案。\r\n");
    EXPECT_TRUE(EndedBadly()) << fs::path(Ui().log).string();
    EXPECT_TRUE(fs::is_directory(T()));
    fs::remove(T());

    WriteFile(T(), sample);
#ifndef _WIN32
    fs::permissions(T(), fs::perms::none);
    // Root reads whatever the permissions say; the refusal is then injected.
    if (::geteuid() == 0) InjectFileFault(FileOp::Open, 1, FaultKind::Fail, EACCES);
#else
    InjectFileFault(FileOp::Open, 1, FaultKind::Fail, ERROR_ACCESS_DENIED);
#endif
    ResetUi();
    PatchCommand();
    EXPECT_EQ(Ui().log,
              u"載入 liu-uni.tab...\r\nError: 讀取錯誤！\r\n"
              u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 "
              u"Ombrix，或將參考檔複製到本程式所在的資料夾後再執行。\r\n");
    fs::permissions(T(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Content(T()), sample);
}

// Every file operation of a run made to fail in turn, at each of its calls.
TEST_F(Reliability, EveryFailingFileOperationLeavesTheTableAsLoaded) {
    const Bytes older = ReadFile(Expected("noimport.tab"));
    struct Scenario {
        const char* name;
        std::deque<Answer> answers;  // the restore question, then the overwrite question
        Bytes table, backup;         // before the run
        Bytes loaded;                // the table that the run loads
    };
    const Scenario scenarios[] = {
        {"no backup", {}, sample, {}, sample},
        {"keep the table, replace the backup", {Answer::No, Answer::Yes}, sample, older, sample},
        {"restore the backup", {Answer::Yes}, older, sample, sample},
    };
    const struct {
        FileOp op;
        FaultKind kind;
        const char* name;
        bool mustEnd = false;  // a run that meets it may not finish
    } faults[] = {{FileOp::Open, FaultKind::Fail, "open"},
                  {FileOp::Read, FaultKind::Fail, "read"},
                  {FileOp::Read, FaultKind::Short, "short read"},
                  {FileOp::Create, FaultKind::Fail, "create"},
                  {FileOp::Write, FaultKind::Fail, "write"},
                  {FileOp::Write, FaultKind::Short, "short write"},
                  {FileOp::Close, FaultKind::Fail, "close"},
                  {FileOp::Flush, FaultKind::Fail, "flush"},
                  {FileOp::Move, FaultKind::Fail, "move"},
                  {FileOp::Replace, FaultKind::Fail, "replace"},
                  {FileOp::Delete, FaultKind::Fail, "delete"},
                  {FileOp::Lock, FaultKind::Fail, "lock"},
                  {FileOp::Link, FaultKind::Fail, "link"},
                  {FileOp::FlushOriginal, FaultKind::Fail, "flush original"},
                  {FileOp::FlushFolder, FaultKind::Fail, "flush folder"},
                  {FileOp::Owner, FaultKind::Fail, "owner", true},  // the new table would lose the owner and mode
                  {FileOp::Write, FaultKind::Corrupt, "write kept other bytes"}};

    const auto prepare = [&](const Scenario& s) {
        StartOver();
        WriteFile(T(), s.table);
        if (!s.backup.empty()) WriteFile(B(), s.backup);
        Ui().answers = s.answers;
    };
    int injected = 0, survived = 0;
    for (const Scenario& s : scenarios) {
        // A clean run first, to count each operation's calls.
        prepare(s);
        PatchCommand();
        ASSERT_FALSE(Ui().patchEnabled) << s.name << ": the clean run must succeed";
        std::map<FileOp, int> calls;
        for (const auto& f : faults) calls[f.op] = FileOpCalls(f.op);

        for (const auto& f : faults) {
            for (int nth = 1; nth <= calls[f.op]; ++nth) {
                prepare(s);
                InjectFileFault(f.op, nth, f.kind);
                PatchCommand();
                ++injected;
                const std::string what = std::string(s.name) + ", " + f.name + " #" + std::to_string(nth);
                const bool finished = !Ui().patchEnabled;
                const bool kept = Content(T()) == s.loaded || Content(B()) == s.loaded;
                EXPECT_TRUE(kept) << what;
                // The table's name never holds less than a whole table.
                EXPECT_TRUE(Content(T()) == s.table || Content(T()) == s.loaded ||
                            Content(T()) == ReadFile(Expected("import.tab")))
                    << what;
                // A fault the run does not notice (a failed delete of a backup
                // that is then replaced, say) may still let it finish; if it
                // finishes, the new table is whole.
                EXPECT_FALSE(finished && f.mustEnd) << what;
                if (finished) {
                    EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab"))) << what;
                } else {
                    EXPECT_TRUE(EndedBadly()) << what << "\n" << fs::path(Ui().log).string();
                }
                survived += kept;
            }
        }
    }
    std::cout << "file faults injected: " << injected << ", table kept: " << survived << "\n";
}

#ifndef _WIN32
// A real short write: the file-size limit stops the save part-way.
TEST_F(Reliability, AFileSizeLimitDuringTheSaveLeavesTheTableAsLoaded) {
    WriteFile(T(), sample);
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit limit = old;
    limit.rlim_cur = 50000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    PatchCommand();
    ::setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_TRUE(Ui().log.ends_with(u"寫入 liu-uni.tab... Fail\r\n原因：磁碟空間不足。\r\n"))
        << fs::path(Ui().log).string();
    EXPECT_EQ(Content(T()), sample);
    EXPECT_FALSE(fs::exists(B()));
}
#endif

}  // namespace
}  // namespace ombrix::test
