// What keeps the user's table safe through a run: one run at a time, a
// restore that is one step, a backup taken only of the table that was loaded,
// and a new table that is on the disk before the run says so.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <fstream>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <random>

#include "app/patch_command.h"
#include "fake_ui.h"
#include "fileops/file_faults.h"
#include "patch_fixture.h"
#include "text/utf.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace ombrix::test {
namespace {

// These two lines stand in the log without a line end until the stage's result is appended to
// them. A log that ends with one of them is therefore at the moment when the stage has been
// announced and not yet decided, which is where AtStage steps in.
const std::u16string kBackupLine = u"備份原始檔案至 .bak 檔...";
const std::u16string kSaveLine = u"寫入 liu-uni.tab...";
// The whole log of a run that is turned away at the lock: the test compares it for equality, so
// such a run may not announce the load first.
const std::u16string kBusy = u"Error: 另一個 Ombrix 正在處理此參考檔，請等它完成後再試！\r\n";

#ifdef _WIN32
// One name for the system's refusal on either platform, so that the tables of cases below need no
// branches of their own.
constexpr std::uint32_t kAccessDenied = ERROR_ACCESS_DENIED;
#else
constexpr std::uint32_t kAccessDenied = EACCES;
#endif

// Adds to the patch fixture two tools that the tests share: a full listing of the table's folder,
// to show that a run left nothing behind, and a hook that interferes at a chosen point inside
// PatchCommand.
class SafeRun : public PatchFixture {
protected:
    fs::path Lock() const { return app / "liu-uni.tab.lock"; }
    // Lists each entry of the folder, so that comparing it with a literal list also catches a lock
    // file or a temporary file that a run left. A directory iterator gives no fixed order, hence
    // the sort.
    std::vector<fs::path> Names() const {
        std::vector<fs::path> names;
        for (const auto& e : fs::directory_iterator(app.path())) names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs `action` once, at the first pump after the log has reached `line`.
    void AtStage(const std::u16string& line, std::function<void()> action) {
        // The handler outlives this call, so it holds its own copies of the line and the action;
        // whatever the action captures by reference must last until PatchCommand returns. `done`
        // is set before the action runs, because an action may itself pump, as a nested
        // PatchCommand can, and must not be entered again.
        Ui().onPump = [line, action, done = false]() mutable {
            if (!done && Ui().log.ends_with(line)) {
                done = true;
                action();
            }
        };
    }
};

TEST_F(SafeRun, ASecondRunWhileOneIsUnderWayEndsAtOnceAndTheFirstFinishes) {
    WriteFile(T(), sample);
    // The second run is nested in the first one's pump, on the same thread and in the same
    // process, so the lock has to refuse a second taker even within one process.
    std::u16string secondLog;
    bool secondReleased = false;
    AtStage(kBackupLine, [&] {
        // Another press of Patch reaches the command while the first run waits
        // here (a second window would meet the same lock).
        // The window's state is put back afterwards; the running pump handler stays.
        FakeUi& ui = Ui();
        const std::u16string firstLog = ui.log;
        const std::size_t caret = ui.caret;
        // Emptied so that secondLog holds the second run's text alone; the comparison with kBusy
        // would otherwise meet the first run's lines as well.
        ui.log.clear();
        ui.caret = 0;
        PatchCommand();
        secondLog = ui.log;
        secondReleased = ui.patchEnabled;
        ui.log = firstLog;
        ui.caret = caret;
        // The second run has just released the button. The checks below read a disabled button as
        // "the first run finished", so the value from before the nested call has to be back when
        // the first run goes on.
        ui.patchEnabled = false;
        ui.focus = Control::cmd_Patch;
    });
    PatchCommand();
    EXPECT_EQ(secondLog, kBusy);
    EXPECT_TRUE(secondReleased);
    EXPECT_FALSE(Ui().patchEnabled) << "the first run finished";
    EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
    EXPECT_EQ(Content(B()), sample);
    // With just these two names left, the refused run has neither removed nor kept a lock that was
    // not its own, and the first run has given its lock up.
    EXPECT_EQ(Names(), (std::vector<fs::path>{"liu-uni.tab", "liu-uni.tab.bak"})) << "the lock file is gone";
}

TEST_F(SafeRun, TheLockIsHeldFromBeforeTheRestoreQuestionToTheEnd) {
    WriteFile(T(), sample);
    WriteFile(B(), sample);
    std::vector<LockResult> seen;
    // Tries to take the lock as another program would, at each pump of the run. A lock that it
    // does get is given back at once, so that one early success cannot make the later probes
    // report Busy because of the test itself.
    const auto probe = [&] {
        FileHandle other = kInvalidHandle;
        seen.push_back(TakeLock(U16(Lock()), other));
        if (seen.back() == LockResult::Taken) ReleaseLock(U16(Lock()), other);
    };
    // One answer is enough: the restore renames the backup to the table's name, so no older backup
    // is left to ask about when the patch makes its own.
    Ui().answers = {Answer::Yes};  // restore
    Ui().onPump = probe;
    PatchCommand();
    ASSERT_FALSE(Ui().patchEnabled);
    // all_of is true for an empty range, so without this check a run that never pumped would pass
    // the next one.
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](LockResult r) { return r == LockResult::Busy; }));
    // Called directly, since no pump runs any more. The lock must now be free, which also shows
    // that the Busy results came from the run and not from a probe that cannot succeed.
    probe();
    EXPECT_EQ(seen.back(), LockResult::Taken) << "released at the end";
}

TEST_F(SafeRun, ARestoreThatCannotBeDoneLeavesBothFilesAsTheyWere) {
    const Bytes older = ReadFile(Expected("noimport.tab"));
    // One way for a restore to fail. The two folder flags say what is put at each name in place of
    // a file, and they serve again after the run as the expected state.
    struct Case {
        const char* name;
        bool tableIsFolder, backupIsFolder;
        FileOp fault;  // Count: none
        bool holdBackupOpen;
        std::size_t questions;  // a backup that is a folder is not offered
    };
    std::vector<Case> cases = {
        {"the replace fails", false, false, FileOp::Replace, false, 1},
        {"the table is a folder", true, false, FileOp::Count, false, 1},
        {"the backup is a folder", false, true, FileOp::Count, false, 0},
    };
#ifdef _WIN32
    // Windows only, because there an open handle can deny every other open of the same file; a
    // POSIX open has no such effect.
    cases.push_back({"another program holds the backup open", false, false, FileOp::Count, true, 1});
#endif
    for (const Case& c : cases) {
        StartOver();
        if (c.tableIsFolder) {
            fs::create_directory(T());
        } else {
            // The table and its backup hold different bytes, so a restore done by half, or the two
            // files swapped, shows in the contents afterwards.
            WriteFile(T(), older);
        }
        if (c.backupIsFolder) {
            fs::create_directory(B());
        } else {
            WriteFile(B(), sample);
        }
        // The first Replace of this run is the restore's own rename, as the restore comes before
        // the patch makes any backup or new table.
        if (c.fault != FileOp::Count) InjectFileFault(c.fault, 1);
#ifdef _WIN32
        // Share mode 0 makes the run's attempts to open the backup fail for as long as this handle
        // is open.
        HANDLE held = c.holdBackupOpen ? CreateFileW(B().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)
                                       : INVALID_HANDLE_VALUE;
#endif
        // The second Yes should stay unused. It is there so that a run that went on past the
        // failed restore would be allowed to overwrite, and so be caught by the question count and
        // the contents.
        Ui().answers = {Answer::Yes, Answer::Yes};  // restore, overwrite
        PatchCommand();
#ifdef _WIN32
        // Closed before the checks, because the test's own read of the backup would be refused as
        // well while the handle is open.
        if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
#endif
        EXPECT_EQ(Ui().questions.size(), c.questions) << c.name;
        EXPECT_TRUE(Ui().patchEnabled) << c.name << ": the run must not finish";
        // " Fail" and the line that names the cause, or an error line.
        EXPECT_TRUE(Ui().log.find(u" Fail\r\n原因：") != std::u16string::npos || Ui().log.ends_with(u"！\r\n"))
            << c.name << "\n"
            << fs::path(Ui().log).string();
        EXPECT_EQ(fs::is_directory(T()), c.tableIsFolder) << c.name;
        if (!c.tableIsFolder) {
            EXPECT_EQ(Content(T()), older) << c.name;
        }
        EXPECT_EQ(fs::is_directory(B()), c.backupIsFolder) << c.name;
        if (!c.backupIsFolder) {
            EXPECT_EQ(Content(B()), sample) << c.name;
        }
    }
}

TEST_F(SafeRun, ABackupThatIsNoFileIsNeitherRestoredNorDeleted) {
    WriteFile(T(), sample);
    fs::create_directory(B());
    // Something inside the folder makes its removal or replacement visible: the last check reads
    // this byte back.
    WriteFile(B() / "keep", {1});
    // Yes is ready for both questions, so the backup's survival cannot be due to a No; the run
    // must ask neither.
    Ui().answers = {Answer::Yes, Answer::Yes};
    PatchCommand();
    EXPECT_TRUE(Ui().questions.empty());
    EXPECT_TRUE(Ui().log.ends_with(kBackupLine +
                                   u" Fail\r\nError: liu-uni.tab.bak 不是一般檔案，無法做為備份，未做任何修改！\r\n"))
        << fs::path(Ui().log).string();
    EXPECT_EQ(Content(T()), sample);
    EXPECT_EQ(ReadFile(B() / "keep"), Bytes{1});
}

TEST_F(SafeRun, ATableChangedAfterItWasLoadedIsNotBackedUpOrReplaced) {
    // Written anew; and changed in place with its size and modification
    // time as they were, which only the comparison of the bytes can see.
    for (const bool stampKept : {false, true}) {
        SCOPED_TRACE(stampKept ? "the same size and time" : "written anew");
        StartOver();
        WriteFile(T(), sample);
        Bytes edited = ReadFile(Expected("noimport.tab"));
        if (stampKept) {
            // Flipping the lowest bit of the last byte leaves the size alone and puts the
            // difference at the very end, so a comparison that stops early would miss it.
            edited = sample;
            edited[edited.size() - 1] ^= 0x01;
        }
        // The encode line comes after the load and before the backup, so the table changes between
        // the moment it was read and the moment its copy would be taken.
        AtStage(u"編碼參考檔...", [&] {
            if (!stampKept) {
                WriteFile(T(), edited);
                return;
            }
            // The time is read before the write and set again after the close, since writing and
            // closing would otherwise leave a new one. Opening for both input and output does not
            // truncate, so the same file is overwritten in place rather than created anew.
            const auto time = fs::last_write_time(T());
            std::fstream file(T(), std::ios::in | std::ios::out | std::ios::binary);
            file.write(reinterpret_cast<const char*>(edited.data()), static_cast<std::streamsize>(edited.size()));
            file.close();
            fs::last_write_time(T(), time);
        });
        PatchCommand();
        EXPECT_TRUE(
            Ui().log.ends_with(kBackupLine + u" Fail\r\nError: 參考檔在載入後已被其他程式變更，未做任何修改！\r\n"))
            << fs::path(Ui().log).string();
        EXPECT_TRUE(Ui().patchEnabled);
        // The other program's bytes stay, and below there is no backup either: one taken now would
        // hold the edited table and not the one that was loaded.
        EXPECT_EQ(Content(T()), edited);
        EXPECT_FALSE(fs::exists(B()));
    }
}

TEST_F(SafeRun, TheNewTableIsOnTheDiskBeforeItTakesTheTablesNameAndBeforeTheRunSaysOk) {
    WriteFile(T(), sample);
    // The number of file calls made when the save line's result was written.
    std::size_t callsAtOk = 0;
    // The hook sees the log as it was before `text` joins it. An " OK" is therefore counted when
    // it completes the save line, and those of the other stages are passed over. If the save never
    // says OK, the count stays 0 and the comparison below fails.
    Ui().onAppend = [&](const std::u16string& text) {
        if (text == u" OK\r\n" && Ui().log.ends_with(kSaveLine)) callsAtOk = FileOpTrace().size();
    };
    PatchCommand();
    ASSERT_FALSE(Ui().patchEnabled);
    const std::vector<FileOp>& trace = FileOpTrace();
    // Each search starts where the one before it ended, so the chain proves an order and not mere
    // presence. A step that is missing gives end(), every later search from there gives end() too,
    // and one check on the last link covers all of them.
    const auto at = [&](FileOp op, std::vector<FileOp>::const_iterator from) {
        return std::find(from, trace.end(), op);
    };
    // The original flushed, then linked as the backup, which takes its name;
    // the table keeps its place all the while.
    const auto flushOriginal = at(FileOp::FlushOriginal, trace.begin());
    const auto link = at(FileOp::Link, flushOriginal);
    const auto backupRename = at(FileOp::Replace, link);
    ASSERT_NE(backupRename, trace.end()) << "no flush of the original, then a link, then its rename";
    // The new table written, flushed, then renamed over the table; the folder
    // flushed after the rename.
    const auto write = at(FileOp::Write, backupRename);
    const auto flush = at(FileOp::Flush, write);
    const auto replace = at(FileOp::Replace, flush);
    const auto folderFlush = at(FileOp::FlushFolder, replace);
    ASSERT_NE(folderFlush, trace.end()) << "no write, flush, rename and folder flush in that order";
    // A count against an index, hence the + 1: if the folder flush is the call at index 11, at
    // least 12 calls must have been made by the time " OK" was written.
    EXPECT_GE(callsAtOk, static_cast<std::size_t>(folderFlush - trace.begin()) + 1) << "OK before the flushes";
    EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
    EXPECT_EQ(Content(B()), sample);
}

TEST_F(SafeRun, AFolderThatRefusesForWantOfRightsSaysSoAndOffersAdministrator) {
    const std::u16string advice =
        u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 "
        u"Ombrix，或將參考檔複製到本程式所在的資料夾後再執行。\r\n";
    // `error` is what the failing call reports, `canElevate` whether the system offers an
    // administrator start, and `starts` how many such starts must follow. A No leaves the advice
    // in the log and starts nothing.
    const struct {
        const char* name;
        FileOp op;
        std::uint32_t error;
        bool canElevate;
        std::deque<Answer> answers;
        bool adviceShown;
        int starts;
        bool programHere = false;  // the program already stands in the table's folder
    } cases[] = {
        {"rename refused, Yes to administrator", FileOp::Replace, kAccessDenied, true, {Answer::Yes}, true, 1},
        {"rename refused, No to administrator", FileOp::Replace, kAccessDenied, true, {Answer::No}, true, 0},
        {"create refused, cannot elevate", FileOp::Create, kAccessDenied, false, {}, true, 0},
        {"rename failed otherwise", FileOp::Replace, kInjectedIoError, true, {Answer::Yes}, false, 0},
        {"the program in the folder", FileOp::Replace, kAccessDenied, false, {}, true, 0, true},
    };
    // Copying the table to the program's folder is no advice when it is there already, so this
    // line leaves that half out.
    const std::u16string adviceHere = u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 Ombrix 後再試。\r\n";
    for (const auto& c : cases) {
        StartOver();
        WriteFile(T(), sample);
        ProgramFolder = c.programHere ? AppPath : u"";
        Ui().canRunAsAdministrator = c.canElevate;
        Ui().answers = c.answers;
        // With no older backup, the first Replace is the rename that gives the backup its name.
        // The cases that fail there end before the table is touched, which is why the table must
        // be unchanged and no backup may exist.
        InjectFileFault(c.op, 1, FaultKind::Fail, c.error);
        InjectFileFault(FileOp::Probe, 1);  // the folder refuses new files: rights are what is missing
        PatchCommand();
        EXPECT_EQ(Ui().log.ends_with(u" Fail\r\n" + (c.programHere ? adviceHere : advice)), c.adviceShown) << c.name;
        EXPECT_EQ(Ui().administratorRuns.size(), static_cast<std::size_t>(c.starts)) << c.name;
        // The question needs both: a cause that rights would cure, and a system that can grant
        // them. The rename that failed otherwise can elevate but gets no advice, so it is not
        // asked; the refused create gets the advice but cannot elevate, so it is not asked either.
        const bool asked = c.adviceShown && c.canElevate;
        // An ASSERT, because the next lines index the first question.
        ASSERT_EQ(Ui().questions.size(), asked ? 1u : 0u) << c.name;
        if (asked) {
            EXPECT_EQ(Ui().questions[0].text, u"是否以系統管理員身分重新執行 Ombrix？");
        }
        // Restarting leaves the window to the new program; otherwise Patch is offered again.
        EXPECT_EQ(Ui().patchEnabled, c.starts == 0) << c.name;
        EXPECT_EQ(Content(T()), sample) << c.name;
        EXPECT_FALSE(fs::exists(B())) << c.name;
    }
}

TEST_F(SafeRun, TheCopyStartedAsAdministratorGetsTheRunAndNeverAsksAgain) {
    const std::u16string advice =
        u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 "
        u"Ombrix，或將參考檔複製到本程式所在的資料夾後再執行。\r\n";
    // The run that lacks the rights hands on its table and both options as set.
    for (const auto& [import, rmtab] : {std::pair{1, 0}, std::pair{0, 1}}) {
        StartOver();
        WriteFile(T(), sample);
        // The two passes set the options to opposite values, 1 and 0, then 0 and 1. Options that
        // were swapped, or passed on as constants, would fail in at least one pass.
        Ui().importValue = import;
        Ui().rmtabValue = rmtab;
        Ui().canRunAsAdministrator = true;
        Ui().answers = {Answer::Yes};
        InjectFileFault(FileOp::Replace, 1, FaultKind::Fail, kAccessDenied);
        InjectFileFault(FileOp::Probe, 1);
        InjectFileFault(FileOp::Probe, 1);
        PatchCommand();
        ASSERT_EQ(Ui().administratorRuns.size(), 1u);
        EXPECT_EQ(Ui().administratorRuns[0].target, U16(T()));
        EXPECT_EQ(Ui().administratorRuns[0].import, import == 1);
        EXPECT_EQ(Ui().administratorRuns[0].rmtab, rmtab == 1);
    }

    // The copy started for it runs on that table, wherever the program is,
    // and when it still lacks the rights it says so and asks nothing.
    StartOver();
    WriteFile(T(), sample);
    // The target handed over is what marks this run as the restarted copy. AppPath is then pointed
    // at another folder, so the table can be found through that target alone.
    RestartTarget = U16(T());
    ScratchDir elsewhere;
    AppPath = U16(elsewhere.path()) + kPathSeparator;
    // Elevation is possible and a Yes is waiting, so nothing but the restarted state can keep the
    // administrator question away; without that, the two programs could go on starting each other.
    Ui().canRunAsAdministrator = true;
    Ui().answers = {Answer::Yes, Answer::Yes};
    InjectFileFault(FileOp::Replace, 1, FaultKind::Fail, kAccessDenied);
    InjectFileFault(FileOp::Probe, 1);
    PatchCommand();
    EXPECT_TRUE(Ui().questions.empty()) << "no system folder question, no administrator question";
    EXPECT_TRUE(Ui().administratorRuns.empty());
    EXPECT_TRUE(Ui().log.ends_with(
        u" Fail\r\n" + advice +
        u"Ombrix "
        u"已重新執行，但仍沒有系統管理員權限：請以系統管理員帳號執行，或將參考檔複製到本程式所在的資料夾後再執行。"
        u"\r\n"))
        << fs::path(Ui().log).string();
    EXPECT_TRUE(Ui().patchEnabled);
    EXPECT_EQ(Content(T()), sample);

    // With the rights, the same copy patches that table with its options.
    StartOver();
    WriteFile(T(), sample);
    // Import off and rmtab on is the opposite of the first pass above, and the expected table is
    // the one made with just these settings.
    Ui().importValue = 0;
    Ui().rmtabValue = 1;
    PatchCommand();
    EXPECT_EQ(Content(T()), ReadFile(Expected("noimport-rmtab.tab")));
    EXPECT_EQ(Content(B()), sample);
}

#ifdef _WIN32
// The console program as a real second process under Windows: killed at
// random moments of its run, it leaves the original whole, and the next run
// takes up what it left.
struct Ran {
    // The exit code, or 0xFFFF when the process could not be started, which fails a check for 0
    // like any other bad ending.
    DWORD status = 0;
    // Set when the time ran out and the process was ended from here. A run that finished within
    // its delay leaves it false, so the count of kills may stay below the number of rounds.
    bool killed = false;
};

// Runs the console program on `dir` and waits for its end. A null `input` gives it a standard
// input that is at its end from the start, and INFINITE for `killAfterMs` lets it finish by
// itself.
Ran RunCliExe(const fs::path& dir, const char* input, DWORD killAfterMs) {
    // Both paths are quoted because either may contain spaces. The line is kept in a string of its
    // own because CreateProcessW may write to the buffer it is given.
    std::wstring line = L"\"" + fs::path(OMBRIX_CLI_EXE).wstring() + L"\" \"" + dir.wstring() + L"\"";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    CreatePipe(&readEnd, &writeEnd, &inherit, 0);
    // Both pipe ends were created inheritable. If the child inherited the write end too, it would
    // hold its own input open and never read an end of file.
    SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
    HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = readEnd;
    start.hStdOutput = nul;
    start.hStdError = nul;
    PROCESS_INFORMATION process{};
    Ran ran;
    // Without a console of its own: a console host would outlive the program
    // holding this test's output open.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &start,
                        &process)) {
        ran.status = 0xFFFF;
        return ran;
    }
    CloseHandle(readEnd);
    CloseHandle(nul);
    if (input) {
        // The qualified name picks the Windows function; the plain one is the test helper that
        // writes a whole file.
        DWORD written = 0;
        ::WriteFile(writeEnd, input, static_cast<DWORD>(std::strlen(input)), &written, nullptr);
    }
    // Closing the last write end is what ends the child's input, after the answers if there were
    // any.
    CloseHandle(writeEnd);
    // A delay of 0 makes the wait return at once, so a process that is still running is killed
    // right after its start. One that ended in time gives no timeout and is left alone.
    if (killAfterMs != INFINITE && WaitForSingleObject(process.hProcess, killAfterMs) == WAIT_TIMEOUT) {
        TerminateProcess(process.hProcess, 137);
        ran.killed = true;
    }
    // TerminateProcess returns before the process is gone. Without this wait the checks could look
    // at the folder while the dying process still holds its files, and the exit code would not be
    // final.
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &ran.status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ran;
}

TEST_F(SafeRun, ConsoleRunsKilledAtRandomMomentsLeaveTheOriginalWhole) {
    const Bytes patched = ReadFile(Expected("import.tab"));
    std::mt19937 random(1222);
    std::uniform_int_distribution<DWORD> delay(0, 90);  // a run takes about 80 ms here
    int killed = 0, lost = 0;
    for (int k = 0; k < 16; ++k) {
        const std::string what = "kill #" + std::to_string(k);
        for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
        WriteFile(T(), sample);
        killed += RunCliExe(app.path(), nullptr, delay(random)).killed;
        // The original as the table or as the backup, and never a part-written table.
        const std::optional<Bytes> table = Content(T()), backup = Content(B());
        const bool kept = table ? (*table == sample || (*table == patched && backup == sample)) : backup == sample;
        EXPECT_TRUE(kept) << what;
        lost += !kept;
        if (!table || *table == sample) {
            EXPECT_EQ(RunCliExe(app.path(), table ? nullptr : "n\r\ny\r\n", INFINITE).status, 0u) << what;
        }
        EXPECT_EQ(Content(T()), patched) << what;
        EXPECT_EQ(Content(B()), sample) << what;
        EXPECT_FALSE(fs::exists(TempNameFor(U16(T())))) << what;
    }
    std::cout << "console runs killed under Windows: " << killed << " of 16, originals lost: " << lost << "\n";
}

// ombrix-cli.exe with `arguments`, `input` on its standard input; its exit
// code and what it wrote on both its streams.
DWORD RunCliWith(const std::wstring& arguments, const char* input, std::string& output) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE inRead = nullptr, inWrite = nullptr, outRead = nullptr, outWrite = nullptr;
    CreatePipe(&inRead, &inWrite, &inherit, 0);
    CreatePipe(&outRead, &outWrite, &inherit, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = inRead;
    start.hStdOutput = outWrite;
    start.hStdError = outWrite;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + fs::path(OMBRIX_CLI_EXE).wstring() + L"\" " + arguments;
    const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr,
                                        nullptr, &start, &process);
    CloseHandle(inRead);
    CloseHandle(outWrite);
    DWORD written = 0;
    ::WriteFile(inWrite, input, static_cast<DWORD>(std::strlen(input)), &written, nullptr);
    CloseHandle(inWrite);
    DWORD status = 0xFFFF;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    return status;
}

// What another program does to a file while a run works on it.
enum class Hold { Unshared, ReadShared, ReadWriteShared, Mapped, ReadOnly };

// The file held as `how` says until the object goes.
class Holder {
public:
    Holder(const fs::path& file, Hold how) : file_(file), how_(how) {
        const DWORD share = how == Hold::Unshared     ? 0
                            : how == Hold::ReadShared ? FILE_SHARE_READ
                            : how == Hold::Mapped     ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                                                      : FILE_SHARE_READ | FILE_SHARE_WRITE;
        if (how == Hold::ReadOnly) {
            SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY);
            return;
        }
        file_handle_ = CreateFileW(file.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr);
        if (how == Hold::Mapped && file_handle_ != INVALID_HANDLE_VALUE) {
            HANDLE mapping = CreateFileMappingW(file_handle_, nullptr, PAGE_READONLY, 0, 0, nullptr);
            view_ = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) : nullptr;
            if (mapping) CloseHandle(mapping);
            CloseHandle(file_handle_);
            file_handle_ = INVALID_HANDLE_VALUE;
        }
    }
    ~Holder() {
        if (file_handle_ != INVALID_HANDLE_VALUE) CloseHandle(file_handle_);
        if (view_) UnmapViewOfFile(view_);
        if (how_ == Hold::ReadOnly) SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    bool held() const { return how_ == Hold::ReadOnly || file_handle_ != INVALID_HANDLE_VALUE || view_; }

private:
    fs::path file_;
    Hold how_;
    HANDLE file_handle_ = INVALID_HANDLE_VALUE;
    const void* view_ = nullptr;
};

// A restore and a patch by ombrix-cli.exe, a process of its own, while this
// one holds the table or its backup in every way another program can: each
// either does its work or names the cause and changes nothing, and none
// leaves a temporary name behind.
TEST_F(SafeRun, HeldReadOnlyOrMappedFilesLeaveNoTemporaryNameWhateverTheRunEndsIn) {
    const Bytes patched = ReadFile(Expected("import.tab")), earlier = ReadFile(Expected("noimport.tab"));
    const struct {
        const char* name;
        Hold how;
    } holds[] = {{"unshared", Hold::Unshared},
                 {"read shared", Hold::ReadShared},
                 {"read and write shared", Hold::ReadWriteShared},
                 {"mapped", Hold::Mapped},
                 {"read-only attribute", Hold::ReadOnly}};
    int refused = 0;
    for (const bool restore : {true, false}) {
        for (const bool onBackup : {false, true}) {
            for (const auto& hold : holds) {
                const std::string what =
                    std::string(restore ? "restore, " : "patch, ") + (onBackup ? "backup " : "table ") + hold.name;
                SCOPED_TRACE(what);
                // A folder a case: a file another program mapped may be slow to go.
                ScratchDir here{u"ombrix-held"};
                const fs::path table = here / "liu-uni.tab", backup = here / "liu-uni.tab.bak";
                const auto leftovers = [&] {
                    std::vector<std::string> found;
                    for (const auto& name : test::Names(here.path())) {
                        if (name.find("ombrix-new") != std::string::npos) found.push_back(name);
                    }
                    return found;
                };
                // The restore finds a patched table and the original as its
                // backup; the patch finds the original and an earlier backup.
                const Bytes before = restore ? patched : sample;
                const Bytes backupBefore = restore ? sample : earlier;
                WriteFile(table, before);
                WriteFile(backup, backupBefore);
                std::string output;
                DWORD status = 0;
                {
                    Holder holder(onBackup ? backup : table, hold.how);
                    ASSERT_TRUE(holder.held());
                    const std::wstring folder = L"\"" + here.path().wstring() + L"\"";
                    status = restore ? RunCliWith(L"restore --yes " + folder, "", output)
                                     : RunCliWith(folder, "n\r\ny\r\n", output);
                    EXPECT_EQ(leftovers(), std::vector<std::string>{}) << output;
                }
                EXPECT_EQ(leftovers(), std::vector<std::string>{}) << output;
                if (status == 0) {
                    EXPECT_EQ(Content(table), restore ? sample : patched) << output;
                    EXPECT_EQ(Content(backup), restore ? std::nullopt : std::optional<Bytes>(sample)) << output;
                } else {
                    ++refused;
                    EXPECT_NE(output.find(ToUtf8(u"原因：")), std::string::npos) << output;
                    EXPECT_EQ(Content(table), before) << output;
                    // A patch the user let replace the backup may fail after
                    // that: the backup is then the table as loaded.
                    const std::optional<Bytes> now = Content(backup);
                    EXPECT_TRUE(now == backupBefore || (!restore && now == before)) << output;
                }
                if (restore && (hold.how == Hold::ReadOnly || hold.how == Hold::ReadWriteShared ||
                                (!onBackup && hold.how == Hold::ReadShared))) {
                    // Neither a file held without delete sharing nor a
                    // read-only one is moved.
                    EXPECT_EQ(status, 1u) << output;
                }
                for (const auto& name : test::Names(here.path())) {
                    SetFileAttributesW((here.path() / name).c_str(), FILE_ATTRIBUTE_NORMAL);
                }
            }
        }
    }
    std::cout << "runs refused with a cause: " << refused << " of 20\n";
}

// Temporary names an earlier run left, read-only ones too, go at the start
// of the next restore and of the next patch; another program's file of such
// a name that is not a table's start stays.
TEST_F(SafeRun, TheNextRunRemovesTemporaryNamesAnEarlierOneLeftEvenReadOnly) {
    for (const bool restore : {true, false}) {
        SCOPED_TRACE(restore ? "restore" : "patch");
        StartOver();
        for (const auto& e : fs::directory_iterator(app.path())) fs::remove_all(e.path());
        WriteFile(T(), restore ? ReadFile(Expected("import.tab")) : sample);
        if (restore) WriteFile(B(), sample);
        const fs::path left = app / "liu-uni.tab.ombrix-new", other = app / "liu-uni.tab.bak.ombrix-new";
        WriteFile(left, sample);
        SetFileAttributesW(left.c_str(), FILE_ATTRIBUTE_READONLY);
        WriteFile(other, Bytes(100, 'x'));
        std::string output;
        const std::wstring folder = L"\"" + app.path().wstring() + L"\"";
        EXPECT_EQ(restore ? RunCliWith(L"restore --yes " + folder, "", output) : RunCliWith(folder, "", output), 0u)
            << output;
        EXPECT_FALSE(fs::exists(left)) << output;
        EXPECT_TRUE(fs::exists(other));
        SetFileAttributesW(left.c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
#endif

// Either operation counts as the flush of the backup before its rename: the test asks that the
// data be flushed, not by which call.
constexpr FileOp kFlushes[] = {FileOp::Flush, FileOp::FlushOriginal};

TEST_F(SafeRun, ARestoreFlushesTheBackupFirstAndPutsBothBackWhenTheFolderFlushFails) {
    const Bytes patched = ReadFile(Expected("import.tab"));
    const std::u16string restoreLine = u"還原 liu-uni.tab.bak ...";
    {
        SCOPED_TRACE("the backup's data reaches the disk before its name is the table's");
        // The table starts as an already patched one, so the restore has something to undo and the
        // patch that follows must begin again from the original.
        WriteFile(T(), patched);
        WriteFile(B(), sample);
        std::size_t start = 0;
        // Marks where the restore begins in the trace, so that flushes and renames made earlier in
        // the run cannot be taken for its own.
        Ui().onAppend = [&](const std::u16string& text) {
            if (text == restoreLine) start = FileOpTrace().size();
        };
        Ui().answers = {Answer::Yes, Answer::Yes};  // restore; then the patch of the restored table
        PatchCommand();
        const std::vector<FileOp> trace(FileOpTrace().begin() + static_cast<std::ptrdiff_t>(start),
                                        FileOpTrace().end());
        const auto at = [&](std::initializer_list<FileOp> ops, std::vector<FileOp>::const_iterator from) {
            return std::find_first_of(from, trace.cend(), ops.begin(), ops.end());
        };
        // The restore's rename is the first rename after its line.
        const auto rename = at({FileOp::Replace}, trace.cbegin());
        ASSERT_NE(rename, trace.cend()) << fs::path(Ui().log).string();
        // The search stops at the rename and returns it when nothing is found, so the comparison
        // is with `rename` and not with the end of the trace.
        const auto flush = std::find_first_of(trace.cbegin(), rename, std::begin(kFlushes), std::end(kFlushes));
        EXPECT_NE(flush, rename) << "no flush of the backup before its rename";
        // The bounds are tested first: a rename that is the last call is compared as FileOp::Count
        // and fails the check, instead of reading past the end.
        EXPECT_EQ(rename + 1 < trace.cend() ? rename[1] : FileOp::Count, FileOp::FlushFolder)
            << "the folder is flushed right after the rename";
        EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
        EXPECT_EQ(Content(B()), sample);
    }
    {
        SCOPED_TRACE("the folder flush after the rename fails");
        StartOver();
        WriteFile(T(), patched);
        WriteFile(B(), sample);
        // Set at the restore's line, so that the failing flush is the one that follows the
        // restore's rename. By then the backup already has the table's name, and the run has to
        // undo that to leave both files as they were.
        AtStage(restoreLine, [] { InjectFileFault(FileOp::FlushFolder, 1); });
        Ui().answers = {Answer::Yes};
        PatchCommand();
        EXPECT_TRUE(Ui().log.find(restoreLine + u" Fail\r\n原因：") != std::u16string::npos)
            << fs::path(Ui().log).string();
        EXPECT_TRUE(Ui().patchEnabled);
        EXPECT_EQ(Content(T()), patched) << "the table as it was";
        EXPECT_EQ(Content(B()), sample) << "the backup as it was: a retry finds it";
        // The undoing must not leave a helper name behind either, nor the lock.
        EXPECT_EQ(Names(), (std::vector<fs::path>{"liu-uni.tab", "liu-uni.tab.bak"}));
    }
#ifndef _WIN32
    // (Windows refuses to rename over a file that the restore holds open.)
    {
        SCOPED_TRACE("another file put at the backup's name after it was checked");
        StartOver();
        WriteFile(T(), patched);
        WriteFile(B(), sample);
        const Bytes other = ReadFile(Expected("noimport.tab"));
        AtStage(restoreLine, [&] {
            // Renaming puts a different file at the backup's name, while the one that the restore
            // checked is no longer reachable there. The restore must notice the change and not
            // make the unchecked file the table.
            WriteFile(app / "other", other);
            fs::rename(app / "other", B());
        });
        Ui().answers = {Answer::Yes};
        PatchCommand();
        EXPECT_TRUE(Ui().log.find(restoreLine + u" Fail\r\n") != std::u16string::npos) << fs::path(Ui().log).string();
        EXPECT_EQ(Content(T()), patched);
        EXPECT_EQ(Content(B()), other);
        EXPECT_EQ(Names(), (std::vector<fs::path>{"liu-uni.tab", "liu-uni.tab.bak"}));
    }
#endif
}

TEST_F(SafeRun, ATableAnotherProgramReplacesOrChangesAfterTheBackupStaysAndNoBackupIsLeft) {
    const Bytes other = ReadFile(Expected("noimport-rmtab.tab"));
    // `change` is what the other program does to the table, and `hadBackup` adds an older backup
    // that the run has already replaced by then. The outcome must be the same in each case.
    const struct {
        const char* what;
        std::function<void(const fs::path&)> change;
        bool hadBackup;
    } cases[] = {
        {"a new table renamed into place",
         [&](const fs::path& t) {
             // Written aside and renamed, so that the table's name leads to a new file while the
             // one that was loaded stays whole under the backup's name.
             WriteFile(t.parent_path() / "incoming", other);
             fs::rename(t.parent_path() / "incoming", t);
         },
         false},
        // In place: the backup is a second name of the same file, and changes with it.
        {"the table cut short in place", [&](const fs::path& t) { fs::resize_file(t, 60000); }, false},
        {"the table cut short in place, an older backup replaced",
         [&](const fs::path& t) { fs::resize_file(t, 60000); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartOver();
        WriteFile(T(), sample);
        if (c.hadBackup) WriteFile(B(), other);
        // At the save line the backup has been made and the new table has not yet taken its name,
        // so a check made before the backup would come too early to see this change.
        AtStage(kSaveLine, [&] { c.change(T()); });
        Ui().answers = {Answer::No, Answer::Yes};  // no restore; overwrite the older backup
        PatchCommand();
        EXPECT_TRUE(
            Ui().log.ends_with(kSaveLine + u" Fail\r\nError: 參考檔在載入後已被其他程式變更，未做任何修改！\r\n"))
            << fs::path(Ui().log).string();
        EXPECT_TRUE(Ui().patchEnabled);
        const Bytes now = ReadFile(T());
        EXPECT_NE(now, ReadFile(Expected("import.tab"))) << "the other program's table stays";
        // The first form is what the rename leaves, the second what the cut leaves: 60000 bytes,
        // the size given to resize_file.
        EXPECT_TRUE(now == other || now.size() == 60000);
        // A backup left would not be the table as loaded.
        EXPECT_FALSE(fs::exists(B()));
        EXPECT_EQ(Names(), (std::vector<fs::path>{"liu-uni.tab"}));
    }
}

TEST_F(SafeRun, OnlyWhatARunOfOursLeftUnderATemporaryNameIsRemoved) {
    const struct {
        const char* what;
        Bytes content;
        bool removed;
    } cases[] = {
        {"empty", {}, true},
        {"the start of a table", Bytes(sample.begin(), sample.begin() + 4096), true},
        {"a file of the user's", Bytes{'n', 'o', 't', 'e', 's', '\n'}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartOver();
        WriteFile(T(), sample);
        // This is the temporary name that a run of the program uses, filled before the run as if
        // an earlier one had stopped there. What it contains decides whether it may be deleted.
        WriteFile(app / "liu-uni.tab.ombrix-new", c.content);
        PatchCommand();
        // The run has to finish in each case: a file of the user's at that name is kept, and it
        // must not stop the patch.
        EXPECT_FALSE(Ui().patchEnabled) << fs::path(Ui().log).string();
        EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
        if (c.removed) {
            EXPECT_EQ(Names(), (std::vector<fs::path>{"liu-uni.tab", "liu-uni.tab.bak"}));
        } else {
            EXPECT_EQ(Content(app / "liu-uni.tab.ombrix-new"), c.content);
        }
    }
}

// Each system error as the platform reports it, through the one mapping, to
// the line the user reads.
TEST_F(SafeRun, EachSystemErrorBecomesTheLineThatNamesItsCause) {
    const std::u16string inUse = u"原因：檔案正被其他程式使用（例如輸入法），請先關閉該程式後再試。\r\n";
    const std::u16string readOnly = u"原因：檔案所在的磁碟為唯讀。\r\n";
    const std::u16string full = u"原因：磁碟空間不足。\r\n";
    const std::u16string notFile = u"原因：liu-uni.tab 不是一般檔案。\r\n";
    const std::u16string administrator =
        u"此資料夾需要系統管理員權限才能寫入：請以系統管理員身分執行 "
        u"Ombrix，或將參考檔複製到本程式所在的資料夾後再執行。\r\n";
    const struct {
        const char* what;
        std::uint32_t code;
        // A reference to one of the lines above, since several codes share a line; those strings
        // outlive this table.
        const std::u16string& line;
    } cases[] = {
#ifdef _WIN32
        {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, inUse},
        {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, inUse},
        {"ERROR_USER_MAPPED_FILE", ERROR_USER_MAPPED_FILE, inUse},
        {"ERROR_DELETE_PENDING", 303, inUse},
        {"ERROR_UNABLE_TO_REMOVE_REPLACED", 1175, inUse},
        {"ERROR_UNABLE_TO_MOVE_REPLACEMENT", 1176, inUse},
        {"ERROR_UNABLE_TO_MOVE_REPLACEMENT_2", 1177, inUse},
        {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT, readOnly},
        {"ERROR_DISK_FULL", ERROR_DISK_FULL, full},
        {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL, full},
        {"ERROR_DISK_QUOTA_EXCEEDED", 1295, full},
        {"ERROR_DIRECTORY", ERROR_DIRECTORY, notFile},
#else
        {"EBUSY", EBUSY, inUse},           {"ETXTBSY", ETXTBSY, inUse}, {"EROFS", EROFS, readOnly},
        {"ENOSPC", ENOSPC, full},          {"EDQUOT", EDQUOT, full},    {"EFBIG", EFBIG, full},
        {"EACCES", EACCES, administrator}, {"EISDIR", EISDIR, notFile}, {"ENXIO", ENXIO, notFile},
#endif
    };
    const std::u16string table = U16(T());
    for (const auto& c : cases) {
        // The failure is put together by hand, so no run is needed: the raw code goes through
        // ClassifyFailure for its cause, and ReasonLine turns cause and code into the text.
        const FileOutcome why{false, ClassifyFailure(c.code, {&table}), c.code};
        EXPECT_EQ(ReasonLine(why, table, true), c.line) << c.what;
    }
#ifndef _WIN32
    // EPERM: for root, an operation the system permits nobody, never a want
    // of rights; for another account, the rights it lacks.
    const std::u16string notPermitted = u"原因：系統不允許修改此檔案（例如檔案被設為不可變更）。\r\n";
    const FileOutcome why{false, ClassifyFailure(EPERM, {&table}), EPERM};
    EXPECT_EQ(ReasonLine(why, table, true), ::geteuid() == 0 ? notPermitted : administrator);
#endif
}

#ifdef _WIN32
// What Windows reports as access denied for several causes, told apart by
// what stands in the folder: a read-only attribute, and another program that
// holds the table without sharing delete access or maps it.
TEST_F(SafeRun, AccessDeniedOnWindowsNamesTheCauseARealUserCanActOn) {
    const std::u16string readOnlyFile = u"原因：檔案設為唯讀，請先取消其唯讀屬性後再試。\r\n";
    const std::u16string inUse = u"原因：檔案正被其他程式使用（例如輸入法），請先關閉該程式後再試。\r\n";
    const std::u16string table = U16(T()), backup = U16(B());
    {
        SCOPED_TRACE("the table has the read-only attribute");
        WriteFile(T(), sample);
        SetFileAttributesW(T().c_str(), FILE_ATTRIBUTE_READONLY);
        // The code passed is the plain access-denied one; it is the attribute on the file that
        // must turn it into ReadOnlyFile.
        EXPECT_EQ(ClassifyFailure(ERROR_ACCESS_DENIED, {&table, &backup}), FileCause::ReadOnlyFile);
        PatchCommand();
        // Read before the attributes are cleared, then used to choose which outcome to check.
        const bool patched = !Ui().patchEnabled;
        // Windows refuses to delete a read-only file, so the attribute must go before the folder
        // is emptied for the next part. The backup is treated too, because after a finished run it
        // is the original file, attribute included; if there is no backup, the call just fails.
        SetFileAttributesW(T().c_str(), FILE_ATTRIBUTE_NORMAL);
        SetFileAttributesW(B().c_str(), FILE_ATTRIBUTE_NORMAL);
        // Where this system lets the rename replace a read-only file, the run
        // finishes; where it refuses, the line says why, never the administrator's.
        if (!patched) {
            EXPECT_TRUE(Ui().log.ends_with(u" Fail\r\n" + readOnlyFile)) << fs::path(Ui().log).string();
            EXPECT_EQ(Content(T()), sample);
        }
        EXPECT_EQ(Ui().log.find(u"系統管理員"), std::u16string::npos) << fs::path(Ui().log).string();
        for (const auto& name : Names()) {
            EXPECT_EQ(name.string().find("ombrix-new"), std::string::npos) << name;
        }
    }
    {
        SCOPED_TRACE("another program holds the table without sharing delete access");
        StartOver();
        WriteFile(T(), sample);
        // Sharing read and write but not delete lets the run load the table, yet stands in the way
        // of a rename over it or a deletion.
        HANDLE held = CreateFileW(T().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                  0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        EXPECT_EQ(ClassifyFailure(ERROR_ACCESS_DENIED, {&table}), FileCause::InUse);
        // The second run starts from whatever the first one left in the folder, with the table
        // still held; just the window's state is reset, so each log and button belong to one run.
        for (int run = 0; run < 2; ++run) {
            ResetUi();
            PatchCommand();
            if (Ui().patchEnabled) {
                EXPECT_TRUE(Ui().log.ends_with(u" Fail\r\n" + inUse)) << fs::path(Ui().log).string();
            }
        }
        CloseHandle(held);
        for (const auto& name : Names()) {
            EXPECT_EQ(name.string().find("ombrix-new"), std::string::npos) << "a second name left: " << name;
        }
        // The handle may or may not have stopped the rename, so both outcomes are accepted, but
        // nothing in between: the table is the original or the complete new one.
        EXPECT_TRUE(Content(T()) == sample || Content(T()) == ReadFile(Expected("import.tab")));
    }
    {
        SCOPED_TRACE("another program maps the table");
        StartOver();
        WriteFile(T(), sample);
        // Delete access is shared here, so this handle alone would not stand in the way and the
        // mapping is what the test is about.
        HANDLE file = CreateFileW(T().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
        ASSERT_NE(mapping, nullptr);
        const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
        ASSERT_NE(view, nullptr);
        // The view keeps the mapping alive after both handles are closed, so during the run the
        // file is mapped but no longer open through a handle of this test.
        CloseHandle(mapping);
        CloseHandle(file);
        PatchCommand();
        // The outcome is noted and the view released before the files are checked; a refusal must
        // name the use by another program and leave the original in place.
        const bool refused = Ui().patchEnabled;
        UnmapViewOfFile(view);
        if (refused) {
            EXPECT_TRUE(Ui().log.ends_with(u" Fail\r\n" + inUse)) << fs::path(Ui().log).string();
            EXPECT_EQ(Content(T()), sample);
        } else {
            EXPECT_EQ(Content(T()), ReadFile(Expected("import.tab")));
        }
        EXPECT_EQ(Ui().log.find(u"系統管理員"), std::u16string::npos) << fs::path(Ui().log).string();
        for (const auto& name : Names()) {
            EXPECT_EQ(name.string().find("ombrix-new"), std::string::npos) << "a second name left: " << name;
        }
    }
}
#endif

}  // namespace
}  // namespace ombrix::test
