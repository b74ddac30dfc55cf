// The patch command driven through the scripted window: log text, questions,
// files on disk and buttons for each road through a run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/log.h"
#include "app/patch_command.h"
#include "codec/stages.h"
#include "fake_ui.h"
#include "fileops/file_faults.h"
#include "fileops/file_ops.h"
#include "patch_fixture.h"
#include "test_support.h"

namespace ombrix::test {
namespace {

// Expected logs are joined from these pieces and compared in full, so each piece carries its own
// spaces and line ends. A stage message has no line end, because its result follows on the same
// line.
const std::u16string OK = u" OK\r\n";
const std::u16string FAIL = u" Fail\r\n";
const std::u16string LOAD = u"載入 liu-uni.tab...";
const std::u16string IMPORT_TABLE = u"載入匯入表...";
const std::u16string DECODE = u"解讀參考檔並修正重碼...";
const std::u16string IMPORT = u"開始匯入...";
const std::u16string ENCODE = u"編碼參考檔...";
const std::u16string MARKS = u"計算最簡碼...";
const std::u16string BACKUP = u"備份原始檔案至 .bak 檔...";
const std::u16string SAVE = u"寫入 liu-uni.tab...";
const std::u16string RESTORE = u"還原 liu-uni.tab.bak ...";
// The error texts start with a line break because they cut off a stage line that never got its OK.
const std::u16string READ_ERROR = u"\r\nError: 讀取錯誤！\r\n";
const std::u16string NOT_FOUND = u"\r\nError: 找不到檔案！\r\n";

// Decimal digits and the minus sign are ASCII, so widening each char to a UTF-16 unit is a correct
// conversion.
std::u16string Decimal(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// The backup's full path as the report names it; set by the fixture.
std::u16string gBackupPath;

// The backup path is read when this function is called, so gBackupPath must hold the right value
// before an expected log is built. A test that puts the table elsewhere has to change it first.
std::u16string Report(int original, int imported, int final) {
    return u"完成！\r\n\r\nPatch Log:\r\n原始碼數: " + Decimal(original) + u"\r\n匯入碼數: " + Decimal(imported) +
           u"\r\n最終碼數: " + Decimal(final) + u"\r\n備份檔：" + gBackupPath +
           u"\r\n\r\n＊注意＊\r\n由於 Patch 的部份僅以官方版為主，所以請自行保留原本參考檔的備份 "
           u"liu-uni.tab.bak，以便用於新版Felquin之更新。";
}

// Every stage from decoding to the save, all succeeding.
std::u16string StagesFromDecode(bool withImport) {
    // Only the import stage is optional here; the other five appear in each completed run.
    return DECODE + OK + (withImport ? IMPORT + OK : u"") + ENCODE + OK + MARKS + OK + BACKUP + OK + SAVE + OK;
}

// The import flag decides two lines, loading the import table and importing. The imported count is
// passed separately because the report prints it even when the import is off.
std::u16string SuccessLog(bool withImport, int original, int imported, int final) {
    return LOAD + OK + (withImport ? IMPORT_TABLE + OK : u"") + StagesFromDecode(withImport) +
           Report(original, imported, final);
}

// The fixture adds the table expected from a run with the start options and the backup path for
// the report. Tests script the answers beforehand, run the command once or more, then compare the
// log, the files and the buttons.
class PatchCommandTest : public PatchFixture {
protected:
    void SetUp() override {
        PatchFixture::SetUp();
        patched = ReadFile(Expected("import.tab"));
        // weakly_canonical accepts a path whose last part doesn't exist, as is the case for a
        // backup not made yet.
        gBackupPath = fs::weakly_canonical(B()).u16string();
    }
    // The list replaces answers left from an earlier run; it doesn't add to them.
    void Answers(std::initializer_list<Answer> list) { Ui().answers.assign(list); }
    // A run that fails or is abandoned must leave the patch button enabled and focused so the user
    // can try again. A completed run does the opposite: the button stays disabled and the focus
    // goes to Exit.
    void ExpectReleased() const {
        EXPECT_TRUE(Ui().patchEnabled);
        EXPECT_EQ(Ui().focus, Control::cmd_Patch);
    }

    Bytes patched;
};

TEST_F(PatchCommandTest, FullRunWithTheStartOptions) {
    WriteFile(T(), sample);
    // This text must be gone from the log compared below, which shows that a run clears the log
    // before its first message.
    AppendLog(u"opening note");
    PatchCommand();
    // The counts fit together: without an import 25069 entries come out as 24996, 73 fewer, and
    // 24996 + 3011 imported gives 28007.
    EXPECT_EQ(Ui().log, SuccessLog(true, 25069, 3011, 28007));
    EXPECT_TRUE(Ui().questions.empty());
    EXPECT_EQ(Content(T()), patched);
    EXPECT_EQ(Content(B()), sample);
    EXPECT_FALSE(Ui().patchEnabled);
    EXPECT_EQ(Ui().focus, Control::cmd_Exit);
    EXPECT_EQ(OriginalCount, 25069);
    EXPECT_EQ(FinalCount, 28007);
    EXPECT_EQ(Ui().pumps, 8);  // after each of the eight stage messages and nowhere else
}

TEST_F(PatchCommandTest, LeavingOutTheHomophonesAndImportOff) {
    const struct {
        int import, rmtab;
        const char* expected;
        int imported, final;
    } cases[] = {{1, 1, "import-rmtab.tab", 3011, 28007},
                 {0, 0, "noimport.tab", 0, 24996},
                 {0, 1, "noimport-rmtab.tab", 0, 24996}};
    for (const auto& c : cases) {
        // Codec state, window state and backup must all be cleared between cases. A count left by
        // the first case would show up in the report of the second, and an existing backup would
        // bring up the restore question.
        ResetCodec();
        ResetUi();
        fs::remove(B());
        WriteFile(T(), sample);
        Ui().importValue = c.import;
        Ui().rmtabValue = c.rmtab;
        PatchCommand();
        EXPECT_EQ(Ui().log, SuccessLog(c.import, 25069, c.imported, c.final)) << c.expected;
        EXPECT_EQ(Content(T()), ReadFile(Expected(c.expected))) << c.expected;
        EXPECT_EQ(Content(B()), sample) << c.expected;
    }
}

TEST_F(PatchCommandTest, ImportOffShowsTheCountTheLastImportLeft) {
    // The import count is a global that a run without import doesn't touch. The report therefore
    // shows 17, while the final count stays 24996 because it is not calculated from this value.
    ImportCount = 17;
    WriteFile(T(), sample);
    Ui().importValue = 0;
    PatchCommand();
    EXPECT_EQ(Ui().log, SuccessLog(false, 25069, 17, 24996));
    EXPECT_FALSE(ImportTable.has_value());
}

TEST_F(PatchCommandTest, NoTableAnywhere) {
    // No to the system directory: the load fails in the program's directory.
    PatchCommand();
    // No answer is scripted, and the question then counts as answered with No. The load is tried
    // in the program's directory and fails, so this is the only question of the run.
    ASSERT_EQ(Ui().questions.size(), 1u);
    EXPECT_EQ(Ui().questions[0].title, u"注意");
    const std::u16string systemDir = GetSystemDir();
    EXPECT_EQ(Ui().questions[0].text, u"目前所在路徑下找不到 liu-uni.tab 檔案！\r\n是否更改目標路徑為系統目錄 (" +
                                          systemDir +
                                          u")？\r\n\r\n注意：如果你是要 Patch 使用在「Kestrune」上的參考檔\r\n"
                                          u"　　　請選「否」，並將本程式複製至「Kestrune」目錄後再執行。");
    EXPECT_EQ(Ui().log, LOAD + NOT_FOUND);
    ExpectReleased();
    EXPECT_TRUE(fs::is_empty(app.path())) << "the lock file is gone too";

    // Yes to the system directory, which has none either.
    ResetUi();
    Answers({Answer::Yes});
    PatchCommand();
    // The chosen directory is logged before the load message, which tells the user where the table
    // was looked for.
    EXPECT_EQ(Ui().log, u"指向 \"" + systemDir + u"\"\r\n" + LOAD + NOT_FOUND);
    ExpectReleased();
}

TEST_F(PatchCommandTest, AnOpenThatFailsOtherwiseSaysReadErrorAndTheSystemsReason) {
    WriteFile(T(), sample);
    // The table exists but its first open fails with an I/O error. Such a failure must not be
    // reported as a missing file, and it adds the system's reason on a line of its own.
    InjectFileFault(FileOp::Open, 1);
    PatchCommand();
    EXPECT_EQ(Ui().log, LOAD + READ_ERROR + u"原因：" + SystemMessage(kInjectedIoError) + u"\r\n");
    ExpectReleased();
    EXPECT_EQ(Content(T()), sample);
}

#ifndef _WIN32
TEST_F(PatchCommandTest, SwitchToTheSystemDirectory) {
    WriteFile(system / "liu-uni.tab", sample);
    Answers({Answer::Yes});
    PatchCommand();
    const std::u16string systemDir = GetSystemDir();
    // This has to come before SuccessLog is called, since the report takes the path from this
    // variable at that moment.
    gBackupPath = fs::weakly_canonical(system / "liu-uni.tab.bak").u16string();  // the backup is beside the table
    EXPECT_EQ(Ui().log, u"指向 \"" + systemDir + u"\"\r\n" + SuccessLog(true, 25069, 3011, 28007));
    EXPECT_EQ(Content(system / "liu-uni.tab"), patched);
    EXPECT_EQ(Content(system / "liu-uni.tab.bak"), sample);
    // The program's directory must end up empty: neither a backup nor a lock file may stay behind
    // there.
    EXPECT_TRUE(fs::is_empty(app.path()));
}
#endif

TEST_F(PatchCommandTest, RestoringTheBackup) {
    // The one-entry table differs from the sample, so the counts in the log reveal which of the
    // two files was patched.
    const Bytes other = MakeTableFile({{Code("ab"), u'x'}});
    const std::u16string p2 = u"發現 \"" + U16(B()) +
                              u"\" 備份檔案！\r\n是否將該備份檔還原並做為更新目標？\r\n\r\n"
                              u"（警告：如果選擇還原備份檔，則原目標檔案 liu-uni.tab 將會被覆寫！）";

    // With a table present: it is replaced by the backup, which then becomes the backup again.
    WriteFile(T(), other);
    WriteFile(B(), sample);
    Answers({Answer::Yes});
    // The backup takes the table's place first, and the normal run then starts from it. That is
    // why the restore line precedes the load line and the backup holds the sample again at the
    // end.
    PatchCommand();
    ASSERT_EQ(Ui().questions.size(), 1u);
    EXPECT_EQ(Ui().questions[0].text, p2);
    EXPECT_EQ(Ui().questions[0].cost, Cost::Overwrites) << "a Yes writes over the table";
    EXPECT_EQ(Ui().log, RESTORE + OK + SuccessLog(true, 25069, 3011, 28007));
    EXPECT_EQ(Content(T()), patched);
    EXPECT_EQ(Content(B()), sample);

    // Without a table, as after a run that ended between the backup and the save:
    // The system-directory question first (No), then the restore question in the same directory.
    ResetCodec();
    ResetUi();
    // The first half left a patched table and the sample as its backup. Removing the table leaves
    // the backup alone, so two questions are asked, and the answers must be queued in that order.
    fs::remove(T());
    Answers({Answer::No, Answer::Yes});
    PatchCommand();
    ASSERT_EQ(Ui().questions.size(), 2u);
    EXPECT_EQ(Ui().questions[0].cost, Cost::Question);
    // No table to write over: no warning that it will be.
    EXPECT_EQ(Ui().questions[1].text, p2.substr(0, p2.find(u"\r\n\r\n")));
    EXPECT_EQ(Ui().log, RESTORE + OK + SuccessLog(true, 25069, 3011, 28007));
    EXPECT_EQ(Content(T()), patched);
    EXPECT_EQ(Content(B()), sample);
}

TEST_F(PatchCommandTest, FailuresAndAbandonedRunsLeaveTheFilesAsTheRowsSay) {
    const Bytes other = MakeTableFile({{Code("ab"), u'x'}});
    const std::u16string ioReason = u"原因：" + SystemMessage(kInjectedIoError) + u"\r\n";
    // The last five units are the " OK\r\n" after the save message. Cutting them leaves the log at
    // the point where the save's result is due, and a case then appends its failure.
    const std::u16string untilSave =
        LOAD + OK + IMPORT_TABLE + OK + StagesFromDecode(true).substr(0, StagesFromDecode(true).size() - 5);
    // This log stops one stage earlier, right after the backup message, for cases in which no
    // backup can be made.
    const std::u16string untilBackup =
        LOAD + OK + IMPORT_TABLE + OK + DECODE + OK + IMPORT + OK + ENCODE + OK + MARKS + OK + BACKUP;
    // An empty optional means that the file is absent, both when a case is set up and when its
    // result is compared. With faultNth at 0 the other two fault fields have no effect.
    struct Case {
        const char* name;
        std::optional<Bytes> tableBefore, backupBefore;
        std::vector<Answer> answers;
        FileOp faultOp;
        int faultNth;  // 0: no fault
        FaultKind faultKind;
        std::u16string log;
        std::optional<Bytes> tableAfter, backupAfter;
    };
    // A fault hits the nth call of its own kind. In a plain run the first Replace gives the backup
    // its name and the second gives the new table its name, so 1 and 2 fail at different stages.
    // In the restore case the first Replace is the restore itself. A failed link is the one fault
    // here that the run survives.
    const std::vector<Case> cases = {
        {"restore: the backup cannot take the table's place",
         other,
         sample,
         {Answer::Yes},
         FileOp::Replace,
         1,
         FaultKind::Fail,
         RESTORE + FAIL + ioReason,
         other,
         sample},
        {"No to the restore, No to the overwrite",
         sample,
         other,
         {Answer::No, Answer::No},
         FileOp::Move,
         0,
         FaultKind::Fail,
         LOAD + OK + IMPORT_TABLE + OK + DECODE + OK + IMPORT + OK + ENCODE + OK + MARKS + OK + BACKUP + u"中斷",
         sample,
         other},
        {"No to the restore, Yes to the overwrite: the current table becomes the backup",
         sample,
         other,
         {Answer::No, Answer::Yes},
         FileOp::Move,
         0,
         FaultKind::Fail,
         SuccessLog(true, 25069, 3011, 28007),
         patched,
         sample},
        {"the table cannot be read",
         sample,
         std::nullopt,
         {},
         FileOp::Read,
         1,
         FaultKind::Fail,
         LOAD + READ_ERROR + ioReason,
         sample,
         std::nullopt},
        {"a read returns fewer bytes than asked",
         sample,
         std::nullopt,
         {},
         FileOp::Read,
         1,
         FaultKind::Short,
         LOAD + READ_ERROR + u"原因：檔案未能完整讀取，請再試一次。\r\n",
         sample,
         std::nullopt},
        {"the table cannot be flushed before it is linked as the backup",
         sample,
         std::nullopt,
         {},
         FileOp::FlushOriginal,
         1,
         FaultKind::Fail,
         untilBackup + FAIL + ioReason,
         sample,
         std::nullopt},
        {"links cannot be made: a flushed copy becomes the backup",
         sample,
         std::nullopt,
         {},
         FileOp::Link,
         1,
         FaultKind::Fail,
         SuccessLog(true, 25069, 3011, 28007),
         patched,
         sample},
        {"the backup cannot take its name",
         sample,
         std::nullopt,
         {},
         FileOp::Replace,
         1,
         FaultKind::Fail,
         untilBackup + FAIL + ioReason,
         sample,
         std::nullopt},
        {"the new table cannot take the table's name: the new backup goes again",
         sample,
         std::nullopt,
         {},
         FileOp::Replace,
         2,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         std::nullopt},
        {"the new table cannot be flushed",
         sample,
         std::nullopt,
         {},
         FileOp::Flush,
         1,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         std::nullopt},
        {"the disk keeps other bytes than were written: the read-back finds them",
         sample,
         std::nullopt,
         {},
         FileOp::Write,
         1,
         FaultKind::Corrupt,
         untilSave + FAIL + u"原因：寫入的檔案讀回時與預期不符，請檢查磁碟後再試。\r\n",
         sample,
         std::nullopt},
        {"the folder cannot be flushed after the rename: the original goes back",
         sample,
         std::nullopt,
         {},
         FileOp::FlushFolder,
         1,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         std::nullopt},
        {"the folder flush fails where a backup was replaced: the original goes back, the backup stays",
         sample,
         other,
         {Answer::No, Answer::Yes},
         FileOp::FlushFolder,
         1,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         sample},
        {"the new table cannot be created",
         sample,
         std::nullopt,
         {},
         FileOp::Create,
         1,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         std::nullopt},
        {"a write fails",
         sample,
         std::nullopt,
         {},
         FileOp::Write,
         1,
         FaultKind::Fail,
         untilSave + FAIL + ioReason,
         sample,
         std::nullopt},
        {"a write stops short, as on a full disk",
         sample,
         std::nullopt,
         {},
         FileOp::Write,
         1,
         FaultKind::Short,
         untilSave + FAIL + u"原因：磁碟空間不足。\r\n",
         sample,
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh start, since files, answers and global counts from the previous
        // one would change the questions asked and the log.
        StartOver();
        if (c.tableBefore) WriteFile(T(), *c.tableBefore);
        if (c.backupBefore) WriteFile(B(), *c.backupBefore);
        Ui().answers.assign(c.answers.begin(), c.answers.end());
        // The fault is set after the files are written, so that the test's own writing can't use
        // it up.
        if (c.faultNth) InjectFileFault(c.faultOp, c.faultNth, c.faultKind);
        PatchCommand();
        EXPECT_EQ(Ui().log, c.log) << c.name;
        EXPECT_EQ(Content(T()), c.tableAfter) << c.name;
        EXPECT_EQ(Content(B()), c.backupAfter) << c.name;
        // Success is derived from the expected table instead of having a field of its own: only
        // completed runs leave the patched table. The button and the focus must then agree with
        // it.
        const bool success = c.tableAfter == patched;
        EXPECT_EQ(Ui().patchEnabled, !success) << c.name;
        EXPECT_EQ(Ui().focus, success ? Control::cmd_Exit : Control::cmd_Patch) << c.name;
    }
}

TEST_F(PatchCommandTest, UnusualEntryCountsAsk) {
    const std::u16string high = u"該參考檔偵測到似乎已更新過！\r\n您是否要繼續更新？";
    const std::u16string low = u"該參考檔偵測到並非正式版繁體中文（，，Ｔ）所用\r\n您是否要繼續更新？";
    // Both limits are inclusive: 17000 and 29500 entries pass without a question, while one fewer
    // or one more brings it up.
    const struct {
        int count;
        const std::u16string* question;  // nullptr: none asked
    } cases[] = {{29500, nullptr}, {29501, &high}, {17000, nullptr}, {16999, &low}};
    for (const auto& c : cases) {
        std::vector<FileEntry> entries;
        for (int i = 0; i < c.count; ++i) {
            // A new code starts after each 1000 entries, so the last of 29501 entries, with i =
            // 29500, gets Code("ab") + 29. Characters run from 0x4E00 to at most 0xC13C, so they
            // are distinct and stay below the surrogates at 0xD800.
            entries.push_back({Code("ab") + i / 1000, static_cast<char16_t>(0x4E00 + i)});
        }
        // A homophone block that the run leaves out, so that the patch changes the table.
        const Bytes table = MakeTableFile(entries, {1, 2, 3});
        for (const Answer answer : {Answer::No, Answer::Yes}) {
            ResetCodec();
            ResetUi();
            fs::remove(B());
            WriteFile(T(), table);
            Ui().importValue = 0;
            Ui().rmtabValue = 1;
            Answers({answer});
            PatchCommand();
            if (!c.question) {
                EXPECT_TRUE(Ui().questions.empty()) << c.count;
                EXPECT_EQ(Ui().log, SuccessLog(false, c.count, 0, c.count)) << c.count;
                // With no question asked the answer makes no difference, so a second round would
                // only repeat the first.
                break;
            }
            ASSERT_EQ(Ui().questions.size(), 1u) << c.count;
            EXPECT_EQ(Ui().questions[0].text, *c.question) << c.count;
            EXPECT_EQ(Ui().questions[0].cost, Cost::Question) << c.count;
            if (answer == Answer::No) {
                // The question comes straight after the load, before anything is written. A No
                // therefore leaves the table as it was and no backup on disk.
                EXPECT_EQ(Ui().log, LOAD + OK + u"中斷！") << c.count;
                EXPECT_EQ(Content(T()), table);
                EXPECT_FALSE(fs::exists(B()));
                ExpectReleased();
            } else {
                EXPECT_EQ(Ui().log, SuccessLog(false, c.count, 0, c.count)) << c.count;
                EXPECT_EQ(Content(B()), table);
            }
        }
    }
}

// A run cut off after linking the backup leaves the table under two names;
// the next run asks neither to restore it nor to overwrite it, and patches.
TEST_F(PatchCommandTest, ABackupThatIsTheTableUnderASecondNameIsNoEarlierBackup) {
    WriteFile(T(), sample);
    fs::create_hard_link(T(), B());
    PatchCommand();
    EXPECT_TRUE(Ui().questions.empty());
    EXPECT_EQ(Ui().log, SuccessLog(true, 25069, 3011, 28007));
    EXPECT_EQ(Content(T()), patched);
    // Both names refer to one file at the start, so the backup can still hold the sample only if
    // the save puts a new file under the table's name. Writing into the existing file would change
    // the backup as well.
    EXPECT_EQ(Content(B()), sample);
}

TEST_F(PatchCommandTest, ARunAfterAnAbandonedOneStartsFromAnEmptyCodeTable) {
    // The first run imports and is then abandoned at the overwrite question; the second, with the
    // import off, must not carry the first run's candidates into the table.
    const Bytes other = MakeTableFile({{Code("ab"), u'x'}});
    WriteFile(T(), sample);
    WriteFile(B(), other);
    Answers({Answer::No, Answer::No});
    PatchCommand();
    // The second half only means something if the first run was really abandoned, after both
    // questions and with the import already done.
    ASSERT_TRUE(Ui().patchEnabled);
    ASSERT_EQ(Ui().questions.size(), 2u);
    EXPECT_EQ(Ui().questions[1].title, u"注意");
    EXPECT_EQ(Ui().questions[1].text, u"備份檔 liu-uni.tab.bak 已存在！\r\n是否覆寫？");
    EXPECT_EQ(Ui().questions[1].cost, Cost::Overwrites) << "a Yes replaces the backup";

    // Only the window is reset. The codec keeps what the first run left in it, and that leftover
    // state is what the second run has to cope with.
    ResetUi();
    Ui().importValue = 0;
    Answers({Answer::No, Answer::Yes});
    PatchCommand();
    EXPECT_EQ(Content(T()), ReadFile(Expected("noimport.tab")));
    // The imported count still shows 3011 from the first run, but the final count is the 24996 of
    // a run without import, so none of those candidates reached the table.
    EXPECT_EQ(Ui().log, SuccessLog(false, 25069, 3011, 24996));
}

TEST_F(PatchCommandTest, ChecksOfOtherTablesDuringARunLeaveTheRunsTableAlone) {
    // The window's menu checks the backup whenever it opens, a run or none:
    // at every stage of a run a check of another table, and the undo's own
    // check of a backup that is another table, must leave the run's blocks
    // and header as they are, and the table written the one the sample gives.
    const Bytes other = MakeTableFile({{Code("ab"), u'x'}, {Code("abc"), u'y'}});
    WriteFile(T(), sample);
    WriteFile(B(), other);
    int checks = 0;
    Ui().onPump = [&] {
        const TableState before = RunTable;
        EXPECT_TRUE(IsTableFile(other));
        EXPECT_TRUE(UndoAvailable());
        EXPECT_EQ(RunTable.IndexBlock, before.IndexBlock);
        EXPECT_EQ(RunTable.EntryBlock, before.EntryBlock);
        EXPECT_EQ(RunTable.HighBitsBlock, before.HighBitsBlock);
        EXPECT_EQ(RunTable.FlagBlock, before.FlagBlock);
        EXPECT_EQ(RunTable.MarkBlock, before.MarkBlock);
        EXPECT_EQ(RunTable.HomophoneBlock, before.HomophoneBlock);
        EXPECT_EQ(RunTable.EntryCount, before.EntryCount);
        EXPECT_EQ(RunTable.TailSize, before.TailSize);
        ++checks;
    };
    Answers({Answer::No, Answer::Yes});  // no restore; the backup replaced
    PatchCommand();
    EXPECT_EQ(checks, Ui().pumps);
    EXPECT_GE(checks, 8);
    EXPECT_EQ(Content(T()), patched);
    EXPECT_EQ(Content(B()), sample);
    EXPECT_EQ(OriginalCount, 25069);
    EXPECT_EQ(FinalCount, 28007);
}

TEST_F(PatchCommandTest, OptionsChangedDuringARunTakeEffectAtTheirNextRead) {
    // Import switched on after the import-table step was skipped: the import
    // runs on no table and fails.
    WriteFile(T(), sample);
    Ui().importValue = 0;
    // The hook runs when the command pumps messages after a stage message, and the end of the log
    // tells it which stage that is. By decoding, the import table has already been skipped, so
    // switching the import on leaves it without data.
    Ui().onPump = [] {
        if (Ui().log.ends_with(u"解讀參考檔並修正重碼...")) Ui().importValue = 1;
    };
    PatchCommand();
    EXPECT_EQ(Ui().log, LOAD + OK + DECODE + OK + IMPORT + FAIL);
    EXPECT_EQ(Content(T()), sample);
    ExpectReleased();

    // Homophones dropped while the backup is made: the save leaves them out.
    ResetCodec();
    ResetUi();
    Ui().onPump = [] {
        if (Ui().log.ends_with(u"備份原始檔案至 .bak 檔...")) Ui().rmtabValue = 1;
    };
    PatchCommand();
    EXPECT_EQ(Content(T()), ReadFile(Expected("import-rmtab.tab")));
}

TEST_F(PatchCommandTest, AResourceThatCannotBeReadFailsTheRun) {
    WriteFile(T(), sample);
    // The import table is read from a resource, so its stage is the one that fails. The log gets a
    // plain Fail without a reason, and the table is not touched.
    Ui().resourceFails = true;
    PatchCommand();
    EXPECT_EQ(Ui().log, LOAD + OK + IMPORT_TABLE + FAIL);
    EXPECT_EQ(Content(T()), sample);
    ExpectReleased();
}

TEST(Log, AppendsAtTheEndWhateverIsSelectedAndClearEmpties) {
    ResetUi();
    ClearLog();
    EXPECT_EQ(Ui().log, u"");
    AppendLog(u"載入 liu-uni.tab...");
    // The selection covers three units near the start. Appending must first move the caret to the
    // end, or the new text would replace the selected part. Afterwards the caret stands behind the
    // last unit with nothing selected.
    Ui().caret = 2;
    Ui().selectionLength = 3;  // the user selected part of the log
    AppendLog(u" OK\r\n");
    EXPECT_EQ(Ui().log, u"載入 liu-uni.tab... OK\r\n");
    EXPECT_EQ(Ui().caret, Ui().log.size());
    EXPECT_EQ(Ui().selectionLength, 0u);
    ClearLog();
    EXPECT_EQ(Ui().log, u"");
}

}  // namespace
}  // namespace ombrix::test
