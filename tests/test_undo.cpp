// The window's undo: the backup put back after one question, the log as the
// console's restore prints it.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "app/patch_command.h"
#include "fake_ui.h"
#include "fileops/file_faults.h"
#include "patch_fixture.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

#ifdef _WIN32
// The error the injected rename failure carries, in the platform's own numbering.
constexpr std::uint32_t kAccessDenied = ERROR_ACCESS_DENIED;
#else
constexpr std::uint32_t kAccessDenied = EACCES;
#endif

const std::u16string kQuestion = u"是否將備份檔 liu-uni.tab.bak 還原為 liu-uni.tab？\r\n目前的 liu-uni.tab 將被覆寫。";

class Undo : public PatchFixture {
protected:
    void Run(std::initializer_list<Answer> answers) {
        ResetUi();
        Ui().patchEnabled = false;  // as after a patch
        Ui().answers.assign(answers);
        UndoCommand();
    }
    std::u16string Done() const {
        return u"還原 liu-uni.tab.bak... OK\r\n已還原：" + U16(T()) + u" 是更新前的參考檔。\r\n";
    }
};

TEST_F(Undo, PutsTheBackupBackOnYesAndNothingOnNo) {
    const Bytes patched = ReadFile(Expected("import.tab"));
    // The table there or gone: the same question, and the backup in its place.
    for (const bool tableThere : {true, false}) {
        SCOPED_TRACE(tableThere ? "the table there" : "the table gone");
        StartOver();
        if (tableThere) WriteFile(T(), patched);
        WriteFile(B(), sample);
        EXPECT_TRUE(UndoAvailable());
        Run({Answer::No});
        ASSERT_EQ(Ui().questions.size(), 1u);
        EXPECT_EQ(Ui().questions[0].title, u"注意");
        EXPECT_EQ(Ui().questions[0].text, kQuestion);
        EXPECT_EQ(Ui().questions[0].cost, Cost::Overwrites);  // the warning icon, No the default
        EXPECT_EQ(Ui().log, u"未做任何修改。\r\n");
        EXPECT_EQ(Content(T()), tableThere ? std::optional<Bytes>(patched) : std::nullopt);
        EXPECT_EQ(Content(B()), sample);
        EXPECT_TRUE(Ui().patchEnabled);

        // Uses the files the refused run left, without setting them up again, so it also shows
        // that a No does not stand in the way of a later Yes.
        Run({Answer::Yes});
        EXPECT_EQ(Ui().log, Done());
        EXPECT_EQ(Content(T()), sample);
        EXPECT_FALSE(fs::exists(B()));
        // The table is the only name left: the backup was moved, not copied, and no helper file
        // stays behind.
        EXPECT_EQ(Names(app.path()), std::vector<std::string>{"liu-uni.tab"});
        EXPECT_TRUE(Ui().patchEnabled);
        EXPECT_EQ(Ui().focus, Control::cmd_Patch);
        EXPECT_FALSE(UndoAvailable());
    }
}

// After a patch's closing note, which ends without a line break, the undo's
// lines start on a line of their own.
TEST_F(Undo, AfterAPatchTheUndoStartsOnALineOfItsOwn) {
    WriteFile(T(), sample);
    ASSERT_TRUE(PatchCommand());
    const std::u16string note = u"以便用於新版Felquin之更新。";
    ASSERT_TRUE(Ui().log.ends_with(note)) << ToUtf8(Ui().log);
    Ui().answers.assign({Answer::Yes});
    UndoCommand();
    EXPECT_TRUE(Ui().log.ends_with(note + u"\r\n" + Done())) << ToUtf8(Ui().log);
    EXPECT_EQ(Content(T()), sample);
}

TEST_F(Undo, OnlyABackupThatIsATableIsOffered) {
    const struct {
        const char* what;
        // Empty optional means no backup file at all, which has to log a different error from a
        // file of zero bytes.
        std::optional<Bytes> backup;
        std::u16string log;
    } cases[] = {
        {"no backup", std::nullopt, u"Error: 找不到備份檔 " + U16(B()) + u"，未做任何修改！\r\n"},
        {"an empty backup", Bytes{},
         u"Error: 無法還原備份檔 " + U16(B()) + u"，未做任何修改！\r\n原因：備份檔格式不符，不是嘸蝦米參考檔。\r\n"},
        {"a text backup", Bytes(1000, 'x'),
         u"Error: 無法還原備份檔 " + U16(B()) + u"，未做任何修改！\r\n原因：備份檔格式不符，不是嘸蝦米參考檔。\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartOver();
        WriteFile(T(), sample);
        if (c.backup) WriteFile(B(), *c.backup);
        EXPECT_FALSE(UndoAvailable());
        // No question is expected, yet a Yes is ready: if the command did ask, the restore could
        // go ahead and the file checks below would show it.
        Run({Answer::Yes});
        EXPECT_TRUE(Ui().questions.empty());
        EXPECT_EQ(Ui().log, c.log);
        EXPECT_EQ(Content(T()), sample);
        EXPECT_EQ(Content(B()), c.backup);
        EXPECT_TRUE(Ui().patchEnabled);
    }
}

TEST_F(Undo, TheTableInTheSystemFolderWhenNoneIsBesideTheProgram) {
    WriteFile(system / "liu-uni.tab.bak", sample);
    EXPECT_EQ(UndoTarget(), GetSystemDir() + u"liu-uni.tab");
#ifndef _WIN32
    EXPECT_TRUE(UndoAvailable());
    Run({Answer::Yes});
    EXPECT_EQ(Content(system / "liu-uni.tab"), sample);
#endif
    // A backup beside the program, its table gone, is the program's own.
    WriteFile(B(), sample);
    // The program's own folder wins although the system folder still holds something: off Windows
    // the table just put back, elsewhere the backup written above.
    EXPECT_EQ(UndoTarget(), U16(T()));
}

TEST_F(Undo, AFolderThatRefusesTheRenameOffersTheAdministrator) {
    WriteFile(T(), ReadFile(Expected("import.tab")));
    WriteFile(B(), sample);
    ResetUi();
    Ui().canRunAsAdministrator = true;
    Ui().answers = {Answer::Yes, Answer::Yes};  // the undo, then the administrator
    InjectFileFault(FileOp::Replace, 1, FaultKind::Fail, kAccessDenied);
    InjectFileFault(FileOp::Probe, 1);  // the folder refuses new files: rights are what is missing
    UndoCommand();
    EXPECT_NE(Ui().log.find(u"還原 liu-uni.tab.bak... Fail\r\n此資料夾需要系統管理員權限"), std::u16string::npos)
        << ToUtf8(Ui().log);
    ASSERT_EQ(Ui().questions.size(), 2u);
    EXPECT_EQ(Ui().questions[1].text, u"是否以系統管理員身分重新執行 Ombrix？");
    ASSERT_EQ(Ui().administratorRuns.size(), 1u) << ToUtf8(Ui().log);
    EXPECT_TRUE(Ui().administratorRuns[0].undo);
    EXPECT_EQ(Ui().administratorRuns[0].target, U16(T()));
    EXPECT_EQ(ReadFile(B()), sample);
}

}  // namespace
}  // namespace ombrix::test
