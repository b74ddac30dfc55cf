// ombrix.exe driven from outside, as a user would: it is started in a scratch
// folder beside a copy of the sample table, its buttons are clicked, its
// questions answered and its log read through the window messages.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "test_support.h"
#include "win32/control_ids.h"
#include "win32/restart_arguments.h"

namespace ombrix::test {
namespace {

using namespace std::chrono_literals;

// Polls `done` about every 50 ms, so it must stand being called many times; several callers use it
// to store the window they look for. The steady clock keeps the limit right when the system time
// is changed. The call after the loop catches a condition that came true during the last sleep.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 30s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return done();
}

// Reads a window's text with two messages, each given 5 seconds so that a hung program cannot hang
// the test. When the length cannot be had the result is the marker "<hung>", which no expected
// text equals; when the second message fails, `got` stays 0 and the text is empty.
std::u16string Text(HWND window) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return u"<hung>";
    // One unit more than the length, because WM_GETTEXT counts the closing zero in the room it is
    // given but not in what it returns: a text of 5 units gets a buffer of 6 and comes back as 5.
    std::u16string text(length + 1, u'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                        &got);
    // Cuts to what was copied, which also drops the closing zero and the rest of the buffer when
    // the text became shorter between the two messages.
    text.resize(got);
    return text;
}

// What to look for and where the answer goes, passed through the one LPARAM that EnumWindows hands
// on. A null `title` matches any title. `visible` set asks for a visible window; cleared, it takes
// shown and hidden ones alike.
struct Found {
    DWORD process;
    const wchar_t* windowClass;
    const wchar_t* title;
    bool visible;
    HWND window = nullptr;
};

// Returns FALSE at the first match, which ends the enumeration, so with several matching windows
// the one enumerated first is taken. The process id is compared as well, since other programs on
// the desktop may have a window of the same class and title.
BOOL CALLBACK FindProc(HWND window, LPARAM param) {
    auto* f = reinterpret_cast<Found*>(param);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Longer names are cut to these sizes, so a class sought must be shorter than 64 units and a
    // title shorter than 128, or the comparison cannot match.
    wchar_t name[64] = {}, title[128] = {};
    GetClassNameW(window, name, 64);
    GetWindowTextW(window, title, 128);
    if (process == f->process && wcscmp(name, f->windowClass) == 0 && (!f->title || wcscmp(title, f->title) == 0) &&
        (!f->visible || IsWindowVisible(window))) {
        f->window = window;
        return FALSE;
    }
    return TRUE;
}

// Owns one running copy of the program, from the copying of its file to the closing of its
// handles. When the process does not start or its window does not appear within the wait, main()
// is null, so a test checks that before it uses anything else. The messages go in from outside,
// thus what a test reads may lag behind what it asked for, and the tests wait for a state instead
// of assuming it.
class Program {
public:
    // The program starts in `folder`, or in `current` when that is given.
    // `build` is the program to start (the test build has its hooks), with
    // `arguments` after its name on the command line.
    explicit Program(const fs::path& folder, const fs::path& current = {}, const char* build = OMBRIX_EXE,
                     const std::wstring& arguments = {}) {
        const fs::path exe = folder / "ombrix.exe";
        // The program is copied beside the table it is to find. Overwriting is needed because
        // several tests start it more than once in the same folder.
        fs::copy_file(fs::path(build), exe, fs::copy_options::overwrite_existing);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        // CreateProcessW may write into the command line, so it gets a string of its own to
        // change. The quotes keep a folder name with a space in one argument.
        std::wstring command = L"\"" + exe.wstring() + L"\"";
        if (!arguments.empty()) command += L" " + arguments;
        // The null environment pointer hands this process's variables down, which is how the
        // settings for the test build, such as OMBRIX_CLOSE_AT_PUMP, reach the program.
        started_ = CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                  (current.empty() ? folder : current).c_str(), &startup, &info_);
        if (started_) WaitUntil([&] { return (main_ = Find(L"OmbrixMain", L"Ombrix Ver 1.3")) != nullptr; });
    }
    // Ends a program that still runs, as after a failed assertion, so that no test leaves a
    // process behind. TerminateProcess returns before the process is gone; the wait after it gives
    // the system time to let go of the program's files before the folder is used again.
    ~Program() {
        if (started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
        if (started_) {
            WaitForSingleObject(info_.hProcess, 5000);
            CloseHandle(info_.hProcess);
            CloseHandle(info_.hThread);
        }
    }

    // Goes through the top-level windows anew at each call, so a null result means only that no
    // such window exists at this moment. Callers that expect one to appear wrap this in WaitUntil.
    HWND Find(const wchar_t* windowClass, const wchar_t* title, bool visible = true) const {
        Found f{info_.dwProcessId, windowClass, title, visible};
        EnumWindows(FindProc, reinterpret_cast<LPARAM>(&f));
        return f.window;
    }
    HWND main() const { return main_; }
    HANDLE process() const { return info_.hProcess; }
    // The control that has the keyboard focus in the program.
    HWND Focus() const {
        // GetFocus would tell the focus of the test's own thread. The program's first thread,
        // which CreateProcessW reported, is asked instead.
        GUITHREADINFO thread{};
        thread.cbSize = sizeof thread;
        return GetGUIThreadInfo(info_.dwThreadId, &thread) ? thread.hwndFocus : nullptr;
    }
    HWND Item(int id) const { return GetDlgItem(main_, id); }
    std::u16string Log() const { return Text(Item(ids::txt_Msg)); }
    // Posts the notice a button sends its parent when clicked. Posting returns at once, whereas
    // sending would block the test for as long as the program's handler works or shows a question.
    // No mouse is involved, so neither the place of the button nor its enabled state plays a part.
    void Click(int id) const {
        PostMessageW(main_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
    }
    // "#32770" is the window class the system gives its dialogs, message boxes among them; the
    // title tells the program's questions from others.
    HWND Question() const { return Find(L"#32770", L"注意"); }
    // Waits for a "注意" box and answers it.
    bool Answer(int button) const {
        // Waits until the box it answered is destroyed. Without that a second Answer straight
        // after the first could find the same box again and answer it twice. False means that no
        // box came or that it did not close.
        HWND box = nullptr;
        if (!WaitUntil([&] { return (box = Question()) != nullptr; })) return false;
        PostMessageW(box, WM_COMMAND, button, 0);
        return WaitUntil([&] { return !IsWindow(box); });
    }
    // Writes `code` only when the process ended within 10 seconds. The callers start with 99, so a
    // code that was not set does not pass for a successful 0.
    bool Exited(DWORD* code) const {
        if (WaitForSingleObject(info_.hProcess, 10000) != WAIT_OBJECT_0) return false;
        GetExitCodeProcess(info_.hProcess, code);
        return true;
    }

private:
    // Zeroed, so that after a failed start the handles are null and the destructor, which looks at
    // `started_`, leaves them alone.
    PROCESS_INFORMATION info_{};
    BOOL started_ = FALSE;
    HWND main_ = nullptr;
};

// The text that ends the log of a run that went through. The tests take its appearance at the end
// of the log as the sign that the files are written and can be compared.
const std::u16string kFinalNote =
    u"由於 Patch 的部份僅以官方版為主，所以請自行保留原本參考檔的備份 liu-uni.tab.bak，以便用於新版Felquin之更新。";

// Gives each test a scratch folder of its own with a fresh copy of the sample table; GoogleTest
// makes a new fixture object for every test. Tests that loop inside one folder have to put the
// files back themselves.
class Gui : public ::testing::Test {
protected:
    void SetUp() override { WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable())); }
    ScratchDir dir{u"ombrix-gui"};
};

// Goes from the idle window through a run to the exit code, once with the homophone table kept and
// once with it removed, and compares the files written with the expected ones byte by byte.
TEST_F(Gui, AFullRunWritesTheExpectedTableAndReportsTheCounts) {
    for (const bool rmtab : {false, true}) {
        // The first pass leaves a backup and a patched table. With the backup still there the
        // second pass would be asked about it and would not run straight through.
        fs::remove(dir / "liu-uni.tab.bak");
        WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
        Program program(dir.path());
        ASSERT_NE(program.main(), nullptr);
        EXPECT_EQ(program.Log(),
                  u"＊注意＊\r\n由於 Patch 的部份僅以官方版為主，如果你已更新過之前版本的Ombrix，請先將備份檔 "
                  u"liu-uni.tab.bak 還原，再行更新。");
        EXPECT_EQ(Text(program.Item(ids::chk_Import)), u"匯入罕用字");
        EXPECT_EQ(Text(program.Item(ids::chk_rmtab)), u"移除同音字表");
        EXPECT_EQ(SendMessageW(program.Item(ids::chk_Import), BM_GETCHECK, 0, 0), BST_CHECKED);
        // A tooltip window stays hidden until the mouse rests on a control, so hidden windows are
        // accepted here.
        HWND tips = program.Find(L"tooltips_class32", nullptr, false);
        ASSERT_NE(tips, nullptr);
        EXPECT_EQ(SendMessageW(tips, TTM_GETTOOLCOUNT, 0, 0), 2);  // one for each check box
        if (rmtab) SendMessageW(program.Item(ids::chk_rmtab), BM_SETCHECK, BST_CHECKED, 0);

        program.Click(ids::cmd_Patch);
        // The wait also ends on a question. This run should ask none, and an unexpected one then
        // fails the next check at once instead of after the full 30 seconds.
        ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote) || program.Question(); }))
            << "log: " << fs::path(program.Log()).string();
        EXPECT_EQ(program.Question(), nullptr);
        const std::u16string log = program.Log();
        // The final count is not the sum of the other two: 25069 + 3011 = 28080, which is 73 more
        // than 28007. A change in how imported entries meet those already in the table shows here
        // first.
        EXPECT_NE(log.find(u"原始碼數: 25069\r\n匯入碼數: 3011\r\n最終碼數: 28007\r\n備份檔：" +
                           (dir / "liu-uni.tab.bak").u16string() + u"\r\n"),
                  std::u16string::npos)
            << fs::path(log).string();
        // The log scrolls: it has a scroll bar, and its last line is in view.
        HWND msg = program.Item(ids::txt_Msg);
        EXPECT_TRUE(GetWindowLongW(msg, GWL_STYLE) & WS_VSCROLL);
        // The index of the topmost line in view; above 0 it means that the text has been scrolled
        // down from its start.
        const auto first = SendMessageW(msg, EM_GETFIRSTVISIBLELINE, 0, 0);
        const auto lines = SendMessageW(msg, EM_GETLINECOUNT, 0, 0);
        EXPECT_GT(first, 0) << "the end of a run's log is in view";
        RECT area{};
        SendMessageW(msg, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&area));
        const LRESULT lastShown = SendMessageW(msg, EM_CHARFROMPOS, 0, MAKELPARAM(area.left + 1, area.bottom - 2));
        EXPECT_GE(HIWORD(lastShown), lines - 2) << "the last lines are shown";
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected(rmtab ? "import-rmtab.tab" : "import.tab")));
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), ReadFile(SampleTable()));
        // After a finished run Patch stays disabled, unlike after an aborted one, where it can be
        // pressed again.
        EXPECT_FALSE(IsWindowEnabled(program.Item(ids::cmd_Patch)));

        program.Click(ids::cmd_Exit);
        DWORD code = 99;
        ASSERT_TRUE(program.Exited(&code));
        EXPECT_EQ(code, 0u);
    }
}

// Turns runs into command-line arguments and back, without starting a program. The paths hold what
// quoting can spoil: a space, a quotation mark, doubled backslashes, a network share and Chinese
// characters. The second one also spells the table's name in capitals, so the name has to be
// compared without regard to case.
TEST(RestartArguments, ComeBackFromTheCommandLineAsTheRunTheyName) {
    const std::u16string name = u"liu-uni.tab";
    for (const AdministratorRun& run : {AdministratorRun{u"C:\\Program Files\\Kestrune\\liu-uni.tab", true, false},
                                        AdministratorRun{u"\\\\server\\share\\a \"b\\\\LIU-UNI.TAB", false, true},
                                        AdministratorRun{u"Z:\\tmp\\資料夾 \\\\liu-uni.tab", false, false}}) {
        SCOPED_TRACE(fs::path(run.target).string());
        // The parser takes a whole command line, in which the program's name comes first, so one
        // is put before the arguments.
        const std::wstring line = L"ombrix.exe " + win32::AdministratorRunArguments(run);
        const auto back = win32::AdministratorRunOf(line.c_str(), name);
        ASSERT_TRUE(back.has_value()) << fs::path(line).string();
        EXPECT_EQ(back->target, run.target);
        EXPECT_EQ(back->import, run.import);
        EXPECT_EQ(back->rmtab, run.rmtab);
        EXPECT_FALSE(back->undo);
    }
    // An undo comes back as one, on its table.
    const AdministratorRun undo{u"C:\\Program Files\\Kestrune\\liu-uni.tab", true, false, true};
    const std::wstring undoLine = L"ombrix.exe " + win32::AdministratorRunArguments(undo);
    const auto back = win32::AdministratorRunOf(undoLine.c_str(), name);
    ASSERT_TRUE(back.has_value()) << fs::path(undoLine).string();
    // Of an undo only the mark and the table are compared; the import and homophone options are
    // left out of the check.
    EXPECT_TRUE(back->undo);
    EXPECT_EQ(back->target, undo.target);
    // Only a run of the program's own making is taken.
    for (const wchar_t* line : {L"ombrix.exe", L"ombrix.exe --run C:\\k\\liu-uni.tab --import=1",
                                L"ombrix.exe --run k\\liu-uni.tab --import=1 --rmtab=0",
                                L"ombrix.exe --run C:\\k\\other.dll --import=1 --rmtab=0",
                                L"ombrix.exe --run C:\\k\\liu-uni.tab --import=yes --rmtab=0",
                                L"ombrix.exe --run C:\\k\\liu-uni.tab --import=1 --rmtab=0 more",
                                L"ombrix.exe --undo k\\liu-uni.tab", L"ombrix.exe --undo C:\\k\\liu-uni.tab more"}) {
        // The lines are, in order: no arguments, an option left out, a relative path, another
        // file's name, a value that is not 0 or 1, a word too many, and then the relative path and
        // the extra word again for an undo. Each differs from an accepted line in one point, so a
        // rule that is dropped from the parser fails on its own line.
        EXPECT_FALSE(win32::AdministratorRunOf(line, name).has_value()) << fs::path(line).string();
    }
}

// Starts the program with the arguments of a run and clicks nothing: the run has to begin by
// itself, on the table named and not on one beside the program.
TEST_F(Gui, ACopyStartedAgainAsAdministratorRunsAtOnceOnItsTableWithItsOptions) {
    // The program in another folder, the table in one whose name has a space.
    ScratchDir programDir{u"ombrix-gui-program"};
    const fs::path folder = dir / "Kestrune 1";
    fs::create_directory(folder);
    WriteFile(folder / "liu-uni.tab", ReadFile(SampleTable()));
    // Import off and removal on are the reverse of how the window starts otherwise, so the check
    // boxes and the expected table below can only come out right when the options were taken from
    // the command line.
    const std::wstring arguments =
        win32::AdministratorRunArguments({(folder / "liu-uni.tab").u16string(), false, true});
    Program program(programDir.path(), {}, OMBRIX_EXE, arguments);
    ASSERT_NE(program.main(), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote) || program.Question(); }))
        << fs::path(program.Log()).string();
    EXPECT_EQ(program.Question(), nullptr);
    EXPECT_EQ(SendMessageW(program.Item(ids::chk_Import), BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageW(program.Item(ids::chk_rmtab), BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(ReadFile(folder / "liu-uni.tab"), ReadFile(Expected("noimport-rmtab.tab")));
    EXPECT_EQ(ReadFile(folder / "liu-uni.tab.bak"), ReadFile(SampleTable()));
    // The program's own folder had no table, and the run must not have put one there.
    EXPECT_FALSE(fs::exists(programDir / "liu-uni.tab"));

    // A command line that names no such run starts the window idle.
    ScratchDir idleDir{u"ombrix-gui-idle"};
    // A path that is complete but names a file other than the table, so the arguments are refused
    // and the program opens as if it had none.
    Program idle(idleDir.path(), {}, OMBRIX_EXE,
                 L"--run \"" + (folder / "other.tab").wstring() + L"\" --import=1 --rmtab=0");
    ASSERT_NE(idle.main(), nullptr);
    // A run that does not start gives nothing to wait for, so the test allows a fixed time in
    // which a wrong start would show as a disabled Patch button or a loading line in the log.
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(IsWindowEnabled(idle.Item(ids::cmd_Patch)));
    EXPECT_EQ(idle.Log().find(u"載入"), std::u16string::npos) << fs::path(idle.Log()).string();
}

// A backup beside the table leads to two questions, and No to both must end the run with neither
// file changed.
TEST_F(Gui, ASecondRunAsksAboutTheBackupAndNoLeavesBothFiles) {
    // A valid table that differs from the sample. With equal contents a wrongly made restore or
    // overwrite could not be seen in the comparison.
    const Bytes backup = ReadFile(Expected("noimport.tab"));
    WriteFile(dir / "liu-uni.tab.bak", backup);
    Program program(dir.path());
    ASSERT_NE(program.main(), nullptr);
    program.Click(ids::cmd_Patch);
    ASSERT_TRUE(program.Answer(IDNO));  // the restore question: keep the table as it is
    ASSERT_TRUE(program.Answer(IDNO));  // the overwrite question: keep the backup
    ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(u"中斷"); }));
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(SampleTable()));
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), backup);
    // Waited for rather than read once, since the button may be enabled a moment after the last
    // log line appears.
    EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.Item(ids::cmd_Patch)) != FALSE; }));
    // The close box ends the program.
    PostMessageW(program.main(), WM_CLOSE, 0, 0);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

// Closed at each stage boundary of a run (the test build posts the close
// there, as a click on the close box would arrive), the program ends once the
// run has stopped, and the folder is as it was: the table as loaded, no
// backup made for it, no lock or temporary file. Closed after the last one,
// the run finishes.
TEST_F(Gui, ClosedAtEachStageBoundaryTheRunStopsAndTheFolderIsAsItWas) {
    const Bytes sample = ReadFile(SampleTable());
    int at = 1;
    // Each pass asks for the close one boundary later than the last. Once `at` is past the last
    // boundary no close is posted, the run finishes and the loop ends. The limit of 20 keeps a run
    // that is closed every time from looping without end.
    for (bool finished = false; !finished && at <= 20; ++at) {
        fs::remove(dir / "liu-uni.tab.bak");
        WriteFile(dir / "liu-uni.tab", sample);
        // Set only around the start: the program gets its copy of the variables when it is
        // created, and clearing the value afterwards keeps it from programs started later by this
        // process.
        SetEnvironmentVariableW(L"OMBRIX_CLOSE_AT_PUMP", std::to_wstring(at).c_str());
        Program program(dir.path(), {}, OMBRIX_TEST_EXE);
        SetEnvironmentVariableW(L"OMBRIX_CLOSE_AT_PUMP", nullptr);
        ASSERT_NE(program.main(), nullptr);
        program.Click(ids::cmd_Patch);
        ASSERT_TRUE(WaitUntil([&] {
            return WaitForSingleObject(program.process(), 0) == WAIT_OBJECT_0 || program.Log().ends_with(kFinalNote);
        })) << "boundary "
            << at;
        // The wait above ended for one of two reasons. A process that still runs means that it was
        // the final note in the log, and so that the run went through.
        finished = WaitForSingleObject(program.process(), 0) == WAIT_TIMEOUT;
        if (finished) {
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
            program.Click(ids::cmd_Exit);
        } else {
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample) << "boundary " << at;
            EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni.tab", "ombrix.exe"})) << "boundary " << at;
        }
        DWORD code = 99;
        ASSERT_TRUE(program.Exited(&code)) << "boundary " << at;
        EXPECT_EQ(code, 0u);
    }
    // Load, import table, decode, import, encode, marks, backup, write.
    EXPECT_EQ(at - 1, 9) << "the run has eight stage boundaries";
}

// Closed (or Exit pressed) at any moment soon after Patch, the program never
// leaves the folder without the table: it is the one as loaded or the new one,
// and a backup is the table as loaded.
TEST_F(Gui, ClosedSoonAfterPatchTheTableIsAlwaysWhole) {
    const Bytes sample = ReadFile(SampleTable()), patched = ReadFile(Expected("import.tab"));
    for (int k = 0; k < 24; ++k) {
        fs::remove(dir / "liu-uni.tab.bak");
        WriteFile(dir / "liu-uni.tab", sample);
        Program program(dir.path());
        ASSERT_NE(program.main(), nullptr);
        program.Click(ids::cmd_Patch);
        // Gives waits of 0, 2, 4 up to 22 ms, each of them twice in the 24 runs. Since 12 is even,
        // a wait goes with the same way of closing both times: runs 3 and 15 both wait 6 ms and
        // press Exit.
        std::this_thread::sleep_for(std::chrono::milliseconds(k % 12 * 2));
        if (k % 2) {
            program.Click(ids::cmd_Exit);
        } else {
            PostMessageW(program.main(), WM_CLOSE, 0, 0);
        }
        DWORD code = 99;
        ASSERT_TRUE(program.Exited(&code)) << "run " << k;
        const Bytes table = ReadFile(dir / "liu-uni.tab");
        // Which of the two tables is found depends on how far the run came, so both pass; a
        // mixture or a shortened file does not.
        EXPECT_TRUE(table == sample || table == patched) << "run " << k;
        if (fs::exists(dir / "liu-uni.tab.bak")) {
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << "run " << k;
        }
        EXPECT_FALSE(fs::exists(dir / "liu-uni.tab.lock")) << "run " << k;
    }
}

// Runs ombrix-cli.exe with `arguments`, no answers on its input; its exit
// code and what it wrote on standard output.
DWORD RunCli(const std::wstring& arguments, std::string& output) {
    // Makes the pipe and the NUL handle inheritable, without which the console program could not
    // use them as its standard streams.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 99;
    // The reading end stays with the test; the program needs only the end it writes to.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // Reading from NUL ends at once, so a question of the program finds the end of its input
    // instead of waiting for a key.
    HANDLE none =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none;
    startup.hStdOutput = writeEnd;
    // Standard error goes into the same pipe, so `output` holds error messages too, in the order
    // in which they were written.
    startup.hStdError = writeEnd;
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + fs::path(OMBRIX_CLI_EXE).wstring() + L"\" " + arguments;
    // With no program name given apart, the system takes it from the quoted start of the command
    // line. Handles are inherited here, as the redirected streams need.
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                        nullptr, &startup, &info);
    // Must come before the reading. As long as this process holds a writing end open, the pipe
    // does not end when the program does, and the read loop below would wait for ever.
    CloseHandle(writeEnd);
    CloseHandle(none);
    // Stays 99 when the program could not be started, a value that none of the callers expects.
    DWORD code = 99;
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (::ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
        // The wait comes after the pipe is drained. In the other order a program that writes more
        // than the pipe holds would block on its output while the test waits for it to end.
        WaitForSingleObject(info.hProcess, 30000);
        GetExitCodeProcess(info.hProcess, &code);
        CloseHandle(info.hProcess);
        CloseHandle(info.hThread);
    }
    CloseHandle(readEnd);
    return code;
}

// While one run holds the table, a second run given another spelling of the
// same file (a trailing dot or space, other case, the short name) meets the
// same lock: it ends at once, and no second backup name appears.
TEST_F(Gui, EverySpellingOfTheTableMeetsTheLockOfTheRunHoldingIt) {
    const Bytes sample = ReadFile(SampleTable()), backup = ReadFile(Expected("noimport.tab"));
    // The backup is there to bring up the restore question, which stops the holder in the middle
    // of its run for as long as the test leaves it unanswered.
    WriteFile(dir / "liu-uni.tab.bak", backup);
    Program holder(dir.path());
    ASSERT_NE(holder.main(), nullptr);
    holder.Click(ids::cmd_Patch);
    ASSERT_TRUE(WaitUntil([&] { return holder.Question() != nullptr; }));  // the restore question: the lock is held

    const std::wstring table = (dir.path() / "liu-uni.tab").wstring();
    // Windows drops dots and spaces at the end of a file name and does not tell capitals from
    // small letters, so all of these open the one table while they differ as strings. A lock named
    // after the string as given would miss them.
    std::vector<std::wstring> spellings = {table + L".", table + L" ", table + L". .",
                                           (dir.path() / "LIU-UNI.TAB").wstring()};
    wchar_t shortName[MAX_PATH] = {};
    // The function returns 0 on failure and the size needed when the buffer is too small, so both
    // have to be excluded. Where the volume keeps no short names the result equals the long one
    // and would add nothing new.
    const DWORD n = GetShortPathNameW(table.c_str(), shortName, MAX_PATH);
    if (n > 0 && n < MAX_PATH && _wcsicmp(shortName, table.c_str()) != 0) spellings.emplace_back(shortName);
    for (const std::wstring& spelling : spellings) {
        std::string output;
        EXPECT_EQ(RunCli(L"\"" + spelling + L"\"", output), 1u) << fs::path(spelling).string();
        EXPECT_NE(output.find(fs::path(u"另一個 Ombrix 正在處理此參考檔").string()), std::string::npos)
            << fs::path(spelling).string() << ": " << output;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), backup);
        // The lock file is the holder's. A backup or lock made under one of the other spellings
        // would add a name to this list.
        EXPECT_EQ(Names(dir.path()),
                  (std::vector<std::string>{"liu-uni.tab", "liu-uni.tab.bak", "liu-uni.tab.lock", "ombrix.exe"}))
            << fs::path(spelling).string();
    }
    // Ends the question that held the run. Should the holder go on to ask about overwriting the
    // backup, the destructor of Program stops it there.
    ASSERT_TRUE(holder.Answer(IDNO));
}

// The help asked for in the Windows manner succeeds with 0, while the same switch with a further
// word is refused with 2.
TEST(Console, SlashQuestionMarkPrintsTheHelp) {
    std::string output;
    EXPECT_EQ(RunCli(L"/?", output), 0u);
    EXPECT_NE(output.find("--remove-homophones"), std::string::npos) << output;
    // RunCli appends to the string, so without this the text shown on a failure below would begin
    // with the first help.
    output.clear();
    EXPECT_EQ(RunCli(L"/? extra", output), 2u) << output;
}

// The characters on the screen of the console this process is attached to.
std::u16string ConsoleScreen() {
    HANDLE out = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return u"";
    CONSOLE_SCREEN_BUFFER_INFO info{};
    std::u16string text;
    if (GetConsoleScreenBufferInfo(out, &info)) {
        const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwCursorPosition.Y + 1);
        std::wstring screen(cells, L' ');
        DWORD got = 0;
        ReadConsoleOutputCharacterW(out, screen.data(), cells, COORD{0, 0}, &got);
        screen.resize(got);
        text.assign(screen.begin(), screen.end());
    }
    CloseHandle(out);
    return text;
}

// Enter typed into the console this process is attached to.
void TypeEnter() {
    HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
    INPUT_RECORD keys[2] = {};
    for (int k = 0; k < 2; ++k) {
        keys[k].EventType = KEY_EVENT;
        keys[k].Event.KeyEvent.bKeyDown = k == 0;
        keys[k].Event.KeyEvent.wRepeatCount = 1;
        keys[k].Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
        keys[k].Event.KeyEvent.uChar.UnicodeChar = L'\r';
    }
    DWORD written = 0;
    WriteConsoleInputW(in, keys, 2, &written);
    CloseHandle(in);
}

// ombrix-cli.exe started with no argument in a console of its own, as a
// double-click in Explorer starts it, in a folder with no table: no question
// about a table that is not there; the run says it is missing and offers the
// system folder, and the console waits for Enter.
TEST_F(Gui, TheConsoleProgramDoubleClickedBesideNoTableAsksNothingAboutIt) {
    fs::remove(dir / "liu-uni.tab");
    const fs::path exe = dir / "ombrix-cli.exe";
    fs::copy_file(fs::path(OMBRIX_CLI_EXE), exe, fs::copy_options::overwrite_existing);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    std::wstring command = L"\"" + exe.wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                               dir.path().c_str(), &startup, &info));
    // Attached only once the program has looked at its console's processes.
    std::this_thread::sleep_for(2s);
    FreeConsole();
    ASSERT_TRUE(AttachConsole(info.dwProcessId));
    const std::u16string offer = u"是否更改目標路徑為系統目錄";
    std::u16string screen;
    EXPECT_TRUE(WaitUntil([&] { return (screen = ConsoleScreen()).find(offer) != std::u16string::npos; }, 10s))
        << fs::path(screen).string();
    EXPECT_EQ(screen.find(u"是否修補"), std::u16string::npos) << fs::path(screen).string();
    EXPECT_LT(screen.find(u"目前所在路徑下找不到 liu-uni.tab 檔案"), screen.find(offer)) << fs::path(screen).string();
    TypeEnter();  // No to the system folder
    EXPECT_TRUE(
        WaitUntil([&] { return (screen = ConsoleScreen()).find(u"請按 Enter 鍵結束") != std::u16string::npos; }, 10s))
        << fs::path(screen).string();
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "it waits for Enter";
    TypeEnter();
    EXPECT_EQ(WaitForSingleObject(info.hProcess, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
    FreeConsole();
    if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    EXPECT_FALSE(fs::exists(dir / "liu-uni.tab"));
}

// Opens the About window twice from the same program, to close it once with Esc and once with
// Enter. The second opening also shows that the first close left the program able to open it
// again.
TEST_F(Gui, TheAboutWindowShowsItsTextsAndClosesWithEscAndEnter) {
    Program program(dir.path());
    ASSERT_NE(program.main(), nullptr);
    for (const WPARAM key : {VK_ESCAPE, VK_RETURN}) {
        program.Click(ids::cmd_About);
        HWND about = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (about = program.Find(L"OmbrixAbout", L"關於 Ombrix")) != nullptr; }));
        // The window is modal: while it is open the main window takes no input.
        EXPECT_FALSE(IsWindowEnabled(program.main()));
        const auto text = [&](int id) { return Text(GetDlgItem(about, id)); };
        EXPECT_EQ(text(ids::lbl_Title), u"Ombrix Ver 1.3");
        EXPECT_EQ(text(ids::lbl_Update), u"更新： 2005/06/21");
        // Only the beginning is compared, because the name after it is a setting of the build; the
        // address below is likewise only checked to be there.
        EXPECT_TRUE(text(ids::lbl_Author).starts_with(u"作者： "));
        EXPECT_EQ(text(ids::lbl_Url), u"網址： ");
        EXPECT_EQ(text(ids::lbl_Mail), u"連絡： ");
        EXPECT_FALSE(text(ids::lbl_UrlContext).empty());
        EXPECT_EQ(text(ids::lbl_MailContext).find(u"mailto:"), std::u16string::npos);
        const std::u16string thanks = text(ids::lbl_THX);
        EXPECT_TRUE(thanks.starts_with(u"編碼成員\r\n──────\r\n")) << fs::path(thanks).string();
        EXPECT_FALSE(thanks.ends_with(u"\r\n"));
        // Six line feeds and, by the check before, no line end at the close make seven lines: the
        // heading, its rule and five more.
        EXPECT_EQ(std::count(thanks.begin(), thanks.end(), u'\n'), 6);
        EXPECT_EQ(text(ids::lbl_Ptt), u"(PTT ID)");
        EXPECT_EQ(text(ids::AboutLabel1), u"注意：Patch後的參考檔僅保證能在「Kestrune」中正常使用。");
        EXPECT_EQ(text(IDOK), u"離開");

        // The key goes to the OK button through the program's message queue, so it passes the
        // program's own loop as a typed key would, without the window having to be in the
        // foreground.
        PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, key, 0);
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); })) << "key " << key;
        EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.main()) != FALSE; }));
    }
    program.Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

TEST_F(Gui, TheAboutWindowStaysWithinTheWorkAreaWhateverItsSettings) {
    // A build whose author, addresses and first contributor are hundreds of
    // characters long, its main window at the bottom right of the screen.
    Program program(dir.path(), {}, OMBRIX_LONG_ABOUT_EXE);
    ASSERT_NE(program.main(), nullptr);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(program.main(), MONITOR_DEFAULTTONEAREST), &monitor));
    const RECT work = monitor.rcWork;
    RECT main{};
    GetWindowRect(program.main(), &main);
    // Pushes the main window 10 pixels past the right and lower edges of the work area. With a
    // work area ending at 1920 and a window 400 wide, its left edge is at 1530 and its right at
    // 1930. An About window placed by the main window alone would then stick out, so it has to be
    // moved back in.
    SetWindowPos(program.main(), nullptr, work.right - (main.right - main.left) + 10,
                 work.bottom - (main.bottom - main.top) + 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    program.Click(ids::cmd_About);
    HWND about = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (about = program.Find(L"OmbrixAbout", L"關於 Ombrix")) != nullptr; }));
    RECT r{};
    GetWindowRect(about, &r);
    EXPECT_GE(r.left, work.left);
    EXPECT_GE(r.top, work.top);
    EXPECT_LE(r.right, work.right);
    EXPECT_LE(r.bottom, work.bottom);
    // The long texts are cut inside the window, not beyond it.
    RECT client{};
    GetClientRect(about, &client);
    for (const int id : {ids::lbl_Author, ids::lbl_UrlContext, ids::lbl_MailContext, ids::lbl_THX, ids::AboutFrame1}) {
        RECT label{};
        GetWindowRect(GetDlgItem(about, id), &label);
        // GetWindowRect gives screen coordinates. Treating the rectangle as two points converts
        // both of its corners to the About window's client area, in which the right edge can be
        // compared.
        MapWindowPoints(nullptr, about, reinterpret_cast<POINT*>(&label), 2);
        EXPECT_LE(label.right, client.right) << "control " << id;
    }
    PostMessageW(GetDlgItem(about, IDOK), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }));
    program.Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

// Keys as the keyboard gives them, to whatever window has the focus.
void Press(WORD key, bool shift = false) {
    // Collects the strokes and sends them in one call, so that no other input can come between
    // them: Shift down, key down, key up, Shift up, or just the middle two without Shift.
    std::vector<INPUT> inputs;
    const auto add = [&](WORD k, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        inputs.push_back(in);
    };
    if (shift) add(VK_SHIFT, false);
    add(key, false);
    add(key, true);
    if (shift) add(VK_SHIFT, true);
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // SendInput returns once the keys are queued. The pause lets the program handle them before
    // the next key or check.
    std::this_thread::sleep_for(150ms);
}

class GuiKeyboard : public Gui {
protected:
    // Starts the program and gives it the keyboard.
    bool Start(std::unique_ptr<Program>& program, const char* build = OMBRIX_EXE) {
        program = std::make_unique<Program>(dir.path(), fs::path(), build);
        if (!program->main()) return false;
        SetForegroundWindow(program->main());
        return WaitUntil([&] { return program->Focus() == program->Item(ids::cmd_Patch); });
    }
};

TEST_F(GuiKeyboard, TabAndShiftTabCycleThroughEveryControlAndLeaveTheLog) {
    std::unique_ptr<Program> program;
    ASSERT_TRUE(Start(program));
    // The order after Patch, which has the focus at the start, so Patch itself comes last. The log
    // stands in the middle of the round: an edit control of several lines could keep the Tab for
    // itself, and then the step from it to Patch would fail.
    const int order[] = {ids::chk_Import, ids::chk_rmtab, ids::cmd_About, ids::cmd_Exit, ids::txt_Msg, ids::cmd_Patch};
    for (const int id : order) {
        Press(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(id); }, 3s)) << "Tab to " << id;
    }
    // After the forward round the focus is on Patch, the last element, so the way back starts one
    // before it, at the log, and ends at the import box.
    for (auto it = std::rbegin(order) + 1; it != std::rend(order); ++it) {
        Press(VK_TAB, true);
        EXPECT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(*it); }, 3s)) << "Shift+Tab to " << *it;
    }
    // From the import box, the first of the order, Shift+Tab has to wrap round to Patch.
    Press(VK_TAB, true);
    EXPECT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(ids::cmd_Patch); }, 3s));
}

// Runs the patch twice by the keyboard alone. In the second pass the focus is on a check box,
// where Enter has to act as the default button and leave the box as it is.
TEST_F(GuiKeyboard, EnterPressesTheFocusedButtonOrPatchFromACheckBox) {
    for (const bool fromCheckBox : {false, true}) {
        fs::remove(dir / "liu-uni.tab.bak");
        WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
        std::unique_ptr<Program> program;
        ASSERT_TRUE(Start(program));
        if (fromCheckBox) {
            Press(VK_TAB);
            ASSERT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(ids::chk_Import); }, 3s));
        }
        Press(VK_RETURN);
        ASSERT_TRUE(WaitUntil([&] { return program->Log().ends_with(kFinalNote); }))
            << fromCheckBox << ": " << fs::path(program->Log()).string();
        EXPECT_EQ(SendMessageW(program->Item(ids::chk_Import), BM_GETCHECK, 0, 0), BST_CHECKED)
            << "Enter does not toggle the box";
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
        // The run leaves the focus on Exit, and Enter there ends the program.
        ASSERT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(ids::cmd_Exit); }, 3s));
        Press(VK_RETURN);
        DWORD code = 99;
        EXPECT_TRUE(program->Exited(&code));
    }
}

// Keys held down in order and let go in the reverse order, as Alt+Space.
void Chord(std::initializer_list<WORD> keys) {
    // Builds all strokes before sending them in one call. For Alt+Space they are Alt down, Space
    // down, Space up, Alt up; Alt has to be held while Space is pressed or the window menu does
    // not open.
    std::vector<INPUT> inputs;
    for (const WORD k : keys) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = k;
        inputs.push_back(in);
    }
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = *it;
        in.ki.dwFlags = KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    // Longer than the pause in Press, because the chord opens a menu that has to be up before the
    // next key.
    std::this_thread::sleep_for(300ms);
}

class GuiUndo : public GuiKeyboard {
protected:
    // Alt+Space opens the window menu and U chooses the undo, as a user
    // types it; true when the undo's question came. A greyed item does
    // nothing on its letter: Esc closes the menu.
    bool ChooseUndo(Program& program) {
        if (!OpenWindowMenu(program)) return false;
        Press('U');
        if (WaitUntil([&] { return program.Question() != nullptr; }, 2s)) return true;
        CloseMenu();
        return false;
    }
    // Alt+Space: the window menu open, its last item's ink and the undo's
    // state as the menu itself has it (lastItemInk, undoState).
    bool OpenWindowMenu(Program& program) {
        // At one place on the screen, whatever place the windows of earlier
        // tests left for it: the menu opens whole below its top left corner.
        SetWindowPos(program.main(), nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetForegroundWindow(program.main());
        Chord({VK_MENU, VK_SPACE});
        if (!WaitUntil([&] { return FindWindowW(L"#32768", nullptr) != nullptr; }, 2s)) return false;
        std::this_thread::sleep_for(300ms);
        HWND popup = FindWindowW(L"#32768", nullptr);
        lastItemInk = InkOfLastItem(popup);
        lookupInk = InkOfLastItem(popup, 1);
        // The test build says what GetMenuState gives in its own process.
        const auto stateOf = [&program](unsigned message) {
            DWORD_PTR state = static_cast<UINT>(-1);
            if (!SendMessageTimeoutW(program.main(), message, 0, 0, SMTO_ABORTIFHUNG, 5000, &state)) {
                state = static_cast<UINT>(-1);
            }
            return static_cast<UINT>(state);
        };
        undoState = stateOf(ids::kUndoStateMessage);
        lookupState = stateOf(ids::kLookupStateMessage);
        return true;
    }
    static void CloseMenu() {
        if (FindWindowW(L"#32768", nullptr)) Press(VK_ESCAPE);
        if (FindWindowW(L"#32768", nullptr)) Press(VK_ESCAPE);
    }
    // Pixels of dark text in the bottom row of an open menu, where the undo
    // stands (`rowsUp` rows above it: 1 for the lookup): a greyed item is
    // drawn in grey and has none.
    static int InkOfLastItem(HWND popup, int rowsUp = 0) {
        RECT r{};
        if (!popup || !GetWindowRect(popup, &r)) return -1;
        HDC screen = GetDC(nullptr);
        const int rowHeight = GetSystemMetrics(SM_CYMENUSIZE);
        const int bottom = r.bottom - rowsUp * rowHeight;
        int ink = 0;
        for (int y = bottom - rowHeight; y < bottom - 2; ++y) {
            for (int x = r.left + 2; x < r.right - 2; ++x) {
                const COLORREF c = GetPixel(screen, x, y);
                if (GetRValue(c) < 64 && GetGValue(c) < 64 && GetBValue(c) < 64) ++ink;
            }
        }
        ReleaseDC(nullptr, screen);
        return ink;
    }
    int lastItemInk = -1;                      // of the menu opened last
    int lookupInk = -1;                        // of the lookup's row, above the undo's
    UINT undoState = static_cast<UINT>(-1);    // the undo's state in it (GetMenuState)
    UINT lookupState = static_cast<UINT>(-1);  // the lookup's
    std::u16string QuestionText(const Program& program) {
        HWND box = program.Question();
        HWND text = box ? GetDlgItem(box, 0xFFFF) : nullptr;
        return text ? Text(text) : u"";
    }
    const fs::path table = dir / "liu-uni.tab", backup = dir / "liu-uni.tab.bak";
};

TEST_F(GuiUndo, TheWindowMenuPutsTheBackupBackAfterOneQuestion) {
    const Bytes sample = ReadFile(SampleTable()), patched = ReadFile(Expected("import.tab"));
    for (const bool tableThere : {true, false}) {
        WriteFile(backup, sample);
        if (tableThere) {
            WriteFile(table, patched);
        } else {
            fs::remove(table);
        }
        std::unique_ptr<Program> program;
        ASSERT_TRUE(Start(program));
        // No leaves everything as it was.
        ASSERT_TRUE(ChooseUndo(*program)) << "the undo is offered, table there: " << tableThere;
        EXPECT_GT(lastItemInk, 5) << "the item is drawn enabled";
        EXPECT_EQ(QuestionText(*program),
                  u"是否將備份檔 liu-uni.tab.bak 還原為 liu-uni.tab？\r\n目前的 liu-uni.tab 將被覆寫。");
        ASSERT_TRUE(program->Answer(IDNO));
        ASSERT_TRUE(WaitUntil([&] { return program->Log().ends_with(u"未做任何修改。\r\n"); }))
            << fs::path(program->Log()).string();
        EXPECT_EQ(ReadFile(backup), sample);
        EXPECT_EQ(fs::exists(table), tableThere);
        // Yes puts it back, with the console's lines, and Patch can run again.
        ASSERT_TRUE(ChooseUndo(*program));
        ASSERT_TRUE(program->Answer(IDYES));
        ASSERT_TRUE(WaitUntil([&] { return program->Log().ends_with(u" 是更新前的參考檔。\r\n"); }))
            << fs::path(program->Log()).string();
        EXPECT_NE(program->Log().find(u"還原 liu-uni.tab.bak... OK\r\n已還原："), std::u16string::npos);
        EXPECT_EQ(ReadFile(table), sample);
        EXPECT_FALSE(fs::exists(backup));
        EXPECT_TRUE(IsWindowEnabled(program->Item(ids::cmd_Patch)));
        // With no backup left the item is greyed.
        EXPECT_FALSE(ChooseUndo(*program));
        EXPECT_EQ(lastItemInk, 0) << "the item is drawn greyed";
        EXPECT_TRUE(IsWindowVisible(program->main()));
        program->Click(ids::cmd_Exit);
        DWORD code = 99;
        EXPECT_TRUE(program->Exited(&code));
    }
}

// The undo is not offered without a backup, nor with a file of the right name that is not a table.
// The first pass has no backup and the second one a backup of 1000 letters.
TEST_F(GuiUndo, NoBackupThatIsATableNoUndo) {
    const Bytes sample = ReadFile(SampleTable());
    for (const bool text : {false, true}) {
        fs::remove(backup);
        if (text) WriteFile(backup, Bytes(1000, 'x'));
        std::unique_ptr<Program> program;
        ASSERT_TRUE(Start(program));
        EXPECT_FALSE(ChooseUndo(*program)) << "backup as text: " << text;
        EXPECT_EQ(lastItemInk, 0) << "the item is drawn greyed";
        EXPECT_TRUE(IsWindowVisible(program->main()));
        EXPECT_EQ(program->Log().find(u"還原 liu-uni"), std::u16string::npos);
        EXPECT_EQ(ReadFile(table), sample);
        program->Click(ids::cmd_Exit);
        DWORD code = 99;
        EXPECT_TRUE(program->Exited(&code));
    }
}

TEST_F(GuiUndo, AnUndoChosenWhileARunWorksIsNotTaken) {
    // The test build chooses the undo from the window menu at the run's
    // fourth boundary, as a user's choice would arrive there: the run goes
    // on, no undo question comes and the patch finishes.
    WriteFile(backup, ReadFile(Expected("noimport.tab")));
    SetEnvironmentVariableW(L"OMBRIX_UNDO_AT_PUMP", L"4");
    Program program(dir.path(), {}, OMBRIX_TEST_EXE);
    SetEnvironmentVariableW(L"OMBRIX_UNDO_AT_PUMP", nullptr);
    ASSERT_NE(program.main(), nullptr);
    program.Click(ids::cmd_Patch);
    ASSERT_TRUE(program.Answer(IDNO));   // the restore offer of the patch itself
    ASSERT_TRUE(program.Answer(IDYES));  // replace the backup
    ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote) || program.Question(); }))
        << fs::path(program.Log()).string();
    EXPECT_EQ(program.Question(), nullptr);
    // An undo taken in the middle of the run would show as an error line, as the undo's own line
    // about no changes, or as a table that is not the expected one below.
    EXPECT_EQ(program.Log().find(u"Error"), std::u16string::npos) << fs::path(program.Log()).string();
    EXPECT_EQ(program.Log().find(u"未做任何修改"), std::u16string::npos);
    EXPECT_EQ(ReadFile(table), ReadFile(Expected("import.tab")));
    program.Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

// A run held at its third boundary (the test build waits there while a file
// stands, the window answering as ever): the undo is greyed in the window
// menu, by the menu's own state and as drawn, and its letter does nothing.
// Once the run has ended the same item is enabled.
TEST_F(GuiUndo, TheUndoIsGreyedWhileARunWorks) {
    WriteFile(backup, ReadFile(Expected("noimport.tab")));
    const fs::path hold = dir / "hold", reached = dir / "hold.reached";
    WriteFile(hold, Bytes{});
    SetEnvironmentVariableW(L"OMBRIX_HOLD_AT_PUMP", L"3");
    SetEnvironmentVariableW(L"OMBRIX_HOLD_FILE", hold.c_str());
    Program program(dir.path(), {}, OMBRIX_TEST_EXE);
    SetEnvironmentVariableW(L"OMBRIX_HOLD_AT_PUMP", nullptr);
    SetEnvironmentVariableW(L"OMBRIX_HOLD_FILE", nullptr);
    ASSERT_NE(program.main(), nullptr);
    program.Click(ids::cmd_Patch);
    ASSERT_TRUE(program.Answer(IDNO));  // the patch's own restore offer
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(reached); })) << fs::path(program.Log()).string();
    ASSERT_TRUE(OpenWindowMenu(program));
    ASSERT_NE(undoState, static_cast<UINT>(-1)) << "the undo is in the window menu";
    EXPECT_TRUE(undoState & MF_GRAYED) << "the undo is greyed while the run works";
    EXPECT_EQ(lastItemInk, 0) << "the item is drawn greyed";
    Press('U');
    EXPECT_FALSE(WaitUntil([&] { return program.Question() != nullptr; }, 1s));
    CloseMenu();
    fs::remove(hold);
    ASSERT_TRUE(program.Answer(IDNO));  // keep the earlier backup: the run ends
    ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(u"中斷"); })) << fs::path(program.Log()).string();
    EXPECT_EQ(program.Log().find(u"還原 liu-uni.tab.bak..."), std::u16string::npos);
    ASSERT_TRUE(WaitUntil([&] { return IsWindowEnabled(program.Item(ids::cmd_Patch)) != FALSE; }));
    ASSERT_TRUE(ChooseUndo(program)) << "the undo is offered once the run has ended";
    EXPECT_FALSE(undoState & MF_GRAYED);
    ASSERT_TRUE(program.Answer(IDNO));
    program.Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

// Another program holds the backup or the table, or one has the read-only
// attribute: a backup that cannot be read keeps the item enabled and
// choosing it writes the cause; one that can be read but not moved gets the
// question, and Yes ends with the cause. Nothing changes, nothing is left
// behind, and the undo's lines start on a line of their own.
TEST_F(GuiUndo, AHeldOrReadOnlyBackupOrTableNamesTheCauseAndChangesNothing) {
    const std::u16string inUse = u"原因：檔案正被其他程式使用（例如輸入法），請先關閉該程式後再試。\r\n";
    const std::u16string readOnly = u"原因：檔案設為唯讀，請先取消其唯讀屬性後再試。\r\n";
    const Bytes sample = ReadFile(SampleTable()), patched = ReadFile(Expected("import.tab"));
    const struct {
        const char* what;
        bool onBackup;
        DWORD share;  // of the other program's handle; none: the read-only attribute
        bool readable;
        const std::u16string& cause;
    } cases[] = {
        {"backup held unshared", true, 0, false, inUse},
        {"backup held read shared", true, FILE_SHARE_READ, true, inUse},
        {"backup held read and write shared", true, FILE_SHARE_READ | FILE_SHARE_WRITE, true, inUse},
        {"table held read and write shared", false, FILE_SHARE_READ | FILE_SHARE_WRITE, true, inUse},
        {"backup read-only", true, MAXDWORD, true, readOnly},
        {"table read-only", false, MAXDWORD, true, readOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(table, patched);
        WriteFile(backup, sample);
        const fs::path held = c.onBackup ? backup : table;
        HANDLE other = INVALID_HANDLE_VALUE;
        if (c.share == MAXDWORD) {
            SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_READONLY);
        } else {
            other = CreateFileW(held.c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(other, INVALID_HANDLE_VALUE);
        }
        std::unique_ptr<Program> program;
        ASSERT_TRUE(Start(program, OMBRIX_TEST_EXE));
        const std::u16string opening = program->Log();
        if (c.readable) {
            ASSERT_TRUE(ChooseUndo(*program));
            ASSERT_TRUE(program->Answer(IDYES));
        } else {
            ASSERT_TRUE(OpenWindowMenu(*program));
            EXPECT_FALSE(undoState & MF_GRAYED) << "a backup that cannot be read now is offered";
            EXPECT_GT(lastItemInk, 5) << "the item is drawn enabled";
            Press('U');
        }
        ASSERT_TRUE(WaitUntil([&] { return program->Log().ends_with(c.cause); })) << fs::path(program->Log()).string();
        const std::u16string log = program->Log();
        EXPECT_TRUE(
            log.starts_with(opening + u"\r\n" + (c.readable ? u"還原 liu-uni.tab.bak... Fail\r\n" : u"Error: ")))
            << fs::path(log).string();
        EXPECT_EQ(program->Question(), nullptr);
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        SetFileAttributesW(held.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_EQ(ReadFile(table), patched);
        EXPECT_EQ(ReadFile(backup), sample);
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni.tab", "liu-uni.tab.bak", "ombrix.exe"}));
        program->Click(ids::cmd_Exit);
        DWORD code = 99;
        EXPECT_TRUE(program->Exited(&code));
    }
}

// --- the lookup in the window menu ---------------------------------------------

// Characters as the keyboard types them (a character outside the BMP as its
// two halves), to whatever window has the focus.
void TypeText(const std::u16string& text) {
    std::vector<INPUT> inputs;
    for (const char16_t unit : text) {
        for (const DWORD up : {DWORD{0}, DWORD{KEYEVENTF_KEYUP}}) {
            INPUT in{};
            in.type = INPUT_KEYBOARD;
            in.ki.wScan = unit;
            in.ki.dwFlags = KEYEVENTF_UNICODE | up;
            inputs.push_back(in);
        }
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    std::this_thread::sleep_for(300ms);
}

class GuiLookup : public GuiUndo {
protected:
    // Alt+Space, then L: the lookup window when it opened. A greyed item does
    // nothing on its letter: Esc closes the menu.
    HWND ChooseLookup(Program& program) {
        if (!OpenWindowMenu(program)) return nullptr;
        Press('L');
        HWND window = nullptr;
        if (WaitUntil([&] { return (window = Lookup(program)) != nullptr; }, 3s)) return window;
        CloseMenu();
        return nullptr;
    }
    static HWND Lookup(const Program& program) { return program.Find(L"OmbrixLookup", L"查碼"); }
    // The lines as `ombrix-cli lookup` prints them for the sample table:
    // later candidates, a tie in table order, and characters under no code,
    // one outside the BMP among them.
    const std::u16string typed = u"泛珃A𠀀";
    const std::u16string lines = u"泛\ta:2 auym idyk mzi:2\r\n珃\tovp aaa:4 jzcr\r\nA\t（無）\r\n𠀀\t（無）";
};

// Where the table beside the program, or its backup when the table is gone,
// loads, L opens the window; the characters typed show their lines as they
// are typed; Esc closes it and nothing in the folder has changed.
TEST_F(GuiLookup, TheWindowMenuOpensALookupThatShowsTheTypedCharactersCodes) {
    const Bytes sample = ReadFile(SampleTable()), text(1000, 'x');
    const struct {
        const char* what;
        bool tableThere, backupThere;
        const Bytes &tableBytes, &backupBytes;
        bool offered;
    } cases[] = {
        {"the table", true, false, sample, sample, true},
        {"the table, its backup not a table", true, true, sample, text, true},
        {"only the backup", false, true, sample, sample, true},
        {"a table that is not one, a backup that is", true, true, text, sample, false},
        {"neither", false, false, sample, sample, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(table);
        fs::remove(backup);
        if (c.tableThere) WriteFile(table, c.tableBytes);
        if (c.backupThere) WriteFile(backup, c.backupBytes);
        std::unique_ptr<Program> program;
        ASSERT_TRUE(Start(program, OMBRIX_TEST_EXE));
        const std::vector<std::string> names = Names(dir.path());
        HWND window = ChooseLookup(*program);
        ASSERT_NE(lookupState, static_cast<UINT>(-1)) << "the lookup is in the window menu";
        EXPECT_EQ((lookupState & MF_GRAYED) == 0, c.offered);
        EXPECT_EQ(lookupInk > 5, c.offered) << "the item is drawn " << (c.offered ? "enabled" : "greyed");
        if (!c.offered) {
            EXPECT_EQ(window, nullptr);
        } else {
            ASSERT_NE(window, nullptr);
            EXPECT_FALSE(IsWindowEnabled(program->main()));
            HWND edit = GetDlgItem(window, ids::txt_Characters), result = GetDlgItem(window, ids::txt_Codes);
            ASSERT_TRUE(WaitUntil([&] { return program->Focus() == edit; }, 3s));
            EXPECT_EQ(Text(result), u"");
            // One character, then the rest: the lines follow the typing.
            TypeText(typed.substr(0, 1));
            EXPECT_TRUE(WaitUntil([&] { return Text(result) == u"泛\ta:2 auym idyk mzi:2"; }, 3s))
                << fs::path(Text(result)).string();
            TypeText(typed.substr(1));
            EXPECT_TRUE(WaitUntil([&] { return Text(result) == lines; }, 3s)) << fs::path(Text(result)).string();
            EXPECT_EQ(Text(edit), typed);
            Press(VK_ESCAPE);
            EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 3s)) << "Esc closes it";
            EXPECT_TRUE(WaitUntil([&] { return IsWindowEnabled(program->main()) != FALSE; }));
        }
        if (c.tableThere) {
            EXPECT_EQ(ReadFile(table), c.tableBytes);
        }
        if (c.backupThere) {
            EXPECT_EQ(ReadFile(backup), c.backupBytes);
        }
        EXPECT_EQ(Names(dir.path()), names);
        EXPECT_EQ(program->Log().find(u"Error"), std::u16string::npos);
        program->Click(ids::cmd_Exit);
        DWORD code = 99;
        EXPECT_TRUE(program->Exited(&code));
    }
}

// Tab goes from the characters to their lines to 關閉 and round; Enter while
// typing leaves the window open, and Enter on 關閉 closes it.
TEST_F(GuiLookup, TabGoesRoundTheLookupAndEnterClosesItOnlyOnItsButton) {
    std::unique_ptr<Program> program;
    ASSERT_TRUE(Start(program, OMBRIX_TEST_EXE));
    HWND window = ChooseLookup(*program);
    ASSERT_NE(window, nullptr);
    const int order[] = {ids::txt_Codes, IDCANCEL, ids::txt_Characters};
    ASSERT_TRUE(WaitUntil([&] { return program->Focus() == GetDlgItem(window, ids::txt_Characters); }, 3s));
    EXPECT_EQ(Text(GetDlgItem(window, IDCANCEL)), u"關閉");
    TypeText(u"華");
    Press(VK_RETURN);
    EXPECT_FALSE(WaitUntil([&] { return !IsWindow(window); }, 1s)) << "Enter in the edit box";
    EXPECT_EQ(Text(GetDlgItem(window, ids::txt_Characters)), u"華");
    for (const int id : order) {
        Press(VK_TAB);
        EXPECT_TRUE(WaitUntil([&] { return program->Focus() == GetDlgItem(window, id); }, 3s)) << "Tab to " << id;
    }
    Press(VK_TAB, true);
    EXPECT_TRUE(WaitUntil([&] { return program->Focus() == GetDlgItem(window, IDCANCEL); }, 3s));
    Press(VK_TAB, true);
    ASSERT_TRUE(WaitUntil([&] { return program->Focus() == GetDlgItem(window, ids::txt_Codes); }, 3s));
    Press(VK_RETURN);
    EXPECT_FALSE(WaitUntil([&] { return !IsWindow(window); }, 1s)) << "Enter in the lines";
    Press(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return program->Focus() == GetDlgItem(window, IDCANCEL); }, 3s));
    Press(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 3s)) << "Enter on 關閉";
    EXPECT_EQ(ReadFile(table), ReadFile(SampleTable()));
    program->Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program->Exited(&code));
}

// A run held at its third boundary: the lookup is greyed, by the menu's own
// state and as drawn, and its letter opens nothing; once the run has ended
// it opens again.
TEST_F(GuiLookup, TheLookupIsGreyedWhileARunWorks) {
    const fs::path hold = dir / "hold", reached = dir / "hold.reached";
    WriteFile(hold, Bytes{});
    SetEnvironmentVariableW(L"OMBRIX_HOLD_AT_PUMP", L"3");
    SetEnvironmentVariableW(L"OMBRIX_HOLD_FILE", hold.c_str());
    Program program(dir.path(), {}, OMBRIX_TEST_EXE);
    SetEnvironmentVariableW(L"OMBRIX_HOLD_AT_PUMP", nullptr);
    SetEnvironmentVariableW(L"OMBRIX_HOLD_FILE", nullptr);
    ASSERT_NE(program.main(), nullptr);
    program.Click(ids::cmd_Patch);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(reached); })) << fs::path(program.Log()).string();
    EXPECT_EQ(ChooseLookup(program), nullptr) << "the lookup opened while the run works";
    ASSERT_NE(lookupState, static_cast<UINT>(-1)) << "the lookup is in the window menu";
    EXPECT_TRUE(lookupState & MF_GRAYED) << "the lookup is greyed while the run works";
    EXPECT_EQ(lookupInk, 0) << "the item is drawn greyed";
    fs::remove(hold);
    ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote); })) << fs::path(program.Log()).string();
    // The patched table as it stands now.
    HWND window = ChooseLookup(program);
    ASSERT_NE(window, nullptr) << "the lookup opens once the run has ended";
    EXPECT_FALSE(lookupState & MF_GRAYED);
    const Bytes patched = ReadFile(table);
    EXPECT_EQ(patched, ReadFile(Expected("import.tab")));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(window); }, 3s));
    EXPECT_EQ(ReadFile(table), patched);
    program.Click(ids::cmd_Exit);
    DWORD code = 99;
    EXPECT_TRUE(program.Exited(&code));
}

TEST_F(GuiKeyboard, AfterAboutClosesTheKeyboardIsBackOnAbout) {
    std::unique_ptr<Program> program;
    ASSERT_TRUE(Start(program));
    // From Patch the Tabs pass the import box and the homophone box and arrive at About.
    for (int k = 0; k < 3; ++k) Press(VK_TAB);
    ASSERT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(ids::cmd_About); }, 3s));
    // Closed by Esc, by Enter, by the close box; opened by Enter and by Space.
    const struct {
        WORD open;
        int close;  // a key, or 0 for the close box
    } cases[] = {{VK_RETURN, VK_ESCAPE}, {VK_SPACE, VK_RETURN}, {VK_RETURN, 0}};
    // The passes share one window. The focus checked at the end of a pass is also what the next
    // one needs, as its opening key goes to the focused button.
    for (const auto& c : cases) {
        Press(c.open);
        HWND about = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (about = program->Find(L"OmbrixAbout", L"關於 Ombrix")) != nullptr; }, 5s));
        if (c.close) {
            Press(static_cast<WORD>(c.close));
        } else {
            PostMessageW(about, WM_CLOSE, 0, 0);
        }
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(about); }, 5s)) << c.close;
        EXPECT_TRUE(WaitUntil([&] { return program->Focus() == program->Item(ids::cmd_About); }, 3s)) << c.close;
        EXPECT_TRUE(IsWindowEnabled(program->main()));
    }
}

TEST_F(Gui, OpeningAboutFiftyTimesLeavesNoObjectsBehind) {
    Program program(dir.path());
    ASSERT_NE(program.main(), nullptr);
    // Waits for the window to be destroyed before it returns, so that the counts taken later do
    // not include one that is still closing.
    const auto openAndClose = [&] {
        program.Click(ids::cmd_About);
        HWND about = nullptr;
        if (!WaitUntil([&] { return (about = program.Find(L"OmbrixAbout", L"關於 Ombrix")) != nullptr; }, 5s)) return;
        PostMessageW(about, WM_CLOSE, 0, 0);
        WaitUntil([&] { return !IsWindow(about); }, 5s);
    };
    openAndClose();  // the first opening loads what stays for the program's life
    const DWORD gdi = GetGuiResources(program.process(), GR_GDIOBJECTS);
    const DWORD user = GetGuiResources(program.process(), GR_USEROBJECTS);
    if (gdi == 0 && user == 0) GTEST_SKIP() << "this system does not count a program's GDI and USER objects";
    for (int k = 0; k < 50; ++k) openAndClose();
    // The counts may fall but not rise. An object left behind at each opening would add 50, while
    // what the first opening loaded is already in the number compared with.
    EXPECT_LE(GetGuiResources(program.process(), GR_GDIOBJECTS), gdi);
    EXPECT_LE(GetGuiResources(program.process(), GR_USEROBJECTS), user);
}

// A folder path that is within the limit in wide characters and past it in the ANSI code page. A
// program that found its own folder through the ANSI name would get a shortened path and patch the
// wrong table or none.
TEST_F(Gui, AProgramInAVeryLongFolderPatchesTheTableBesideIt) {
    const Bytes parentTable = ReadFile(Expected("noimport.tab"));
    const struct {
        const char* name;
        std::u16string level;  // one folder name; the program lies four levels down
        std::size_t atLeast;   // units of the program's folder path
    } cases[] = {
        // 4 x 45 characters: 360 bytes in the ANSI code page (each folder name stays
        // within what the file system under the test takes, 255 bytes of UTF-8).
        {"Chinese, 320 bytes and more in the ANSI code page",
         u"嘸蝦米參考檔資料夾嘸蝦米參考檔資料夾嘸蝦米參考檔資料夾嘸蝦米參考檔資料夾嘸蝦米參考檔資料夾", 180},
        // A program whose own name is past MAX_PATH cannot be started at all
        // (CreateProcess refuses it, as Wine's shell does): the ANSI name past
        // MAX_PATH bytes, with the wide one shorter, is the case users meet.
    };
    for (const auto& c : cases) {
        ScratchDir parent{u"ombrix-long"};
        fs::path folder = parent.path();
        for (int k = 0; k < 4; ++k) folder /= c.level;
        fs::create_directories(folder);
        // Four levels of 45 units come to 180 and the separators and the scratch folder come on
        // top, so this holds wherever the scratch folder lies. It fails when a level name is made
        // shorter, before the case silently loses its point.
        ASSERT_GT(folder.wstring().size(), c.atLeast) << c.name;
        // A different table one level up: the folder a cut-off name points to.
        WriteFile(folder.parent_path() / "liu-uni.tab", parentTable);
        WriteFile(folder / "liu-uni.tab", ReadFile(SampleTable()));
        {
            // A current folder cannot be that long; the program finds its own.
            Program program(folder, parent.path());
            ASSERT_NE(program.main(), nullptr) << c.name;
            program.Click(ids::cmd_Patch);
            ASSERT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote) || program.Question(); }))
                << c.name << ": " << fs::path(program.Log()).string();
            EXPECT_EQ(program.Question(), nullptr) << c.name << ": the table beside the program was not found";
        }
        // Compared after the inner block has ended the program, so that nothing can still write to
        // either folder. The parent's table differs from the sample, so a patch or a restore there
        // would be seen.
        EXPECT_EQ(ReadFile(folder.parent_path() / "liu-uni.tab"), parentTable)
            << c.name << ": the parent's table was touched";
        EXPECT_EQ(ReadFile(folder / "liu-uni.tab"), ReadFile(Expected("import.tab"))) << c.name;
        EXPECT_EQ(ReadFile(folder / "liu-uni.tab.bak"), ReadFile(SampleTable())) << c.name;
    }
}

// Works in the real system folder, so it needs the right to write there, and it takes the table
// and its backup away again at the end.
TEST_F(Gui, ATableOnlyInTheWow64SystemFolderIsTheOneOffered) {
    // With a table beside the program the system folders would not come into play.
    fs::remove(dir / "liu-uni.tab");
    wchar_t buffer[MAX_PATH] = {};
    // Gives 0 on a system without a WOW64 folder, where this test has no meaning.
    ASSERT_GT(GetSystemWow64DirectoryW(buffer, MAX_PATH), 0u);
    const fs::path wow64(buffer);
    wchar_t systemBuffer[MAX_PATH] = {};
    GetSystemDirectoryW(systemBuffer, MAX_PATH);
    // A table in the other system folder as well would leave open which of the two the question
    // should name.
    ASSERT_FALSE(fs::exists(fs::path(systemBuffer) / "liu-uni.tab"));
    WriteFile(wow64 / "liu-uni.tab", ReadFile(SampleTable()));
    Program program(dir.path());
    ASSERT_NE(program.main(), nullptr);
    program.Click(ids::cmd_Patch);
    HWND box = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (box = program.Question()) != nullptr; }));
    // The question's text is the box's static control.
    std::u16string question;
    // The icon and the buttons are children of the box too, so the text is recognised by the words
    // for the system folder and not by its place among them.
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::u16string text = Text(child);
        if (text.find(u"系統目錄") != std::u16string::npos) question = text;
    }
    // The question and the log show the folder with a closing backslash, which the path object
    // does not have.
    const std::u16string expectedDir = wow64.u16string() + u"\\";
    EXPECT_NE(question.find(u"(" + expectedDir + u")"), std::u16string::npos) << fs::path(question).string();
    ASSERT_TRUE(program.Answer(IDYES));
    EXPECT_TRUE(WaitUntil([&] { return program.Log().ends_with(kFinalNote); })) << fs::path(program.Log()).string();
    EXPECT_TRUE(program.Log().starts_with(u"指向 \"" + expectedDir + u"\"\r\n"));
    EXPECT_EQ(ReadFile(wow64 / "liu-uni.tab"), ReadFile(Expected("import.tab")));
    fs::remove(wow64 / "liu-uni.tab");
    fs::remove(wow64 / "liu-uni.tab.bak");
}

// The font a control of the program uses at a DPI: the system's message font
// at that DPI, at the given point size (0: its own size).
HFONT FontAt(UINT dpi, int pointSize, bool italic = false) {
    // The caller owns the font returned and has to delete it.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
    // Looked up at run time because not every Windows has this function, and a direct reference
    // would keep the test program from starting there. The cast by way of void* satisfies
    // compilers that warn about casts between unlike function types.
    const auto forDpi = reinterpret_cast<ForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SystemParametersInfoForDpi")));
    if (!forDpi || !forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        HDC screen = GetDC(nullptr);
        // Without the function the system font is given for the screen's DPI and is scaled to the
        // one asked for: a height of -12 on a screen of 96 becomes -18 for 144.
        metrics.lfMessageFont.lfHeight =
            MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), GetDeviceCaps(screen, LOGPIXELSY));
        ReleaseDC(nullptr, screen);
    }
    LOGFONTW font = metrics.lfMessageFont;
    // A point is 1/72 inch, so 10 points at 96 dpi are 13.3 and give -13. The minus sign makes it
    // the height of the characters without the line's inner leading.
    if (pointSize > 0) font.lfHeight = -MulDiv(pointSize, static_cast<int>(dpi), 72);
    if (italic) font.lfItalic = TRUE;
    return CreateFontIndirectW(&font);
}

// What a control's text needs, measured in the test with the control's font:
// on one line, wrapped at the control's width, or as the thanks list draws
// its lines (spaced by the font's em height).
enum class Shape { None, Line, Wrapped, Lines };  // None: a control with no text of its own to fit
SIZE Needs(HWND control, HFONT font, Shape shape) {
    const std::wstring text = fs::path(Text(control)).wstring();
    RECT client{};
    GetClientRect(control, &client);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE need{};
    if (shape == Shape::Lines) {
        LOGFONTW logical{};
        GetObjectW(font, sizeof logical, &logical);
        int lines = 0;
        for (std::size_t start = 0; start <= text.size();) {
            std::size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::size_t stop = end > start && text[end - 1] == L'\r' ? end - 1 : end;
            SIZE line{};
            GetTextExtentPoint32W(dc, text.c_str() + start, static_cast<int>(stop - start), &line);
            need.cx = std::max(need.cx, line.cx);
            ++lines;
            start = end + 1;
        }
        // A line is whole with its ascent and descent: the font's cell.
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        need.cy = lines * std::max<int>(metrics.tmHeight, std::abs(logical.lfHeight) + 1);
    } else {
        RECT rect{0, 0, shape == Shape::Wrapped ? client.right : 0, 0};
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect,
                  DT_CALCRECT | (shape == Shape::Wrapped ? DT_WORDBREAK : DT_SINGLELINE));
        need = {rect.right, rect.bottom};
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return need;
}

// The control's outer rectangle in the client coordinates of its parent, so that controls with the
// same parent can be compared with one another and with the frame.
RECT PlaceIn(HWND control) {
    RECT rect{};
    GetWindowRect(control, &rect);
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// The right and bottom edges do not belong to a rectangle, so two that merely touch do not
// overlap: one ending at 100 and one starting at 100 are apart.
bool Overlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Sets Wine's screen DPI for the programs started from now on, and puts the
// old value back at the end.
class ScreenDpi {
public:
    // Reads the old value before it writes the new one. The value lies in the user's registry and
    // outlasts the program, so the object has to be destroyed for the setting to go back, and a
    // program has to be started after this to see it.
    explicit ScreenDpi(DWORD dpi) {
        DWORD size = sizeof old_;
        had_ = RegGetValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", RRF_RT_REG_DWORD, nullptr, &old_, &size) ==
               ERROR_SUCCESS;
        RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &dpi, sizeof dpi);
    }
    ~ScreenDpi() {
        // Where there was no value before, it is deleted again. Writing the default 96 instead
        // would leave a setting that was not there.
        if (had_) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels", REG_DWORD, &old_, sizeof old_);
        } else {
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, L"LogPixels");
        }
    }

private:
    static constexpr const wchar_t* kKey = L"Control Panel\\Desktop";
    DWORD old_ = 96;
    bool had_ = false;
};

// How one control is expected to be set. The font is built again from these values and not read
// from the control, so a change of size or slant in a window has to be made here too.
struct Checked {
    int id;
    int pointSize;  // 0: the message font's own size
    bool italic;
    Shape shape;
    int roomX, roomY;  // what the control needs around its text at 96 dpi
    bool inFrame;
};

// Every text of a window lies whole inside its control, no two controls
// overlap, and the frame's border crosses none of them.
void ExpectTextsFit(HWND window, int frameId, const std::vector<Checked>& controls, UINT dpi, const char* which) {
    const RECT frame = PlaceIn(GetDlgItem(window, frameId));
    std::vector<RECT> places;
    for (const Checked& c : controls) {
        HWND control = GetDlgItem(window, c.id);
        HFONT font = FontAt(dpi, c.pointSize, c.italic);
        // Controls without a text of their own need no room but still take part in the checks of
        // the frame and of overlaps.
        const SIZE need = c.shape == Shape::None ? SIZE{0, 0} : Needs(control, font, c.shape);
        DeleteObject(font);
        const RECT place = PlaceIn(control);
        const std::string what =
            std::string(which) + " control " + std::to_string(c.id) + " at " + std::to_string(dpi) + " dpi";
        // The room around the text grows with the DPI like the text: the 16 pixels beside a check
        // box are 24 at 144 dpi, so a text 100 wide then needs a control of 124.
        EXPECT_LE(need.cx + MulDiv(c.roomX, static_cast<int>(dpi), 96), place.right - place.left) << what;
        EXPECT_LE(need.cy + MulDiv(c.roomY, static_cast<int>(dpi), 96), place.bottom - place.top) << what;
        // A control in the frame has to keep 2 pixels away from its edges, where the border is
        // drawn; one outside may not share any area with it.
        if (c.inFrame) {
            EXPECT_TRUE(place.left >= frame.left + 2 && place.right <= frame.right - 2 && place.top >= frame.top + 2 &&
                        place.bottom <= frame.bottom - 2)
                << what << ": crosses the frame's border";
        } else {
            EXPECT_FALSE(Overlap(place, frame)) << what << ": runs under the frame";
        }
        // Compared with the controls before it, so each pair is looked at once. `places` and
        // `controls` go by the same index, which holds because every pass adds one place at its
        // end.
        for (std::size_t k = 0; k < places.size(); ++k) {
            EXPECT_FALSE(Overlap(place, places[k])) << what << " overlaps control " << controls[k].id;
        }
        places.push_back(place);
    }
}

TEST_F(Gui, EveryTextIsWholeAtEachDpi) {
    const std::vector<Checked> main = {
        {ids::Label1, 0, false, Shape::Wrapped, 0, 0, true},  {ids::chk_Import, 0, false, Shape::Line, 16, 0, true},
        {ids::chk_rmtab, 0, false, Shape::Line, 16, 0, true}, {ids::cmd_Patch, 0, false, Shape::Line, 8, 4, true},
        {ids::cmd_About, 0, false, Shape::Line, 8, 4, true},  {ids::cmd_Exit, 0, false, Shape::Line, 8, 4, true},
        {ids::txt_Msg, 0, false, Shape::None, 0, 0, false},  // it wraps and scrolls its own text
    };
    const std::vector<Checked> about = {
        {ids::img_Icon, 0, false, Shape::None, 0, 0, false},
        {ids::lbl_Title, 18, true, Shape::Line, 0, 0, false},
        {ids::lbl_Update, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_Author, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_Url, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_UrlContext, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_Mail, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_MailContext, 10, false, Shape::Line, 0, 0, false},
        {ids::lbl_THX, 11, false, Shape::Lines, 0, 0, true},
        {ids::lbl_Ptt, 7, false, Shape::Line, 0, 0, true},
        {ids::AboutLabel1, 0, false, Shape::Wrapped, 0, 0, false},
        {IDOK, 0, false, Shape::Line, 8, 4, false},
    };
    // The lookup window has no frame; its edit box holds the characters typed
    // (a line of its font, with its edge), its lines scroll.
    const std::vector<Checked> lookup = {
        {ids::txt_Characters, 0, false, Shape::Line, 4, 4, false},
        {ids::txt_Codes, 0, false, Shape::None, 0, 0, false},
        {IDCANCEL, 0, false, Shape::Line, 8, 4, false},
    };
    // A font asked to stand in for the dialog fonts must be the one in use.
    const wchar_t* family = _wgetenv(L"OMBRIX_FIT_FONT");
    if (family) {
        // Told apart by their metrics and the width of a line of text (the
        // names some fonts give are localised, others not).
        const auto metricsOf = [](HFONT font) {
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, font);
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            SIZE line{};
            GetTextExtentPoint32W(dc, L"嘸蝦米參考檔 Ombrix liu-uni.tab", 24, &line);
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
            DeleteObject(font);
            return std::vector<long>{metrics.tmHeight, metrics.tmAscent, metrics.tmInternalLeading,
                                     metrics.tmAveCharWidth, line.cx};
        };
        HFONT dialog = FontAt(96, 0);
        LOGFONTW asked{};
        GetObjectW(dialog, sizeof asked, &asked);
        wcsncpy(asked.lfFaceName, family, LF_FACESIZE - 1);
        ASSERT_EQ(metricsOf(dialog), metricsOf(CreateFontIndirectW(&asked)))
            << "the font does not stand in for the dialog font";
    }
    // With MingLiU's metrics at 96 dpi nothing needs to grow: every control
    // stands at its place in the layout (twips; those in the frame relative to it).
    const bool mingLiuMetrics = family && std::wstring(family) == L"AR PL UMing TW";
    const struct {
        int id, left, top, width, height;
        bool inFrame;
    } places[] = {
        {ids::cmd_Patch, 240, 2040, 1455, 375, true}, {ids::chk_Import, 240, 1200, 1335, 255, true},
        {ids::chk_rmtab, 240, 1560, 1575, 255, true}, {ids::cmd_About, 240, 2520, 735, 375, true},
        {ids::cmd_Exit, 975, 2520, 735, 375, true},   {ids::txt_Msg, 240, 240, 2655, 2895, false},
        {ids::Frame1, 0, 0, 1935, 3015, true},        {ids::Label1, 240, 240, 1455, 855, true},
    };
    for (const UINT dpi : {96u, 120u, 144u, 192u}) {
        ScreenDpi screen(dpi);
        // The test build's About settings have descenders (g, j, p, q, y).
        Program program(dir.path(), {}, OMBRIX_TEST_EXE);
        ASSERT_NE(program.main(), nullptr) << dpi;
        RECT client{};
        GetClientRect(program.main(), &client);
        ASSERT_GE(client.right, MulDiv(5190, static_cast<int>(dpi), 1440)) << "the program did not start at " << dpi;
        ExpectTextsFit(program.main(), ids::Frame1, main, dpi, "main window");
        if (mingLiuMetrics && dpi == 96) {
            const auto px = [](int twips) { return MulDiv(twips, 96, 1440); };
            for (const auto& p : places) {
                const int left = p.left + (p.inFrame ? 3000 : 0), top = p.top + (p.inFrame ? 120 : 0);
                const RECT place = PlaceIn(program.Item(p.id));
                EXPECT_EQ(place.left, px(left)) << "control " << p.id;
                EXPECT_EQ(place.top, px(top)) << "control " << p.id;
                EXPECT_EQ(place.right, px(left + p.width)) << "control " << p.id;
                EXPECT_EQ(place.bottom, px(top + p.height)) << "control " << p.id;
            }
        }
        program.Click(ids::cmd_About);
        HWND window = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (window = program.Find(L"OmbrixAbout", L"關於 Ombrix")) != nullptr; }, 5s));
        ExpectTextsFit(window, ids::AboutFrame1, about, dpi, "About");
        PostMessageW(window, WM_CLOSE, 0, 0);
        WaitUntil([&] { return !IsWindow(window); }, 5s);
        PostMessageW(program.main(), WM_SYSCOMMAND, ids::mnu_Lookup, 0);
        ASSERT_TRUE(WaitUntil([&] { return (window = program.Find(L"OmbrixLookup", L"查碼")) != nullptr; }, 5s));
        HWND edit = GetDlgItem(window, ids::txt_Characters), codes = GetDlgItem(window, ids::txt_Codes);
        SetWindowTextW(edit, L"嘸蝦米鼛囍");
        ExpectTextsFit(window, 0, lookup, dpi, "lookup");
        // Its lines box shows six lines whole before it scrolls.
        SetWindowTextW(edit, L"泛珃華擛蝸A");
        HFONT font = FontAt(dpi, 0);
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        DeleteObject(font);
        RECT inside{};
        SendMessageW(codes, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&inside));
        EXPECT_GE(inside.bottom - inside.top, 6 * metrics.tmHeight) << "the lines box at " << dpi << " dpi";
        EXPECT_EQ(SendMessageW(codes, EM_GETLINECOUNT, 0, 0), 6) << "one line a character at " << dpi << " dpi";
        PostMessageW(window, WM_CLOSE, 0, 0);
        WaitUntil([&] { return !IsWindow(window); }, 5s);
    }
}

TEST(Release, BothProgramsCarryACompleteVersionResource) {
    const struct {
        const char* path;
        const wchar_t* original;
        const wchar_t* description;
    } programs[] = {{OMBRIX_EXE, L"ombrix.exe", L"Ombrix 嘸蝦米字根檔修正工具"},
                    {OMBRIX_CLI_EXE, L"ombrix-cli.exe", L"Ombrix 嘸蝦米字根檔修正工具（命令列）"}};
    for (const auto& p : programs) {
        const std::wstring path = fs::path(p.path).wstring();
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        ASSERT_GT(size, 0u) << p.path;
        std::vector<std::uint8_t> info(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
        const auto value = [&](const wchar_t* name) {
            void* text = nullptr;
            UINT length = 0;
            const std::wstring key = std::wstring(L"\\StringFileInfo\\040404B0\\") + name;
            if (!VerQueryValueW(info.data(), key.c_str(), &text, &length) || length == 0) return std::wstring();
            return std::wstring(static_cast<const wchar_t*>(text));
        };
        for (const wchar_t* name : {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName",
                                    L"LegalCopyright", L"OriginalFilename", L"ProductName", L"ProductVersion"}) {
            EXPECT_FALSE(value(name).empty()) << p.path << ": " << fs::path(name).string();
        }
        EXPECT_EQ(value(L"OriginalFilename"), p.original);
        EXPECT_EQ(value(L"FileDescription"), p.description);
        EXPECT_EQ(value(L"ProductVersion"), L"1.3") << "the project's version";
        // The year LICENSE states, whatever year the build ran in.
        const Bytes license = ReadFile(fs::path(OMBRIX_FIXTURE_DIR).parent_path().parent_path() / "LICENSE");
        const std::string text(license.begin(), license.end());
        const std::size_t at = text.find("Copyright (c) ");
        ASSERT_NE(at, std::string::npos);
        const std::string year = text.substr(at + 14, 4);
        EXPECT_NE(value(L"LegalCopyright").find(L"Copyright (c) " + std::wstring(year.begin(), year.end()) + L" "),
                  std::wstring::npos)
            << p.path << ": " << fs::path(value(L"LegalCopyright")).string() << " against " << year;
    }
}

// A program's file loaded as data, its resources readable, freed when it goes.
struct ProgramData {
    // These flags map the file without running any of its code, so a program can be examined
    // without being started. `module` is null when the file cannot be loaded, which the tests
    // check first.
    explicit ProgramData(const char* path)
        : module(LoadLibraryExW(fs::path(path).wstring().c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~ProgramData() {
        if (module) FreeLibrary(module);
    }
    // A copy would hold the same module and free it a second time.
    ProgramData(const ProgramData&) = delete;
    ProgramData& operator=(const ProgramData&) = delete;
    // The bytes of a resource, or nothing.
    std::vector<std::uint8_t> Resource(const wchar_t* type, const wchar_t* name) const {
        // Each step runs only when the one before it succeeded, so a missing resource and a module
        // that was not loaded both end in an empty vector. The bytes belong to the module and are
        // copied, so they stay valid after it is freed.
        HRSRC found = module ? FindResourceW(module, name, type) : nullptr;
        HGLOBAL loaded = found ? LoadResource(module, found) : nullptr;
        const auto* bytes = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
        return bytes ? std::vector<std::uint8_t>(bytes, bytes + SizeofResource(module, found))
                     : std::vector<std::uint8_t>();
    }
    HMODULE module;
};

TEST(Release, BothProgramsAreStrippedAndTheConsoleOneHasAManifest) {
    for (const char* program : {OMBRIX_EXE, OMBRIX_CLI_EXE}) {
        SCOPED_TRACE(program);
        const Bytes file = ReadFile(program);
        // Makes sure that the read at 0x3C below lies inside the file.
        ASSERT_GT(file.size(), 0x200u);
        // Reads a little-endian number of up to 4 bytes, from its highest byte down: the bytes 50
        // 45 00 00 give 0x00004550. The offset is not checked against the size of the file.
        const auto at = [&](std::size_t k, int bytes) {
            std::uint32_t v = 0;
            for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | file[k + static_cast<std::size_t>(i)];
            return v;
        };
        // The 4 bytes at 0x3C of a Windows program hold the offset of its PE header.
        const std::size_t pe = at(0x3C, 4);
        ASSERT_EQ(at(pe, 4), 0x00004550u) << "PE signature";
        // The COFF header after the signature: no symbol table, no symbols.
        EXPECT_EQ(at(pe + 4 + 8, 4), 0u) << "PointerToSymbolTable";
        // The count stands right behind the 4 bytes of the table's offset, so it is at 12 where
        // that one is at 8.
        EXPECT_EQ(at(pe + 4 + 12, 4), 0u) << "NumberOfSymbols";
    }
    const ProgramData cli(OMBRIX_CLI_EXE);
    ASSERT_NE(cli.module, nullptr);
    // Manifests have the resource type 24, and the one that applies to a program itself has the
    // name 1.
    const std::vector<std::uint8_t> manifest = cli.Resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    const std::string text(manifest.begin(), manifest.end());
    for (const char* part : {"<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true<",
                             "<activeCodePage xmlns=\"http://schemas.microsoft.com/SMI/2019/WindowsSettings\">UTF-8<",
                             "<requestedExecutionLevel level=\"asInvoker\"",
                             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"}) {
        // The parts are searched as plain text, so they have to match the manifest to the letter,
        // spaces and the order of attributes included. Without them the console program would lose
        // long paths, the UTF-8 code page or its start without a request for higher rights.
        EXPECT_NE(text.find(part), std::string::npos) << part;
    }
}

// The icon resource 1 of a program: every image size Windows asks for, each
// making an icon of its own size.
void CheckIcon(const char* path) {
    const ProgramData program(path);
    ASSERT_NE(program.module, nullptr);
    const std::vector<std::uint8_t> group = program.Resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(1));
    ASSERT_GE(group.size(), 6u);
    const std::size_t count = group[4] | (group[5] << 8);
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::vector<int> sizes;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t* entry = group.data() + 6 + 14 * k;
        const int size = entry[0] == 0 ? 256 : entry[0];
        sizes.push_back(size);
        // Each image makes an icon of its own size.
        const std::uint16_t id = static_cast<std::uint16_t>(entry[12] | (entry[13] << 8));
        std::vector<std::uint8_t> image = program.Resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(id));
        ASSERT_FALSE(image.empty()) << size;
        HICON icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000, size,
                                              size, LR_DEFAULTCOLOR);
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info)) << size;
        BITMAP bitmap{};
        GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{16, 24, 32, 48, 256}));
}

TEST(Release, BothProgramsCarryTheIconWithEveryImageSizeWindowsAsksFor) {
    for (const char* path : {OMBRIX_EXE, OMBRIX_CLI_EXE}) {
        SCOPED_TRACE(path);
        CheckIcon(path);
    }
}

}  // namespace
}  // namespace ombrix::test
