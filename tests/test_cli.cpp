// ombrix-cli run as a process on scratch copies of the sample table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "child_process.h"
#include "cli/launch.h"
#include "fileops/file_ops.h"
#include "formats/rime.h"
#include "test_support.h"
#include "text/utf.h"

namespace ombrix::test {
namespace {

// Runs OMBRIX_CLI to its end and returns its status, standard output and standard error. `input`
// holds all the answers at once, one a line, in the order the questions come; so a test has to
// know which questions its run asks. An answer too few is a question met by the end of the input,
// which the program takes as No.
Outcome RunCli(const std::vector<std::string>& args, const char* input = nullptr) {
    return RunProgram(OMBRIX_CLI, args, input);
}

// The test build of the program, which can end itself at the Nth stage boundary.
Outcome RunCliKilledAtStage(const std::vector<std::string>& args, int stage) {
    // The hook sets the variable for the started program and not for the test process, so the next
    // run in the same test is not killed too. `stage` is captured by value and counts from 1.
    return RunProgram(OMBRIX_CLI_TEST, args, nullptr,
                      [stage] { ::setenv("OMBRIX_CLI_KILL_AT_STAGE", std::to_string(stage).c_str(), 1); });
}

// The names in a folder after a finished patch. Tests compare it as a whole with Names(), so a
// lock file or a temporary left behind fails them just as a missing backup does. The vectors
// compare in order, so the table has to stand before its backup.
const std::vector<std::string> kTableAndBackup = {"liu-uni.tab", "liu-uni.tab.bak"};

std::string CountsLine(const std::string& optionSet) {
    std::ifstream in(Expected("counts.txt"));
    std::string line, name, original, imported, final;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        // >> binds tighter than &&, so the name is compared after all four fields were read. A
        // short or blank row fails the extraction and is passed over.
        if (row >> name >> original >> imported >> final && name == optionSet) {
            return "原始碼數: " + original + "\n匯入碼數: " + imported + "\n最終碼數: " + final + "\n";
        }
    }
    // Not an empty string, which find() would report as present in any output. This text makes the
    // caller's search fail when the set has no row.
    return "no counts for " + optionSet;
}

// Runs the four combinations of the two options on the same sample and compares whole files: the
// table with the expected file of that set, and the backup with the sample. The expected files and
// the rows of counts.txt go by the same set name, so a new combination needs both.
TEST(Cli, EachOptionSetWritesItsExpectedFile) {
    const struct {
        std::vector<std::string> options;
        const char* set;
    } cases[] = {{{}, "import"},
                 {{"--remove-homophones"}, "import-rmtab"},
                 {{"--no-import"}, "noimport"},
                 {{"--no-import", "--remove-homophones"}, "noimport-rmtab"}};
    const Bytes sample = ReadFile(SampleTable());
    for (const auto& c : cases) {
        // A folder for each case: in a shared one the second case would find the first one's
        // backup and ask about it.
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        std::vector<std::string> args = c.options;
        args.push_back(dir.path().string());
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 0) << c.set << o.err;
        // The counts and the backup line are searched as one string, so they have to follow each
        // other directly and in this order. The path goes through canonical() because the program
        // prints the resolved one, which differs from dir's when the scratch folder is reached
        // through a link.
        EXPECT_NE(o.out.find(CountsLine(c.set) + "備份檔：" + fs::canonical(dir / "liu-uni.tab.bak").string() + "\n"),
                  std::string::npos)
            << c.set << "\n"
            << o.out;
        EXPECT_EQ(o.out.find('\r'), std::string::npos) << "line ends are the platform's";
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected(std::string(c.set) + ".tab"))) << c.set;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << c.set;
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
}

// Patches once, then runs twice more on the result, first with no input and then with a No
// followed by spare answers. The files are compared with those read after the first run, so a
// rewrite that changed a byte would show.
TEST(Cli, ASecondRunOfAPatchedTableWritesNothingAndKeepsTheBackup) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    ASSERT_EQ(RunCli({dir.path().string()}).status, 0);
    const Bytes table = ReadFile(dir / "liu-uni.tab"), backup = ReadFile(dir / "liu-uni.tab.bak");

    // No to the restore; nothing to write, so the overwrite question never comes.
    for (const char* answers : {static_cast<const char*>(nullptr), "n\ny\ny\n"}) {
        // The two Yes lines after the "n" have no question to go to. Should the overwrite question
        // come after all, they would let the run replace the backup of the official table with the
        // patched one, and the comparison below would fail.
        const Outcome o = RunCli({dir.path().string()}, answers);
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        // Position 0 and not just a match somewhere: the title has to be the first thing on
        // standard error.
        EXPECT_EQ(o.err.find("注意\n"), 0u) << "each question starts with its title";
        EXPECT_NE(o.err.find("備份檔案！"), std::string::npos) << o.err;
        EXPECT_EQ(o.err.find("已存在！"), std::string::npos) << o.err;
        // One search over several lines, which also fixes their order: the marks are worked out
        // before the run can tell that the table is up to date already.
        EXPECT_NE(o.out.find("計算最簡碼... OK\n原有的備份檔 liu-uni.tab.bak 保留不變。\n"
                             "參考檔已是更新後的版本，未做任何修改！\n"),
                  std::string::npos)
            << o.out;
        EXPECT_EQ(o.out.find("備份原始檔案"), std::string::npos) << o.out;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), table);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), backup) << "the official table's backup stays";
        EXPECT_EQ(Names(dir.path()), kTableAndBackup);
    }
}

TEST(Cli, AnswersComeFromStandardInput) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    ASSERT_EQ(RunCli({"--no-import", dir.path().string()}).status, 0);
    // "no" to the restore, then "YES" to the overwrite of a backup that is not
    // ours: the current table becomes the backup and is patched again.
    const Bytes other = ReadFile(Expected("noimport-rmtab.tab"));
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    WriteFile(dir / "liu-uni.tab.bak", other);
    // Together with the other tests this covers short and long answers in both cases: "no" and
    // "YES" here, "n" and "y" elsewhere.
    const Outcome o = RunCli({dir.path().string()}, "no\nYES\n");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.err.find("已存在！"), std::string::npos) << o.err;
    // The backup held `other` before the run. It holds the sample now, so the Yes reached the
    // overwrite question and was not taken by the restore question, which would have put `other`
    // in the table's place.
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), ReadFile(SampleTable()));
}

// There is no system folder of tables on Linux: the run says the table is
// missing and offers no other folder, unless OMBRIX_SYSTEM_DIR names one.
TEST(Cli, AFolderWithoutATableFails) {
    ScratchDir dir, system;
    // Named, because the last case keeps a pointer into it. The c_str() of a temporary would be
    // gone before the loop runs.
    const std::string systemDir = system.path().string();
    const struct {
        const char* what;
        const char* systemFolder;  // OMBRIX_SYSTEM_DIR, unset when null
        bool asks;
    } cases[] = {
        {"no system folder", nullptr, false},
        {"an empty OMBRIX_SYSTEM_DIR", "", false},
        {"OMBRIX_SYSTEM_DIR names one", systemDir.c_str(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The hook sets the variable or removes it, so a value in the environment of whoever runs
        // the tests cannot decide a case. The "n" is given to all the cases and stays unread where
        // no question comes.
        const Outcome o = RunProgram(OMBRIX_CLI, {dir.path().string()}, "n\n", [&c] {
            c.systemFolder ? ::setenv("OMBRIX_SYSTEM_DIR", c.systemFolder, 1) : ::unsetenv("OMBRIX_SYSTEM_DIR");
        });
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.out.find("載入 liu-uni.tab...\nError: 找不到檔案！\n"), std::string::npos) << o.out;
        const std::string notFound = "目前所在路徑下找不到 liu-uni.tab 檔案！";
        // The same notice goes to different places. As part of a question it stands on standard
        // error, followed by the folder that is offered; as a plain message it is the first thing
        // on standard output, and standard error stays empty.
        if (c.asks) {
            EXPECT_NE(o.err.find(notFound + "\n是否更改目標路徑為系統目錄 (" + systemDir + "/)？"), std::string::npos)
                << o.err;
        } else {
            EXPECT_EQ(o.out.find(notFound + "\n"), 0u) << o.out;
            EXPECT_EQ(o.err, "") << "no question, no other folder";
        }
        // Both folders were empty at the start, so a lock file made before the table was looked
        // for would show here.
        EXPECT_TRUE(fs::is_empty(dir.path()));
        EXPECT_TRUE(fs::is_empty(system.path()));
    }
}

TEST(Cli, ARunKilledAtAnyStageLeavesTheTableAndTheNextRunFinishesIt) {
    // Ends the test build at one stage after another and then runs the plain program in the same
    // folder. Two things have to hold at each stage: the original can be read at one of its two
    // names right after the kill, and the next run reaches the same end as an undisturbed one.
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    int killed = 0;
    // The eight stage messages of a run without a restore.
    for (int stage = 1; stage <= 8; ++stage) {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        const Outcome o = RunCliKilledAtStage({dir.path().string()}, stage);
        // 137 is 128 + 9, the status a shell gives for a process ended by SIGKILL. A run that got
        // to its end before the stage came would give 0 and fail here.
        EXPECT_EQ(o.status, 137) << stage;
        const bool table = fs::exists(dir / "liu-uni.tab"), backup = fs::exists(dir / "liu-uni.tab.bak");
        // Existence is tested before the read on both sides, since either name may be missing at
        // this point. What matters is that one of them holds the sample byte for byte.
        EXPECT_TRUE((table && ReadFile(dir / "liu-uni.tab") == sample) ||
                    (backup && ReadFile(dir / "liu-uni.tab.bak") == sample))
            << stage;
        killed += 1;
        // The next run: when only the backup is left, No to the system directory and Yes to the restore.
        const Outcome next = RunCli({dir.path().string()}, "n\ny\n");
        EXPECT_EQ(next.status, 0) << stage << next.out << next.err;
        // Checks both directions at once: the restore message has to come when the table was gone
        // and must not come when it was still there. `table` was taken before the second run,
        // which puts the file back.
        EXPECT_EQ(!table, next.out.find("還原 liu-uni.tab.bak ... OK") != std::string::npos) << stage;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched) << stage;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << stage;
    }
    std::cout << "runs killed at a stage boundary: " << killed << ", table recovered by the next run\n";
}

// Reads a child's standard error until `text` has come, or the pipe closes.
bool WaitForText(int fd, const std::string& text, std::string& seen) {
    // Blocks in read() until bytes come, and has no time limit of its own. What was read stays in
    // `seen`, the caller's string, also when the function returns false, so the caller can print
    // it. Bytes that came along after `text` are in `seen` too and no longer in the pipe.
    char buffer[4096];
    // Searches all that has come so far and not just the last block, since a text may be split
    // between two reads, even in the middle of a UTF-8 character.
    while (seen.find(text) == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Zero is the closed pipe and a negative value a failed read. Either way the text will not
        // come any more.
        if (n <= 0) return false;
        // The buffer has no ending NUL, so the length has to go along.
        seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Holds a first run at its overwrite question and starts a second one on the same folder
// meanwhile. The second has to be turned away before it asks or changes anything, and the first
// has to finish afterwards as if it had been alone.
TEST(Cli, ASecondRunOnTheSameTableEndsAtOnceAndChangesNothing) {
    ScratchDir dir;
    const Bytes sample = ReadFile(SampleTable());
    // A table that differs from the sample, so that the first run has a backup to ask about and
    // the overwrite can be told from the bytes.
    const Bytes older = ReadFile(Expected("noimport.tab"));
    WriteFile(dir / "liu-uni.tab", sample);
    WriteFile(dir / "liu-uni.tab.bak", older);

    // The first run keeps the table (No to the restore) and then waits at the
    // question whether to overwrite the backup, just before the backup step.
    Child first = Spawn(OMBRIX_CLI, {dir.path().string()}, true);
    // Just the first answer. The second is held back until the other run is over, which is what
    // keeps the first run waiting with the lock in its hands.
    ASSERT_EQ(::write(first.in, "n\n", 2), 2);
    std::string firstErr;
    ASSERT_TRUE(WaitForText(first.err, "是否覆寫？", firstErr)) << firstErr;

    // Yes to everything, so a run that got past the lock would change the files. With answers of
    // No, unchanged files would prove nothing.
    const Outcome second = RunCli({dir.path().string()}, "y\ny\ny\n");
    EXPECT_EQ(second.status, 1);
    // The whole output is compared: the refusal comes before the loading line.
    EXPECT_EQ(second.out, "Error: 另一個 Ombrix 正在處理此參考檔，請等它完成後再試！\n\n");
    EXPECT_TRUE(second.err.empty()) << "the second run asks nothing: " << second.err;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), older);

    // The first run gets its second answer now. The backup then goes from `older` to the sample
    // and the table to the patched one, which shows that the refused run disturbed neither.
    ASSERT_EQ(::write(first.in, "y\n", 2), 2);
    const Outcome o = Finish(first);
    EXPECT_EQ(o.status, 0) << o.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
    EXPECT_EQ(Names(dir.path()), kTableAndBackup);
}

// Starts 40 pairs of runs on 40 fresh tables. A pair may end in two ways: the runs overlap and the
// lock refuses one of them, or they come one after the other, and the later one restores the
// backup and patches again. Both ways lead to the same two files, which is why one set of checks
// serves.
TEST(Cli, PairsOfRunsStartedTogetherNeverLoseTheOriginal) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    int pairs = 0, lost = 0, refused = 0;
    for (int k = 0; k < 40; ++k) {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        // Both say Yes to everything: a later run restores the backup first.
        Child a = Spawn(OMBRIX_CLI, {dir.path().string()}, true);
        Child b = Spawn(OMBRIX_CLI, {dir.path().string()}, true);
        // The result is not checked, because a run that the lock refused may have gone before its
        // answers are written. The 8 is four answers of two bytes each.
        for (Child* c : {&a, &b}) {
            [[maybe_unused]] const ssize_t w = ::write(c->in, "y\ny\ny\ny\n", 8);
        }
        const Outcome oa = Finish(a), ob = Finish(b);
        ++pairs;
        // Adds 0, 1 or 2: each comparison is a bool that counts as 0 or 1. The sum is printed at
        // the end and not tested, since how often two runs meet depends on the machine.
        refused += (oa.status == 1) + (ob.status == 1);
        // Two refusals would mean that the runs had stopped each other and nobody did the work.
        EXPECT_TRUE(oa.status == 0 || ob.status == 0) << oa.out << ob.out;
        // Stricter than the lock needs: the backup has to be the original and the table the
        // patched one, whichever run came last.
        const bool kept = ReadFile(dir / "liu-uni.tab.bak") == sample && ReadFile(dir / "liu-uni.tab") == patched;
        lost += !kept;
        EXPECT_TRUE(kept) << k << "\n" << oa.out << "\n" << ob.out;
        EXPECT_EQ(Names(dir.path()), kTableAndBackup) << k;
    }
    std::cout << "runs started in pairs on one table: " << pairs << " pairs, " << refused
              << " runs refused by the lock, originals lost: " << lost << "\n";
}

// The state a killed run may leave: the original as the table or as the
// backup, never a part-written table.
// True when it holds.
bool ExpectTheOriginalSurvives(const fs::path& dir, const Bytes& sample, const Bytes& patched,
                               const std::string& what) {
    const fs::path t = dir / "liu-uni.tab", b = dir / "liu-uni.tab.bak";
    // EXPECT_TRUE does not end the function, so the result is gathered along the way and returned.
    // The callers add it to their count of lost originals.
    bool kept = true;
    if (fs::exists(t)) {
        const Bytes table = ReadFile(t);
        // A patched table counts as whole when the backup holds the sample already. A patched
        // table without that backup means the original is gone, though nothing is part-written.
        // The backup is read in that case alone, as it may not exist otherwise.
        const bool whole = table == sample || (table == patched && ReadFile(b) == sample);
        EXPECT_TRUE(whole) << what << ": a partial table, " << table.size() << " bytes";
        kept = kept && whole;
    } else {
        // With no table in its place the backup is the last copy, so it has to be there and be
        // complete.
        const bool backedUp = fs::exists(b) && ReadFile(b) == sample;
        EXPECT_TRUE(backedUp) << what << ": the original is neither the table nor its backup";
        kept = kept && backedUp;
    }
    // After a kill the lock file and the two part-written files may be left, under these names.
    // Any other name is one the next run would not know to clear away.
    for (const auto& name : Names(dir)) {
        EXPECT_TRUE(name == "liu-uni.tab" || name == "liu-uni.tab.bak" || name == "liu-uni.tab.lock" ||
                    name == "liu-uni.tab.ombrix-new" || name == "liu-uni.tab.bak.ombrix-new")
            << what << ": " << name;
    }
    return kept;
}

// The next run after a killed one: it takes up whatever the folder holds and
// ends with the patched table and the original as its backup, nothing else.
void FinishAfterAKill(const fs::path& dir, const Bytes& sample, const Bytes& patched, const std::string& what) {
    // Meets three states: the original without a backup, the original with one, and the patched
    // table. The first two need another run, the third does not. A missing table fails here,
    // although ExpectTheOriginalSurvives would let it pass.
    const fs::path t = dir / "liu-uni.tab";
    EXPECT_TRUE(fs::exists(t)) << what << ": never without a table";
    // A table that is patched already needs no further run, so nothing clears up after the killed
    // one in that case. The last check of this function allows for that.
    if (fs::exists(t) && ReadFile(t) == sample) {
        // A backup the killed run made: No to the restore, Yes to its overwrite.
        const bool backup = fs::exists(dir / "liu-uni.tab.bak");
        // Without a backup there is no question, and null is enough. With one, the No keeps the
        // table in place and the Yes lets the run replace the backup, which is the same original.
        const Outcome next = RunCli({dir.string()}, backup ? "n\ny\n" : nullptr);
        EXPECT_EQ(next.status, 0) << what << next.out << next.err;
    }
    EXPECT_EQ(ReadFile(t), patched) << what;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << what;
    // A lock file is still here when the killed run had put the patched table in place but had not
    // removed its lock, and no run followed. In that state the folder holds more than the two
    // names. Where no lock is left, exactly the two must remain.
    if (!fs::exists(dir / "liu-uni.tab.lock")) {
        EXPECT_EQ(Names(dir), kTableAndBackup) << what;
    }
}

// Kills 60 runs after delays spread over most of a run's length, where the stage test stops at
// known points. The kill may land in the middle of a write or between two steps; the folder has to
// be sound after each.
TEST(Cli, RunsKilledAtRandomMomentsNeverLeaveAPartialTable) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    // A fixed seed, so each execution of the test uses the same delays. Where a kill lands still
    // varies with the load of the machine.
    std::mt19937 random(20261222);
    std::uniform_int_distribution<int> delay(0, 6000);  // microseconds; a run takes about 7 ms
    int killed = 0, finished = 0, lost = 0;
    for (int k = 0; k < 60; ++k) {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        Child run = Spawn(OMBRIX_CLI, {dir.path().string()}, false);
        // The first is killed at once, before it can have finished: at least one kill happens.
        if (k > 0) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(run.pid, SIGKILL);
        // Waits for the process to be gone before the folder is looked at, so nothing changes
        // under the checks that follow. A run that had finished before the kill reports its own
        // status and no signal.
        const Outcome o = Finish(run);
        (o.signal == SIGKILL ? killed : finished) += 1;
        const std::string what = "kill #" + std::to_string(k);
        // The order of these two calls matters: the first judges the folder as the kill left it,
        // the second runs the program there and so mends it.
        lost += !ExpectTheOriginalSurvives(dir.path(), sample, patched, what);
        FinishAfterAKill(dir.path(), sample, patched, what);
    }
    EXPECT_GE(killed, 1) << "no run was killed";
    std::cout << "runs killed at random moments: " << killed << " killed, " << finished
              << " finished first, originals lost: " << lost << "\n";
}

// Stops the save at a known number of bytes through the system's file size limit, so a cut in the
// middle of the write is certain and not a matter of timing. The table keeps its bytes because the
// new one grows under another name.
TEST(Cli, ASaveStoppedByTheFileSizeLimitLeavesTheTableAndNoPartialOne) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", sample);
    // The signal's default action, as a user's shell gives it: the process ends
    // in the middle of writing the new table.
    const Outcome o = RunProgram(OMBRIX_CLI, {dir.path().string()}, nullptr, [] {
        // An ignored signal stays ignored across exec. If the test runner ignored SIGXFSZ, the
        // write would return an error in place of ending the process, and the test would check
        // something else.
        std::signal(SIGXFSZ, SIG_DFL);
        // Reads the present limits first, so that the hard limit goes back unchanged and the soft
        // one alone is lowered.
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Has to be less than the size of the new table, or the write never crosses the limit and
        // the run finishes normally.
        limit.rlim_cur = 50000;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    EXPECT_EQ(o.signal, SIGXFSZ) << o.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample) << "the table stays in its place";
    ExpectTheOriginalSurvives(dir.path(), sample, patched, "file-size limit");
    // The limit belonged to the one process that is gone, so the next run can write the whole
    // table.
    FinishAfterAKill(dir.path(), sample, patched, "file-size limit");
}

// Puts two conditions in one folder: a table with mode 0640 and an empty lock file that no process
// holds. The patch has to succeed, give the new table the same mode and remove the lock file.
TEST(Cli, TheNewTableKeepsTheOriginalsPermissionsAndALeftoverLockIsNoObstacle) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    fs::permissions(dir / "liu-uni.tab", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(dir / "liu-uni.tab.lock", {});  // what a killed run leaves; nobody holds it
    const Outcome o = RunCli({dir.path().string()});
    ASSERT_EQ(o.status, 0) << o.out;
    // The mode is compared exactly. A new file made with the usual mode would let others read a
    // table that its owner had closed to them.
    EXPECT_EQ(fs::status(dir / "liu-uni.tab").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Names(dir.path()), kTableAndBackup);
}

TEST(Cli, ArgumentsAndAnswersFromOutsideAreBounded) {
    // A folder name that is not UTF-8 would be read as another folder's name.
    ScratchDir dir;
    // The bytes FF and FE occur in no UTF-8 text, so this name is invalid at its first byte. The
    // folder is made and given a real table, which leaves the name as the one reason to refuse.
    const std::string badName = (dir.path() / "\xff\xfe").string();
    fs::create_directory(badName);
    WriteFile(fs::path(badName) / "liu-uni.tab", ReadFile(SampleTable()));
    const Outcome bad = RunCli({badName});
    // 2 is the status of a wrong argument, as in the usage tests; a run that started and failed
    // gives 1.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("not valid UTF-8"), std::string::npos) << bad.err;
    EXPECT_EQ(Names(badName), std::vector<std::string>{"liu-uni.tab"});

    // An answer line without end: the question is answered No, and the run ends.
    ScratchDir empty;
    // The hook puts /dev/zero in the place of standard input. It gives zero bytes without end and
    // never a line feed, so a reader that collects a line with no limit would not return.
    const Outcome zero = RunProgram(OMBRIX_CLI, {empty.path().string()}, nullptr, [] {
        const int fd = ::open("/dev/zero", O_RDONLY);
        ::dup2(fd, 0);
    });
    EXPECT_EQ(zero.status, 1);
    EXPECT_NE(zero.out.find("Error: 找不到檔案！"), std::string::npos) << zero.out;
    EXPECT_EQ(zero.out.find("指向"), std::string::npos) << "the answer was taken as Yes";
}

TEST(Cli, TheShippedProgramHoldsNoTestSwitches) {
    // Compares raw bytes of the executable, so a text counts wherever it stands in the file, as a
    // constant or as a symbol's name.
    const auto holds = [](const char* program, const std::string& text) {
        const Bytes bytes = ReadFile(program);
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    };
    for (const std::string text : {"OMBRIX_CLI_KILL_AT_STAGE", "CheckFileFault"}) {
        EXPECT_FALSE(holds(OMBRIX_CLI, text)) << text;
    }
    // The counter-check: the same search finds the text in the test build. Without it, a search
    // that finds nothing anywhere would pass the two checks above.
    EXPECT_TRUE(holds(OMBRIX_CLI_TEST, "OMBRIX_CLI_KILL_AT_STAGE")) << "the test build has the switch";
}

// A JSON number or Boolean by key, from the one object `check --json` prints.
std::string JsonValue(const std::string& json, const std::string& key) {
    // Looks for the key with its quotes, the colon and one space, exactly as the program lays out
    // its JSON. The quotes keep a key from matching inside a longer one: `"added"` is not found in
    // `"added_skipped"`.
    const auto at = json.find("\"" + key + "\": ");
    // A marker no expected value equals, so a missing key shows by name in the failure message.
    if (at == std::string::npos) return "<missing " + key + ">";
    // The 4 is two quotes, the colon and the space. In `{"bytes": 12,` the match is at 1, the key
    // has 5 letters, and 1 + 5 + 4 = 10 is the position of the digit 1.
    const auto start = at + key.size() + 4;
    // Ends at the comma, line feed or brace after the value. A string comes back with its quotes,
    // and one that held a comma would be cut there, so this serves numbers, Booleans and simple
    // strings. When no end is found the length is huge and substr stops at the end of the text.
    return json.substr(start, json.find_first_of(",\n}", start) - start);
}

// Takes the digest from the system's sha256sum, so the program's own figure is checked against
// another implementation. The output begins with the 64 hexadecimal digits, and the file name
// after them is not read. The path stands in single quotes in the command, so it must hold none
// itself. If the command cannot be started the result is empty.
std::string Hash(const fs::path& file) {
    const std::string command = "sha256sum '" + file.string() + "'";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[65] = {};
    const std::size_t got = pipe ? std::fread(buffer, 1, 64, pipe) : 0;
    if (pipe) ::pclose(pipe);
    return std::string(buffer, got);
}

// Works out each figure of the report from the sample and the expected table and compares it with
// what `check --json` prints. A wrong figure therefore fails even when the program is consistent
// with itself. Later parts use the same folder for a patched table and for --list.
TEST(Cli, CheckReportsWhatThePatchWouldDoAndWritesNothing) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", sample);
    const Outcome o = RunCli({"check", "--json", dir.path().string()});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"}) << "no file made, moved or left behind";
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);

    // The figures, worked out here from the sample and the expected result.
    Bytes tail;
    // `tail` receives the bytes after the sample's entries; their number is the expected
    // homophone_bytes.
    const std::vector<FileEntry> before = ParseTableFile(sample, &tail), after = ParseTableFile(patched);
    std::set<std::pair<KeyCode, char16_t>> seen;
    std::map<std::pair<KeyCode, char16_t>, bool> oldMarks;
    int repeats = 0;
    for (const auto& e : before) {
        // insert() returns false in .second when the pair is held already. The entries A, B, A
        // thus give one repeat, and the first A is the one that counts as kept.
        repeats += !seen.insert({e.code, e.character}).second;
        // insert() leaves an existing key alone, so for a repeated entry the first one's mark is
        // remembered.
        oldMarks.insert({{e.code, e.character}, e.mark});
    }
    int set = 0, cleared = 0;
    for (const auto& e : after) {
        const auto it = oldMarks.find({e.code, e.character});
        // Counts entries in both tables whose mark differs, by what the mark is afterwards. An
        // entry that is new in the result has no old mark and is left to the count of added ones.
        if (it != oldMarks.end() && it->second != e.mark) (e.mark ? set : cleared)++;
    }
    // Entries new in the result that the import table does not list are
    // carried over from shorter codes.
    const Bytes table = ReadFile(ResourceFile("import-table.bin"));
    std::set<std::pair<KeyCode, char16_t>> listed;
    char16_t character = 0;
    // Reads records of three bytes. The condition looks at the third byte's index, so an
    // incomplete record at the end is not touched.
    for (std::size_t i = 0; i + 2 < table.size(); i += 3) {
        // Bit 0x40 in the third byte says that the record names a character, which holds for the
        // records after it; any other record is a code of that character. For example 00 4E 40
        // sets U+4E00, and a following 01 02 00 lists code 0x000201 for it. All values are low
        // byte first.
        if (table[i + 2] & 0x40) {
            character = static_cast<char16_t>(table[i] | (table[i + 1] << 8));
        } else {
            listed.insert({static_cast<KeyCode>(table[i] | (table[i + 1] << 8) | (table[i + 2] << 16)), character});
        }
    }
    int added = 0, carried = 0;
    for (const auto& e : after) {
        // An entry of the sample is not an addition. `seen` holds each of its pairs once, so
        // repeats make no difference here.
        if (seen.count({e.code, e.character})) continue;
        ++added;
        // Each added entry is either in the import table or carried over, so `carried` is a part
        // of `added` and not a further number.
        carried += !listed.count({e.code, e.character});
    }
    // JsonValue returns a string value with its quotes, so the expected digest needs them too.
    std::string hash(1, '"');
    hash += Hash(dir / "liu-uni.tab");
    hash += '"';
    const std::map<std::string, std::string> expected = {
        {"bytes", std::to_string(sample.size())},
        {"sha256", hash},
        {"entries_loaded", std::to_string(before.size())},
        {"repeats_removed", std::to_string(repeats)},
        {"marks_set", std::to_string(set)},
        {"marks_cleared", std::to_string(cleared)},
        {"imported", std::to_string(added)},
        {"carried_over", std::to_string(carried)},
        {"homophone_bytes", std::to_string(tail.size())},
        {"entries_saved", std::to_string(after.size())},
        {"saved_bytes", std::to_string(patched.size())},
        {"already_patched", "false"},
    };
    // Goes on after a mismatch, and names the key, so one run of the test shows all the figures
    // that are off.
    for (const auto& [key, value] : expected) EXPECT_EQ(JsonValue(o.out, key), value) << key;
    EXPECT_NE(o.out.find("\"path\": \""), std::string::npos);

    // The table the patch writes is already patched, with the same options.
    WriteFile(dir / "liu-uni.tab", patched);
    const Outcome again = RunCli({"check", "--json", dir.path().string()});
    EXPECT_EQ(JsonValue(again.out, "already_patched"), "true") << again.out;
    EXPECT_EQ(JsonValue(again.out, "repeats_removed"), "0");
    EXPECT_EQ(JsonValue(again.out, "imported"), "0");
    // The same table with another option: dropping the homophones would still change it, so
    // "already patched" depends on the options and not on the table alone.
    const Outcome otherOptions = RunCli({"check", "--json", "--remove-homophones", dir.path().string()});
    EXPECT_EQ(JsonValue(otherOptions.out, "already_patched"), "false");

    // --list names each repeat, in key-code order, as the report counts them.
    WriteFile(dir / "liu-uni.tab", sample);
    const Outcome listed2 = RunCli({"check", "--list", dir.path().string()});
    ASSERT_EQ(listed2.status, 0);
    // A plain report has 12 lines, and --list adds one for each repeat and one for each mark that
    // changes. Repeats and changes are the numbers worked out above.
    EXPECT_EQ(static_cast<int>(std::count(listed2.out.begin(), listed2.out.end(), '\n')), 12 + repeats + set + cleared)
        << "the report's lines, one a repeat and one a changed mark";
}

// Cuts the sample to 5,000 bytes, which leaves a beginning that looks right and entries that are
// missing. Both commands that only read the table have to fail with the same text as the patch.
TEST(Cli, CheckAndExportOfABadTableFailAsThePatchWould) {
    ScratchDir dir;
    Bytes bad = ReadFile(SampleTable());
    bad.resize(5000);
    WriteFile(dir / "liu-uni.tab", bad);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"check", dir.path().string()},
             {"export", "--format=cin", dir.path().string(), (dir / "out.cin").string()}}) {
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 1) << args[0];
        // On standard error, where `check x > report.txt` does not hide it.
        EXPECT_EQ(o.err, "載入 liu-uni.tab...\nError: 讀取錯誤！\n原因：檔案格式不符，不是嘸蝦米參考檔。\n\n")
            << args[0];
        // Nothing on standard output, so a redirected report or export stays empty and cannot be
        // taken for a result.
        EXPECT_EQ(o.out, "") << args[0];
        // Shows as well that the export did not leave an empty or partial out.cin.
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"}) << args[0];
    }
}

TEST(Cli, ExportWritesThePatchedTableForOtherInputMethods) {
    // The sample's entries that no keys can type (a letter after a gap) are
    // left out of every export, and counted on standard error.
    const auto gap = [](const FileEntry& e) { return Spelled(e.code).empty(); };
    // Spelled() gives an empty string for a code that no sequence of keys produces.
    const std::vector<FileEntry> sampleEntries = ParseTableFile(ReadFile(SampleTable()));
    // Makes sure the sample has such entries. Without them the count of entries left out would be
    // tested with zero.
    ASSERT_TRUE(std::any_of(sampleEntries.begin(), sampleEntries.end(), gap));
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    std::vector<std::pair<std::string, std::string>> expected;
    std::size_t leftOut = 0;
    // Builds the rows an export must hold from the expected table of the patch, in its order. So
    // the test also shows that an export contains the patched table and not the one in the folder.
    for (const auto& e : ParseTableFile(ReadFile(Expected("import.tab")))) {
        if (gap(e)) {
            ++leftOut;
        } else {
            expected.push_back({Spelled(e.code), ToUtf8(std::u16string(1, e.character))});
        }
    }
    ASSERT_GT(leftOut, 0u);

    // --no-vrsf: the table's own codes and nothing else.
    for (const std::string format : {"cin", "rime"}) {
        const fs::path out = dir / ("liu." + format);
        const Outcome o = RunCli({"export", "--no-vrsf", "--format=" + format, dir.path().string(), out.string()});
        ASSERT_EQ(o.status, 0) << format << o.err;
        // The whole of standard error, so the notice comes once and no other message comes with
        // it.
        EXPECT_EQ(o.err, "ombrix-cli: " + std::to_string(leftOut) +
                             " entries left out: no keys type their codes (a key missing before a later one)\n");
        const Bytes text = ReadFile(out);
        const std::string all(text.begin(), text.end());
        EXPECT_EQ(all.find('\r'), std::string::npos) << format;
        EXPECT_FALSE(all.starts_with("\xEF\xBB\xBF")) << format << ": no byte order mark";
        std::istringstream lines(all);
        std::vector<std::pair<std::string, std::string>> got;
        std::string line;
        bool inTable = format == "rime" ? false : false, afterHeader = false;
        while (std::getline(lines, line)) {
            // A .cin file has its rows between two marker lines, as keys, tab, character. In the
            // RIME file they follow the header, whose last line is "...".
            if (format == "cin") {
                if (line == "%chardef begin")
                    inTable = true;
                else if (line == "%chardef end")
                    inTable = false;
                else if (inTable)
                    got.push_back({line.substr(0, line.find('\t')), line.substr(line.find('\t') + 1)});
            } else {
                // After the header, the line that turns comments off, then the entries.
                if (line == "...")
                    afterHeader = true;
                else if (afterHeader && line == "# no comment" && got.empty())
                    continue;
                else if (afterHeader && !line.empty()) {
                    // RIME puts the character before the keys. Turning the two round here lets
                    // both formats be compared with the same list.
                    got.push_back({line.substr(line.find('\t') + 1), line.substr(0, line.find('\t'))});
                }
            }
        }
        // Compares in order, with repeats: the order of the rows under one code is the order in
        // which an input method offers the characters.
        EXPECT_EQ(got, expected) << format;
        if (format == "cin") {
            // Lines of the .cin header, each with its line feed, so a value with something after
            // it does not pass. The two about key names hold the first and the last key.
            for (const char* head :
                 {"%gen_inp\n", "%ename liu\n", "%cname 嘸蝦米\n", "%encoding UTF-8\n", "%selkey 0123456789\n",
                  "%space_style 1\n", "%keyname begin\na\tA\n", "]\t]\n%keyname end\n"}) {
                EXPECT_NE(all.find(head), std::string::npos) << head;
            }
        } else {
            EXPECT_TRUE(all.find("---\nname: liu\nversion: \"1.3\"\nsort: original\n...\n\n# no comment\n") !=
                        std::string::npos)
                << all.substr(0, 200);
        }
    }
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(SampleTable())) << "the table itself is never touched";
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni.tab", "liu.cin", "liu.rime"}));
}

// The rows of each format's export as (keys, character), in the file's order.
std::vector<std::pair<std::string, std::string>> ExportedRows(const std::string& format, const std::string& text) {
    // Brings the four formats to one form so that they can be compared with the same expected
    // list. It finds the line that starts the rows, reads to the closing line or the end, and
    // splits each row into cells.
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(text);
    const bool rime = format == "rime";
    const std::string from = format == "cin"          ? "%chardef begin"
                             : format == "fcitx5"     ? "[Data]"
                             : format == "ibus-table" ? "BEGIN_TABLE"
                                                      : "# no comment";
    // Empty for the formats with no closing line, fcitx5 and rime, whose rows go on to the end of
    // the text.
    const std::string to = format == "cin" ? "%chardef end" : format == "ibus-table" ? "END_TABLE" : "";
    bool in = false;
    for (std::string line; std::getline(lines, line);) {
        // Drops the header, the starting line included: `in` becomes true on that line, and
        // reading begins with the next one.
        if (!in) {
            in = line == from;
            continue;
        }
        if (!to.empty() && line == to) break;
        std::vector<std::string> cells;
        std::istringstream split(line);
        // fcitx5 separates keys and character with a space, the others with tabs.
        for (std::string cell; std::getline(split, cell, format == "fcitx5" ? ' ' : '\t');) cells.push_back(cell);
        // Records a failure and goes on, so the rows after a bad one are still compared. Cells
        // after the second are not looked at.
        if (cells.size() < 2) {
            ADD_FAILURE() << format << ": not a row: " << line;
            continue;
        }
        rows.emplace_back(rime ? cells[1] : cells[0], rime ? cells[0] : cells[1]);
    }
    return rows;
}

// Each code's 2nd to 5th candidate as a code of its own, the code and v, r,
// s or f, merged in key-code order among the table's codes: a fifth key
// right after its four, the letters in key order; a letter that makes a code
// of the table adds nothing. Every format the same, and --no-vrsf none.
TEST(Cli, ExportAddsACodeForEachCodesSecondToFifthCandidateInKeyCodeOrder) {
    // A table of cases small enough to follow by hand, exported in four formats, with and without
    // the added codes. --no-import keeps the import table out, so the rows depend on these entries
    // alone.
    ScratchDir dir;
    std::vector<FileEntry> entries;
    for (const auto& [keys, characters] : std::vector<std::pair<std::string, std::u16string>>{{"a", u"一二三"},
                                                                                              {"abcd", u"五六七八九"},
                                                                                              {"abce", u"十"},
                                                                                              {"av", u"四"},
                                                                                              {"b", u"甲乙"},
                                                                                              {"bu", u"丙"},
                                                                                              {"bw", u"丁"}}) {
        // Each character becomes an entry of its own under the same code, and their order makes
        // them first, second and further candidates.
        for (const char16_t c : characters) entries.push_back({Code(keys), c});
    }
    WriteFile(dir / "liu-uni.tab", MakeTableFile(entries));
    const std::vector<std::pair<std::string, std::string>> table = {
        {"a", "一"},    {"a", "二"},    {"a", "三"},  {"abcd", "五"}, {"abcd", "六"}, {"abcd", "七"}, {"abcd", "八"},
        {"abcd", "九"}, {"abce", "十"}, {"av", "四"}, {"b", "甲"},    {"b", "乙"},    {"bu", "丙"},   {"bw", "丁"}};
    // `a` has three characters: `av` for the second is a code of the table already and adds
    // nothing, `ar` gives 三. `abcd` has five and gets v, r, s and f for 六, 七, 八 and 九. `b` has two
    // and gets `bv` for 乙. That is 1 + 4 + 1 = 6 codes, the number in the message on standard
    // error. The first candidate needs no added code.
    const std::vector<std::pair<std::string, std::string>> withSelections = {
        {"a", "一"},     {"a", "二"},     {"a", "三"},    {"abcd", "五"},  {"abcd", "六"},
        {"abcd", "七"},  {"abcd", "八"},  {"abcd", "九"}, {"abcdf", "九"}, {"abcdr", "七"},
        {"abcds", "八"}, {"abcdv", "六"}, {"abce", "十"}, {"ar", "三"},    {"av", "四"},
        {"b", "甲"},     {"b", "乙"},     {"bu", "丙"},   {"bv", "乙"},    {"bw", "丁"}};
    const struct {
        const char* format;
        const char* fiveKeys;  // the header's line that allows codes of five keys
    } cases[] = {
        {"cin", nullptr}, {"fcitx5", "\nLength=5\n"}, {"ibus-table", "\nMAX_KEY_LENGTH = 5\n"}, {"rime", nullptr}};
    for (const auto& c : cases) {
        for (const bool vrsf : {true, false}) {
            SCOPED_TRACE(std::string(c.format) + (vrsf ? "" : " --no-vrsf"));
            std::vector<std::string> args = {"export", std::string("--format=") + c.format, "--no-import"};
            if (!vrsf) args.push_back("--no-vrsf");
            // "-" sends the export to standard output, so nothing is written into the folder that
            // all eight runs read.
            args.insert(args.end(), {dir.path().string(), "-"});
            const Outcome o = RunCli(args);
            ASSERT_EQ(o.status, 0) << o.err;
            // Without the added codes there is no message at all.
            EXPECT_EQ(o.err, vrsf ? "v/r/s/f 選字：加入 6 碼\n" : "");
            EXPECT_EQ(ExportedRows(c.format, o.out), vrsf ? withSelections : table);
            // The header line is expected in both runs, with and without the added codes. A null
            // means that the format is not checked for such a line.
            if (c.fiveKeys) {
                EXPECT_NE(o.out.find(c.fiveKeys), std::string::npos) << c.fiveKeys;
            }
        }
    }
    // RIME's speller takes five keys.
    const fs::path rime = dir / "rime";
    fs::create_directories(rime);
    // Given a folder as its output, the RIME export writes its files there, and one of them is the
    // schema.
    ASSERT_EQ(RunCli({"export", "--format=rime", "--no-import", dir.path().string(), rime.string()}).status, 0);
    const Bytes schema = ReadFile(rime / "liu.schema.yaml");
    EXPECT_NE(std::string(schema.begin(), schema.end()).find("\n  max_code_length: 5\n"), std::string::npos);
}

// lookup on a table of cases: each character's codes, shortest first by the
// marks' effective length (keys, plus one for a later candidate), ties in
// key-code order; a repeat the decoder removes is not shown; a character
// outside the BMP is one; the user's characters only --as-patched.
TEST(Cli, LookupPrintsEachCharactersCodesShortestFirst) {
    ScratchDir dir;
    std::vector<FileEntry> entries;
    // In UTF-16 this is a surrogate pair, so the loop below makes two entries of it under `d`,
    // after 四. lookup has to show them as one character at place 2, not as two at places 2 and 3.
    const std::u16string wide = u"\U00020000";  // two entries of the table
    for (const auto& [keys, characters] :
         std::vector<std::pair<std::string, std::u16string>>{{"a", u"一二"},
                                                             {"b", u"二"},
                                                             {"c", u"三三"},  // a repeat
                                                             {"d", u"四" + wide},
                                                             {"e", u"六七"},
                                                             {"ef", u"五"},
                                                             {"g", u"六五"},
                                                             {"hij", u"五"},
                                                             {"k", u"七八五"}}) {
        for (const char16_t c : characters) entries.push_back({Code(keys), c});
    }
    WriteFile(dir / "liu-uni.tab", MakeTableFile(entries));
    // An additions file beside the table. Plain lookup answers from the table alone; with
    // --as-patched the file counts, unless --no-add leaves it out.
    const std::string add = "xyz 九\n";
    WriteFile(dir / "liu-uni-add.txt", Bytes(add.begin(), add.end()));
    const std::string path = dir.path().string();
    // 五 shows the order: `ef` costs 2 keys, `g:2` and `k:3` cost 1 key and one more for a later
    // place, and `hij` costs 3. The three that cost 2 stand in key-code order, and `hij` comes
    // last. A place is printed from the second on. The status is 1 as soon as one of the
    // characters has no code, though the others are still answered.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* out;
    } cases[] = {
        {{path, "二"}, 0, "二\tb a:2\n"},
        {{path, "三"}, 0, "三\tc\n"},
        {{path, "𠀀四"}, 0, "𠀀\td:2\n四\td\n"},
        {{path, "五"}, 0, "五\tef g:2 k:3 hij\n"},
        {{path, "一無"}, 1, "一\ta\n無\t（無）\n"},
        {{path, "九"}, 1, "九\t（無）\n"},
        {{"--as-patched", "--no-import", path, "九"}, 0, "九\txyz\n"},
        {{"--as-patched", "--no-import", "--no-add", path, "九"}, 1, "九\t（無）\n"},
        {{"--json", path, "二無𠀀"},
         1,
         "{\"characters\": [{\"character\": \"二\", \"codes\": [{\"code\": \"b\", \"position\": 1}, {\"code\": \"a\", "
         "\"position\": 2}]}, {\"character\": \"無\", \"codes\": []}, {\"character\": \"𠀀\", \"codes\": [{\"code\": "
         "\"d\", \"position\": 2}]}]}\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"lookup"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, c.status) << args.back();
        // Compared as a whole, so spacing, the order of the characters asked for and the last line
        // feed are fixed as well.
        EXPECT_EQ(o.out, c.out) << args.back();
        EXPECT_EQ(o.err, "") << args.back();
    }
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni-add.txt", "liu-uni.tab"})) << "nothing written";
}

// Runs check and lookup on the same damaged table and compares their messages with each other and
// with the written text. The two commands cannot drift apart unnoticed.
TEST(Cli, LookupOfATableThatCannotBeLoadedSaysWhyAsCheckDoes) {
    ScratchDir dir;
    Bytes bad = ReadFile(SampleTable());
    bad.resize(5000);
    WriteFile(dir / "liu-uni.tab", bad);
    const Outcome check = RunCli({"check", dir.path().string()});
    const Outcome o = RunCli({"lookup", dir.path().string(), "一"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "載入 liu-uni.tab...\nError: 讀取錯誤！\n原因：檔案格式不符，不是嘸蝦米參考檔。\n\n");
    EXPECT_EQ(o.err, check.err);
}

// True when `text` is strict UTF-8 JSON to Python's own decoder and parser.
bool IsStrictUtf8Json(const std::string& text, std::string& why) {
    // Goes through a file because Python is to read raw bytes and decode them strictly itself.
    // Both steps raise an error on bad input, which gives a status other than 0, and Python's
    // message comes back in `why`. A lone surrogate passes when it is written as an escape but not
    // as raw bytes.
    ScratchDir dir;
    WriteFile(dir / "out.json", Bytes(text.begin(), text.end()));
    const Outcome o =
        RunProgram("/usr/bin/python3",
                   {"-c", "import json,sys; json.loads(open(sys.argv[1], 'rb').read().decode('utf-8', 'strict'))",
                    (dir / "out.json").string()});
    why = o.err;
    return o.status == 0;
}

TEST(Cli, ExportWritesACharacterOutsideTheBmpWholeAndNeverAControlCharacterOrHalfAPair) {
    // 0x10000 + (0xD840 - 0xD800) * 0x400 + (0xDC00 - 0xDC00) = 0x20000; with 0xDC01 it is one
    // more. The two characters share their high half, so under one code the high half stands twice
    // without being a repeat.
    constexpr char16_t hi = 0xD840, a = 0xDC00, b = 0xDC01;  // U+20000 and U+20001
    const struct {
        const char* what;
        std::vector<FileEntry> entries;
        const char* says;  // on standard error when refused; null when written
    } cases[] = {
        {"two different pairs under one code",
         {{Code("ab"), hi}, {Code("ab"), a}, {Code("ab"), hi}, {Code("ab"), b}},
         nullptr},
        {"a lone high surrogate",
         {{Code("ab"), u'甲'}, {Code("ab"), hi}},
         "ombrix-cli: U+D840 under ab is half of a surrogate pair, no character; nothing written\n"},
        {"a high half ending one code, a low half starting the next",
         {{Code("abc"), hi}, {Code("abd"), a}},
         "ombrix-cli: U+D840 under abc is half of a surrogate pair, no character; nothing written\n"},
        {"a lone low surrogate",
         {{Code("ab"), b}, {Code("ac"), u'甲'}},
         "ombrix-cli: U+DC01 under ab is half of a surrogate pair, no character; nothing written\n"},
        {"a line feed",
         {{Code("ab"), u'甲'}, {Code("ac"), u'\n'}},
         "ombrix-cli: U+000A under ac is a control character, not one to type; nothing written\n"},
        {"a NUL",
         {{Code("ab"), u'\0'}},
         "ombrix-cli: U+0000 under ab is a control character, not one to type; nothing written\n"},
        {"a DEL",
         {{Code("ab"), u'\x7F'}},
         "ombrix-cli: U+007F under ab is a control character, not one to type; nothing written\n"},
    };
    for (const auto& c : cases) {
        for (const std::string format : {"cin", "fcitx5", "ibus-table", "rime"}) {
            SCOPED_TRACE(std::string(c.what) + ", " + format);
            ScratchDir dir;
            const Bytes table = MakeTableFile(c.entries);
            WriteFile(dir / "liu-uni.tab", table);
            // Without the import, which would add candidates under these codes.
            const Outcome o = RunCli(
                {"export", "--format=" + format, "--no-import", dir.path().string(), (dir / "out.txt").string()});
            // A refusal names the first offending entry and its code, and the export stops as a
            // whole: no out.txt is left, not even one with the good rows.
            if (c.says) {
                EXPECT_EQ(o.status, 1);
                EXPECT_EQ(o.err, c.says);
                EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
                continue;
            }
            ASSERT_EQ(o.status, 0) << o.err;
            const Bytes out = ReadFile(dir / "out.txt");
            const std::string text(out.begin(), out.end());
            // Each pair one four-byte UTF-8 character, in the table's order.
            const std::string first = "\xF0\xA0\x80\x80", second = "\xF0\xA0\x80\x81";
            const auto at1 = text.find(first), at2 = text.find(second);
            EXPECT_NE(at1, std::string::npos);
            EXPECT_NE(at2, std::string::npos);
            // The order has to be kept. If the second high half were dropped as a repeat of the
            // first, the second character would be missing or broken.
            EXPECT_LT(at1, at2);
            // The byte ED begins the three-byte form of U+D000 to U+DFFF, which includes the
            // surrogates. This table holds nothing else from that range, so its absence is enough.
            EXPECT_EQ(text.find("\xED"), std::string::npos) << "no surrogate written as three bytes";
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), table);
        }
    }
}

TEST(Cli, CheckJsonIsValidUtf8WhateverTheTableHoldsAndSaysWhetherHomophonesStay) {
    // Puts characters into a table that JSON or UTF-8 cannot carry as they are and has Python
    // parse the report. Further parts, each on a table of its own, check how pairs are counted and
    // when homophones_kept is true.
    constexpr char16_t hi = 0xD840, lo = 0xDC00;
    ScratchDir dir;
    // A repeated lone high surrogate, a repeated pair, a repeated quote and
    // control character: each repeat is listed by --list.
    WriteFile(dir / "liu-uni.tab", MakeTableFile({{Code("ab"), hi},
                                                  {Code("ab"), hi},
                                                  {Code("ac"), hi},
                                                  {Code("ac"), lo},
                                                  {Code("ac"), hi},
                                                  {Code("ac"), lo},
                                                  {Code("ad"), u'"'},
                                                  {Code("ad"), u'"'},
                                                  {Code("ae"), u'\x01'},
                                                  {Code("ae"), u'\x01'}}));
    const Outcome o = RunCli({"check", "--json", "--list", "--no-import", dir.path().string()});
    ASSERT_EQ(o.status, 0) << o.err;
    std::string why;
    EXPECT_TRUE(IsStrictUtf8Json(o.out, why)) << why << o.out;
    // Half a pair has no UTF-8 form, so it is written as an escape of six ASCII characters. The
    // raw string literal keeps the backslash as it is.
    EXPECT_NE(o.out.find(R"({"keys": "ab", "character": "\uD840"})"), std::string::npos) << o.out;
    // The whole pair is written as one UTF-8 character of four bytes and not as two escapes.
    EXPECT_NE(o.out.find("{\"keys\": \"ac\", \"character\": \"\xF0\xA0\x80\x80\"}"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find(R"({"keys": "ad", "character": "\""})"), std::string::npos) << o.out;
    // One repeat each under `ab`, `ac`, `ad` and `ae` makes 4. Counted by entries, the pair under
    // `ac` would add two and give 5.
    EXPECT_EQ(JsonValue(o.out, "repeats_removed"), "4") << "a repeated pair is one repeat";

    // A repeated pair whose halves stand in two groups of its code, another
    // code's entry between them, is one character as the patch removes it;
    // halves that another entry of their code keeps apart are two.
    for (const bool apart : {false, true}) {
        SCOPED_TRACE(apart ? "halves kept apart by 甲" : "halves in two groups");
        // The entries of `ab` are a pair, then a high half whose low half comes after an entry of
        // `abc`. With `apart`, 甲 under `ab` stands between the halves as well. Sorted by code, the
        // halves are neighbours in the first case and are not in the second.
        std::vector<FileEntry> entries = {{Code("ab"), hi}, {Code("ab"), lo}, {Code("ab"), hi}, {Code("abc"), u'乙'}};
        if (apart) entries.push_back({Code("ab"), u'甲'});
        entries.push_back({Code("ab"), lo});
        WriteFile(dir / "liu-uni.tab", MakeTableFile(entries));
        const Outcome split = RunCli({"check", "--json", "--list", "--no-import", dir.path().string()});
        ASSERT_EQ(split.status, 0) << split.err;
        if (!apart) {
            EXPECT_EQ(JsonValue(split.out, "repeats_removed"), "1") << split.out;
            EXPECT_NE(split.out.find("{\"keys\": \"ab\", \"character\": \"\xF0\xA0\x80\x80\"}"), std::string::npos)
                << split.out;
        } else {
            // Apart from its low half, the second high half is a repeat of its own and is listed
            // as the escape.
            EXPECT_NE(split.out.find(R"({"keys": "ab", "character": "\uD840"})"), std::string::npos) << split.out;
        }
    }

    // A pair whose mark changes is one character in mark_changes and in the
    // marks' counts, as in repeats.
    WriteFile(dir / "liu-uni.tab",
              MakeTableFile({{Code("ab"), hi}, {Code("ab"), lo}, {Code("abc"), hi}, {Code("abc"), lo}}));
    const Outcome marked = RunCli({"check", "--json", "--list", "--no-import", dir.path().string()});
    ASSERT_EQ(marked.status, 0) << marked.err;
    // The character stands under `ab` and `abc`, and the mark goes to the longer code. Two entries
    // change, but they are one character, so the count is 1 and the list has one row, from 0 to 1.
    EXPECT_EQ(JsonValue(marked.out, "marks_set"), "1") << marked.out;
    EXPECT_NE(marked.out.find("\"mark_changes\": [{\"keys\": \"abc\", \"character\": \"\xF0\xA0\x80\x80\", "
                              "\"from\": 0, \"to\": 1}]"),
              std::string::npos)
        << marked.out;

    // Homophones are kept unless asked to go and there are some to drop.
    const Bytes withTail = MakeTableFile({{Code("ab"), u'甲'}}, Bytes{1, 2, 3, 4});
    // The same single entry with and without bytes after it. Just one of the four combinations
    // gives "false": homophones are there and the option asks to drop them. Where there is nothing
    // to drop the option changes nothing.
    const Bytes withoutTail = MakeTableFile({{Code("ab"), u'甲'}});
    const struct {
        const Bytes* table;
        bool remove;
        const char* kept;
    } cases[] = {
        {&withTail, false, "true"},
        {&withTail, true, "false"},
        {&withoutTail, false, "true"},
        {&withoutTail, true, "true"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "liu-uni.tab", *c.table);
        std::vector<std::string> args = {"check", "--json"};
        if (c.remove) args.push_back("--remove-homophones");
        args.push_back(dir.path().string());
        const Outcome k = RunCli(args);
        ASSERT_EQ(k.status, 0) << k.err;
        EXPECT_EQ(JsonValue(k.out, "homophones_kept"), c.kept) << (c.table == &withTail) << c.remove;
    }
}

// A path to a file in place of a folder: messages, backup and result all take their names from
// that file, so liu-uni2.tab gets liu-uni2.tab.bak.
TEST(Cli, PatchingATableFileByNameKeepsItsBackupBesideIt) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni2.tab", ReadFile(SampleTable()));
    const Outcome o = RunCli({"patch", (dir / "liu-uni2.tab").string()});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_NE(o.out.find("載入 liu-uni2.tab... OK"), std::string::npos) << o.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni2.tab"), ReadFile(Expected("import.tab")));
    EXPECT_EQ(ReadFile(dir / "liu-uni2.tab.bak"), ReadFile(SampleTable()));
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni2.tab", "liu-uni2.tab.bak"}));
}

TEST(Cli, UsageErrorsHelpAndVersion) {
    ScratchDir dir;
    // Each case must end with status 2 before any work is done. Several of them name a real
    // folder, so a mistake that was ignored would go on to patch or report.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } mistakes[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"check", dir.path().string(), "b"}, "more than one path: 'b'"},
        // A mistyped command is not taken for a folder to patch.
        {{"chek"}, "unknown command 'chek'"},
        {{"chek", dir.path().string()}, "unknown command 'chek'"},
        {{"--help", "extra"}, "--help takes no other arguments"},
        {{"-h", "extra"}, "-h takes no other arguments"},
        {{"check", "--version", dir.path().string()}, "--version takes no other arguments"},
        {{"restore", "--no-import", dir.path().string()}, "unknown option '--no-import'"},
        {{"patch", "--yes", dir.path().string()}, "unknown option '--yes'"},
        {{"restore", dir.path().string(), "b"}, "more than one path: 'b'"},
        {{"export", "--format=xml", "out"}, "unknown format '--format=xml'"},
        {{"--add=x", "--no-add"}, "--add= and --no-add exclude each other"},
        {{"install", dir.path().string()}, "install and uninstall need --for="},
        {{"install", "--for=kime", dir.path().string()}, "unknown input method '--for=kime'"},
        {{"uninstall", "--for=kime"}, "unknown input method '--for=kime'"},
        {{"uninstall", "--for=hime", dir.path().string()}, "uninstall takes --for=INPUT-METHOD and --id=ID only"},
    };
    for (const auto& m : mistakes) {
        const Outcome o = RunCli(m.args);
        EXPECT_EQ(o.status, 2) << m.says;
        EXPECT_NE(o.err.find(m.says), std::string::npos) << o.err;
        // Exactly one line: the message alone, without the help text after it.
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_EQ(o.out, "") << m.says;
    }
    for (const char* asked : {"--help", "-h"}) {
        const Outcome help = RunCli({asked});
        EXPECT_EQ(help.status, 0) << asked;
        EXPECT_NE(help.out.find("--remove-homophones"), std::string::npos) << asked;
    }
    // Every choice the commands take (the argument tests show each is taken) is
    // listed in the help, and nothing else.
    const std::string help = RunCli({"--help"}).out;
    // The choices as the program has to list them. They are compared with the help as sets, so a
    // format or an input method added to the program without a line here fails, and so does the
    // reverse.
    const struct {
        const char* command;
        const char* option;
        std::set<std::string> choices;
    } listed[] = {
        {"export", "--format=", {"cin", "fcitx5", "ibus-table", "rime"}},
        {"install", "--for=", {"hime", "gcin", "fcitx5", "ibus-table", "rime"}},
        {"uninstall", "--for=", {"hime", "gcin", "fcitx5", "ibus-table", "rime"}},
    };
    for (const auto& l : listed) {
        SCOPED_TRACE(l.command);
        const std::string start = std::string("ombrix-cli ") + l.command + " " + l.option;
        const auto at = help.find(start);
        ASSERT_NE(at, std::string::npos) << help;
        const auto from = at + start.size();
        // Takes the text after the option up to the next space or line feed and splits it at the
        // bars. `cin|rime OUTPUT` would give the two words cin and rime.
        std::istringstream words(help.substr(from, help.find_first_of(" \n", from) - from));
        std::set<std::string> choices;
        for (std::string word; std::getline(words, word, '|');) choices.insert(word);
        EXPECT_EQ(choices, l.choices);
    }
    const Outcome version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    // The whole output, so this line has to change together with the program's version.
    EXPECT_EQ(version.out, "Ombrix Ver 1.3\n");
    const Outcome about = RunCli({"--about"});
    EXPECT_EQ(about.status, 0);
    EXPECT_NE(about.out.find("關於 Ombrix"), std::string::npos);
    EXPECT_NE(about.out.find("編碼成員\n──────\n"), std::string::npos) << about.out;
    EXPECT_NE(about.out.find("注意：Patch後的參考檔僅保證能在「Kestrune」中正常使用。"), std::string::npos);
}

// A program that blocks where it must refuse ends the test instead of hanging it.
void NoLongerThan(unsigned seconds) { ::alarm(seconds); }

// Another account, through setpriv with a numeric user and group.
constexpr const char* kOtherAccount[] = {"--reuid=12345", "--regid=12345", "--clear-groups"};
Outcome RunAsOtherAccount(const std::vector<std::string>& args, const char* input = nullptr) {
    // setpriv takes its own options first, then the program and then that program's arguments.
    // Changing the account needs root, so the tests that call this check for root before they do.
    std::vector<std::string> all(std::begin(kOtherAccount), std::end(kOtherAccount));
    all.push_back(OMBRIX_CLI);
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("/usr/bin/setpriv", all, input);
}

TEST(Cli, OddFilesWhereTheTableShouldBeAreRefusedAtOnce) {
    // Puts something that is no table in the table's place and runs both commands on it. Each run
    // has to end by itself, with the reason, and leave the folder as it was.
    const Bytes sample = ReadFile(SampleTable());
    // `make` receives the path where the table would be and puts the odd thing there.
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"a pipe", [](const fs::path& t) { ::mkfifo(t.c_str(), 0644); }, "原因：liu-uni.tab 不是一般檔案。"},
        {"a folder", [](const fs::path& t) { fs::create_directory(t); }, "原因：liu-uni.tab 不是一般檔案。"},
        {"4 GiB and a table more",
         [&](const fs::path& t) {
             WriteFile(t, sample);
             // The size is 2^32 plus the size of the sample, which is the sample's size again once
             // it is cut to 32 bits. The file also begins with a real table, so a size kept in 32
             // bits would make it look right. Growing a file this way adds a hole, so it takes
             // hardly any disk space.
             fs::resize_file(t, (std::uintmax_t{1} << 32) + sample.size());
         },
         "原因：檔案格式不符，不是嘸蝦米參考檔。"},
    };
    for (const auto& c : cases) {
        for (const char* command : {"patch", "check"}) {
            ScratchDir dir;
            c.make(dir / "liu-uni.tab");
            // Opening a pipe that has no writer blocks. The alarm stays set across exec and ends
            // such a run after 20 seconds, which then shows as a signal in place of status 1.
            const Outcome o = RunProgram(OMBRIX_CLI, {command, dir.path().string()}, nullptr, [] { NoLongerThan(20); });
            EXPECT_EQ(o.status, 1) << c.name << " " << command << " signal " << o.signal;
            // check reports its errors on standard error, the patch on standard output with its
            // other messages.
            const std::string& said = std::string(command) == "check" ? o.err : o.out;
            EXPECT_NE(said.find(std::string("Error: 讀取錯誤！\n") + c.reason), std::string::npos)
                << c.name << " " << command << "\n"
                << said;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"}) << c.name << " " << command;
        }
    }
}

// The folder the user names holds a link, the real table lies elsewhere. The work has to happen
// beside the real file, and the link has to stay one.
TEST(Cli, ALinkedTableIsPatchedBesideItsFile) {
    const Bytes sample = ReadFile(SampleTable());
    ScratchDir dir;
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "kestrune");
    WriteFile(dir / "real" / "liu-uni.tab", sample);
    // A relative target counts from the folder of the link and not from the working folder of the
    // test, hence the step up to `real`.
    fs::create_symlink("../real/liu-uni.tab", dir / "kestrune" / "liu-uni.tab");
    // The second round meets a patched table with its backup and gets no answers. It has to
    // succeed too and leave the same two files, so following the link works in both states.
    for (int run = 0; run < 2; ++run) {
        const Outcome o = RunCli({(dir / "kestrune").string()});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("參考檔是一個連結，改為處理它所指向的檔案 \"" + fs::canonical(dir / "real").string() +
                             "/liu-uni.tab\""),
                  std::string::npos)
            << o.out;
        EXPECT_TRUE(fs::is_symlink(dir / "kestrune" / "liu-uni.tab"));
        // Neither a backup nor a lock file may appear beside the link.
        EXPECT_EQ(Names(dir / "kestrune"), std::vector<std::string>{"liu-uni.tab"});
        EXPECT_EQ(Names(dir / "real"), kTableAndBackup);
        EXPECT_EQ(ReadFile(dir / "real" / "liu-uni.tab"), ReadFile(Expected("import.tab")));
        EXPECT_EQ(ReadFile(dir / "real" / "liu-uni.tab.bak"), sample) << "run " << run;
    }
}

TEST(Cli, APlantedTemporaryNameIsPassedOverAndLeftAlone) {
    // Something stands already under the name the new table is first written to. The program has
    // to get by without that name: the patch succeeds, and what stood there is still there
    // afterwards.
    const Bytes sample = ReadFile(SampleTable());
    const struct {
        const char* name;
        std::function<void(const fs::path&, const fs::path&)> plant;  // the name, a file elsewhere
    } cases[] = {
        {"a folder", [](const fs::path& p, const fs::path&) { fs::create_directory(p); }},
        {"a link to another file", [](const fs::path& p, const fs::path& f) { fs::create_symlink(f, p); }},
        {"another account's file",
         [](const fs::path& p, const fs::path&) {
             WriteFile(p, {7});
             [[maybe_unused]] const int ignored = ::chown(p.c_str(), 12345, 12345);
         }},
    };
    for (const auto& c : cases) {
        ScratchDir dir, elsewhere;
        WriteFile(elsewhere / "keep", {1, 2, 3});
        WriteFile(dir / "liu-uni.tab", sample);
        c.plant(dir / "liu-uni.tab.ombrix-new", elsewhere / "keep");
        const Outcome o = RunCli({dir.path().string()});
        EXPECT_EQ(o.status, 0) << c.name << o.out << o.err;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab"))) << c.name;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << c.name;
        // Writing through the planted link would have changed this file in another folder.
        EXPECT_EQ(ReadFile(elsewhere / "keep"), (Bytes{1, 2, 3})) << c.name;
        // The planted name is still in place, and whatever other name the run used for its work is
        // gone.
        EXPECT_EQ(Names(dir.path()),
                  (std::vector<std::string>{"liu-uni.tab", "liu-uni.tab.bak", "liu-uni.tab.ombrix-new"}))
            << c.name;
    }
}

TEST(Cli, AnotherAccountMeetsTheSameLockAndALockItCannotOpenStopsIt) {
    // Root starts one process as itself and another under a different account, so both sides of
    // the lock can be tried. Without root, setpriv cannot change the account and there is nothing
    // to test.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second account";
    const Bytes sample = ReadFile(SampleTable());
    const Bytes other = ReadFile(Expected("noimport.tab"));
    ScratchDir dir;
    // Open to all accounts, so that the folder's mode is not what stops the second one.
    fs::permissions(dir.path(), fs::perms::all);
    WriteFile(dir / "liu-uni.tab", sample);
    WriteFile(dir / "liu-uni.tab.bak", other);
    fs::permissions(dir / "liu-uni.tab", fs::perms::all);

    // A run of root's, under a umask that would keep the lock file from the
    // others, waits at the restore question while the other account tries.
    Child first = Spawn(OMBRIX_CLI, {dir.path().string()}, true, [] { ::umask(077); });
    std::string prompt;
    // One byte at a time, so that nothing after the prompt is taken out of the pipe and the loop
    // ends as soon as the run begins to wait. When the pipe closes, read() no longer returns 1,
    // and the loop ends then too.
    char c = 0;
    while (prompt.find("[y/N] ") == std::string::npos && ::read(first.err, &c, 1) == 1) prompt += c;
    ASSERT_TRUE(fs::exists(dir / "liu-uni.tab.lock"));
    // Starts while the first run waits with the lock. The message has to say that another run is
    // at work, which needs the lock file to be open to this account in spite of the first run's
    // umask.
    const Outcome second = RunAsOtherAccount({dir.path().string()});
    EXPECT_EQ(second.status, 1) << second.out << second.err;
    EXPECT_NE(second.out.find("Error: 另一個 Ombrix 正在處理此參考檔，請等它完成後再試！"), std::string::npos)
        << second.out << second.err;
    [[maybe_unused]] const ssize_t written = ::write(first.in, "n\ny\n", 4);
    EXPECT_EQ(Finish(first).status, 0);
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
    EXPECT_EQ(Names(dir.path()), kTableAndBackup);

    // A lock file the other account may not open (another account's, made
    // 0600 by an older run that was killed): it changes nothing.
    WriteFile(dir / "liu-uni.tab", sample);
    // With the backup gone there is no question, so the lock is the first thing this run can fail
    // on.
    fs::remove(dir / "liu-uni.tab.bak");
    WriteFile(dir / "liu-uni.tab.lock", {});
    // Mode 0600 and owned by root, so the other account cannot open the lock file, though it may
    // write in the folder.
    fs::permissions(dir / "liu-uni.tab.lock", fs::perms::owner_read | fs::perms::owner_write);
    const Outcome refused = RunAsOtherAccount({dir.path().string()});
    EXPECT_EQ(refused.status, 1);
    // Rights to the folder would not open another account's file: the lock
    // line and the system's reason, never the administrator line.
    EXPECT_NE(refused.out.find("Error: 無法鎖定參考檔（" + (dir / "liu-uni.tab.lock").string() +
                               "），未做任何修改！\n原因：Permission denied\n"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find("系統管理員"), std::string::npos) << refused.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
    // A lock that could not be opened is not this run's to remove, and it stays.
    EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni.tab", "liu-uni.tab.lock"}));
}

TEST(Cli, RestoreUndoesAPatchInOneStepAfterOneQuestion) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    // Patches the sample so that there is something to undo. An ASSERT in here leaves only this
    // lambda and not the test; the failure is recorded all the same.
    const auto patchedFolder = [&](ScratchDir& dir) {
        WriteFile(dir / "liu-uni.tab", sample);
        ASSERT_EQ(RunCli({dir.path().string()}).status, 0);
        ASSERT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
    };
    const struct {
        const char* what;
        std::vector<std::string> options;
        const char* input;  // the answers; null: standard input closed
        bool undone;
    } cases[] = {
        {"answered y", {}, "y\n", true},
        {"answered YES", {}, "YES\n", true},
        {"--yes asks nothing", {"--yes"}, nullptr, true},
        {"answered n", {}, "n\n", false},
        {"no answer at all", {}, nullptr, false},
        {"an empty answer", {}, "\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        patchedFolder(dir);
        std::vector<std::string> args = {"restore"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(dir.path().string());
        const Outcome o = RunCli(args, c.input);
        // The question comes unless --yes is given, which is the one option in these cases.
        const bool asked = c.options.empty();
        // The question is on standard error, never in what standard output carries.
        EXPECT_EQ(o.err.find("[y/N] ") != std::string::npos, asked) << o.err;
        EXPECT_EQ(o.out.find("[y/N]"), std::string::npos) << o.out;
        if (c.undone) {
            EXPECT_EQ(o.status, 0) << o.out << o.err;
            EXPECT_EQ(o.out, "還原 liu-uni.tab.bak... OK\n已還原：" + (dir / "liu-uni.tab").string() +
                                 " 是更新前的參考檔。\n");
            // Undoing takes the backup away: it goes back to being the table, and no second copy
            // of the original remains.
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        } else {
            EXPECT_EQ(o.status, 1) << o.out << o.err;
            // Only a Yes undoes the patch. A No, an empty line and the end of the input are all
            // refusals, with status 1 and this line.
            EXPECT_NE(o.err.find("未做任何修改。"), std::string::npos) << o.err;
            EXPECT_EQ(Names(dir.path()), kTableAndBackup);
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
        }
    }
}

// Four situations in which a restore cannot be done, each in a folder of its own. All but the last
// check the exact reason where the program gives one, and all of them compare the table
// afterwards.
TEST(Cli, RestoreWithoutAUsableBackupChangesNothing) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    {
        SCOPED_TRACE("no backup");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", patched);
        // With --yes no question can stop the run, so what does stop it is the missing backup.
        const Outcome o = RunCli({"restore", "--yes", dir.path().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "Error: 找不到備份檔 " + (dir / "liu-uni.tab.bak").string() + "，未做任何修改！\n");
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
    }
    {
        SCOPED_TRACE("a backup that is a folder");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", patched);
        fs::create_directory(dir / "liu-uni.tab.bak");
        const Outcome o = RunCli({"restore", "--yes", dir.path().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find("原因：liu-uni.tab.bak 不是一般檔案。"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
        EXPECT_TRUE(fs::is_directory(dir / "liu-uni.tab.bak"));
    }
    {
        SCOPED_TRACE("another run holds the lock");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        // The backup has to be a real table here, since the patch offers no restore of anything
        // else, and without the offer it would not stop at this question.
        WriteFile(dir / "liu-uni.tab.bak", patched);
        // A patch waits at its restore question, holding the lock.
        Child first = Spawn(OMBRIX_CLI, {dir.path().string()}, true);
        std::string prompt;
        char c = 0;
        while (prompt.find("[y/N] ") == std::string::npos && ::read(first.err, &c, 1) == 1) prompt += c;
        const Outcome o = RunCli({"restore", "--yes", dir.path().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.err, "Error: 另一個 Ombrix 正在處理此參考檔，請等它完成後再試！\n");
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), patched);
        // Two answers of No let the waiting run come to its end. Its result is not checked,
        // because the comparisons above were made while it was still waiting.
        [[maybe_unused]] const ssize_t written = ::write(first.in, "n\nn\n", 4);
        Finish(first);
    }
    if (::geteuid() == 0) {
        SCOPED_TRACE("an account that may not write the folder");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", patched);
        WriteFile(dir / "liu-uni.tab.bak", sample);
        // Both files are open to everyone, the folder is not, being 0755 and root's. So the
        // refusal comes from the folder alone, where this account cannot create the lock file.
        for (const char* name : {"liu-uni.tab", "liu-uni.tab.bak"}) fs::permissions(dir / name, fs::perms::all);
        fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        const Outcome o = RunAsOtherAccount({"restore", "--yes", dir.path().string()});
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        EXPECT_NE(o.err.find("Error: 無法鎖定參考檔"), std::string::npos) << o.err;
        EXPECT_EQ(Names(dir.path()), kTableAndBackup);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
    }
}

TEST(Cli, RestorePutsBackATableThatIsGoneOrThatTheBackupIsASecondNameOf) {
    const Bytes sample = ReadFile(SampleTable());
    {
        SCOPED_TRACE("only the backup is left, named by the folder or by the table's path");
        // The table does not exist in either round. Given its path, the program has to find the
        // backup from a name that leads nowhere yet.
        for (const bool byFile : {false, true}) {
            ScratchDir dir;
            WriteFile(dir / "liu-uni.tab.bak", sample);
            const fs::path named = byFile ? dir / "liu-uni.tab" : dir.path();
            const Outcome o = RunCli({"restore", named.string()}, "y\n");
            EXPECT_EQ(o.status, 0) << o.out << o.err;
            EXPECT_EQ(o.err.find("將會被覆寫"), std::string::npos) << "no table to overwrite: " << o.err;
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        }
    }
    {
        // As a run cut off after linking the backup leaves it.
        SCOPED_TRACE("the backup is a second name of the table");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        // Both names are the same file now. Renaming one hard link over another of the same file
        // does nothing and reports success, so a restore made of a rename alone would leave both
        // names. The test wants the backup's name gone.
        fs::create_hard_link(dir / "liu-uni.tab", dir / "liu-uni.tab.bak");
        const Outcome o = RunCli({"restore", "--yes", dir.path().string()});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
    }
    {
        SCOPED_TRACE("a table file of another name");
        ScratchDir dir;
        WriteFile(dir / "liu-uni2.tab", sample);
        ASSERT_EQ(RunCli({(dir / "liu-uni2.tab").string()}).status, 0);
        const Outcome o = RunCli({"restore", "--yes", (dir / "liu-uni2.tab").string()});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni2.tab"});
        EXPECT_EQ(ReadFile(dir / "liu-uni2.tab"), sample);
    }
}

// Root's run writes the new table, which would belong to root if nothing were done about it. The
// user has to be able to read and replace the file afterwards.
TEST(Cli, RootKeepsTheUsersOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to patch another account's table";
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    // The user's and the group's numbers differ, so exchanging the two would show.
    ASSERT_EQ(::chown((dir / "liu-uni.tab").c_str(), 12345, 23456), 0);
    fs::permissions(dir / "liu-uni.tab", fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(RunCli({dir.path().string()}).status, 0);
    struct stat info {};
    ASSERT_EQ(::stat((dir / "liu-uni.tab").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 12345u);
    EXPECT_EQ(info.st_gid, 23456u);
    // The mask leaves the permission bits with the set-ID and sticky bits and drops the file type.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
}

TEST(Cli, OutputNoOneReadsEndsTheOutputNotTheRun) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    // As `ombrix-cli FOLDER | head -1`: the reader is gone before the run writes.
    Child run = Spawn(OMBRIX_CLI, {dir.path().string()}, false);
    ::close(run.out);
    // The old descriptor was closed, which takes the pipe's only reader away. The new one gives
    // the end of the file at once, so Finish has something valid to read and close.
    run.out = ::open("/dev/null", O_RDONLY);
    const Outcome o = Finish(run);
    // By default SIGPIPE ends a process that writes to a pipe without a reader. Here it would
    // strike in the middle of the patch and leave the lock file.
    EXPECT_EQ(o.signal, 0) << "ended by a signal";
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected("import.tab")));
    EXPECT_EQ(Names(dir.path()), kTableAndBackup) << "the lock file is gone";
}

// Sends SIGINT or SIGTERM at moments spread over a run, and once more at a moment that is known. A
// run that handles the signal may stop or finish, but either way the table has to be whole and the
// lock and temporary files cleared away. That is more than can be asked after a SIGKILL.
TEST(Cli, ASignalEndsTheRunWhereTheFolderIsWhole) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    std::mt19937 random(20261223);
    std::uniform_int_distribution<int> delay(0, 6000);
    int stopped = 0;
    for (int k = 0; k < 30; ++k) {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        Child run = Spawn(OMBRIX_CLI, {dir.path().string()}, false);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(run.pid, k % 2 ? SIGTERM : SIGINT);
        const Outcome o = Finish(run);
        const std::string what = "signal #" + std::to_string(k);
        // Before the handlers are in place the default action ends it; after,
        // the run ends at the next stage boundary or finishes.
        if (o.signal != 0) continue;
        // Status 1 is a run that met the signal and stopped; 0 is one that finished first.
        stopped += o.status == 1;
        EXPECT_TRUE(o.status == 0 || o.err.find("stopped; the table is whole") != std::string::npos) << what << o.err;
        const Bytes table = ReadFile(dir / "liu-uni.tab");
        // Two states are allowed: untouched, or patched with the original as its backup.
        EXPECT_TRUE(table == sample || (table == patched && ReadFile(dir / "liu-uni.tab.bak") == sample)) << what;
        for (const auto& name : Names(dir.path())) {
            EXPECT_TRUE(name == "liu-uni.tab" || name == "liu-uni.tab.bak") << what << ": " << name;
        }
    }
    // One signal at a known point, with the handlers in place: the run waits
    // for the answer to the restore offer, and ends there with the folder as it was.
    {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        WriteFile(dir / "liu-uni.tab.bak", patched);
        Child run = Spawn(OMBRIX_CLI, {dir.path().string()}, true);
        // Time for the run to install its handlers and reach the question. A signal sent too early
        // would end the process by default, and the check for signal 0 would fail.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(run.pid, SIGTERM);
        const Outcome o = Finish(run);
        EXPECT_EQ(o.signal, 0);
        EXPECT_EQ(o.status, 1);
        stopped += o.status == 1;
        EXPECT_NE(o.err.find("stopped; the table is whole"), std::string::npos) << o.err;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), patched);
        EXPECT_EQ(Names(dir.path()), kTableAndBackup);
    }
    // The signals sent at random may all fall before the handlers or after the end. The last one,
    // at the question, is the one this minimum can count on. With it the runs are 30 + 1, the 31
    // in the line below.
    EXPECT_GE(stopped, 1) << "no run met the signal where its handlers stand";
    std::cout << "runs stopped by a signal at a stage boundary: " << stopped << " of 31\n";
}

TEST(Cli, AfterAFailedReadOfStandardInputEveryLaterQuestionIsNo) {
    ScratchDir dir;
    const Bytes sample = ReadFile(SampleTable());
    const Bytes other = ReadFile(Expected("noimport-rmtab.tab"));
    WriteFile(dir / "liu-uni.tab", sample);
    WriteFile(dir / "liu-uni.tab.bak", other);
    // The restore question's read fails; the Yes after it would answer the
    // overwrite question if answers shifted.
    const Outcome o =
        RunProgram(OMBRIX_CLI_TEST, {dir.path().string()}, "y\ny\n", [] { ::setenv("OMBRIX_CLI_FAIL_READ", "1", 1); });
    EXPECT_EQ(o.status, 1) << o.out;
    // The run stops at the backup step: the overwrite question was answered No although a "y" was
    // still waiting. If reading had gone on, that answer would have replaced `other`.
    EXPECT_TRUE(o.out.ends_with("備份原始檔案至 .bak 檔...中斷\n")) << o.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), other);
}

// Tries to export over the table in several disguises and over things that are no plain files.
// After each refusal both files have to be as they were.
TEST(Cli, ExportNeverWritesOverTheTableItsBackupOrWhatIsNoPlainFile) {
    const Bytes sample = ReadFile(SampleTable());
    ScratchDir dir, elsewhere;
    WriteFile(dir / "liu-uni.tab", sample);
    WriteFile(dir / "liu-uni.tab.bak", sample);
    // A second name of the same file in another folder. Comparing paths would not find it out; the
    // files themselves have to be compared.
    fs::create_hard_link(dir / "liu-uni.tab", elsewhere / "another-name.txt");
    fs::create_directory(elsewhere / "folder");
    // The link leads to the table as well, but it is refused for being a link, before it matters
    // where it leads.
    fs::create_symlink(dir / "liu-uni.tab", elsewhere / "link.txt");
    const struct {
        const char* name;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"one path only: the table as OUTPUT", {"export", "--format=rime", "liu-uni.tab"}, "both PATH and OUTPUT"},
        {"the backup", {"export", "--format=cin", ".", "liu-uni.tab.bak"}, "the table or its backup"},
        {"another name of the table",
         {"export", "--format=cin", ".", (elsewhere / "another-name.txt").string()},
         "the table or its backup"},
        {"a folder", {"export", "--format=cin", ".", (elsewhere / "folder").string()}, "is not a plain file"},
        {"a link", {"export", "--format=cin", ".", (elsewhere / "link.txt").string()}, "is not a plain file"},
    };
    const fs::path folder = dir.path();
    for (const auto& c : cases) {
        // The cases use "." and bare file names, so the program starts in the table's folder. The
        // hook changes the folder of the started process, and the test stays in its own.
        const Outcome o = RunProgram(OMBRIX_CLI, c.args, nullptr,
                                     [folder] { [[maybe_unused]] const int ignored = ::chdir(folder.c_str()); });
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << c.name << ": " << o.err;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample) << c.name;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << c.name;
        EXPECT_EQ(Names(dir.path()), kTableAndBackup) << c.name;
    }
    // "-" is standard output (the small table's codes all have keys).
    WriteFile(dir / "liu-uni.tab", ReadFile(FixtureDir() / "small" / "liu-uni.tab"));
    const Outcome out = RunCli({"export", "--format=cin", dir.path().string(), "-"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_TRUE(out.out.starts_with("%gen_inp")) << out.out.substr(0, 80);
    EXPECT_EQ(Names(dir.path()), kTableAndBackup);
}

const std::string kRefusedBackupReason = "原因：備份檔格式不符，不是嘸蝦米參考檔。\n";

// The first line of a refused restore. A reason follows it, and the callers compare the two
// together with the whole of standard error, so nothing else may be printed.
std::string RefusedRestore(const fs::path& dir) {
    return "Error: 無法還原備份檔 " + (dir / "liu-uni.tab.bak").string() + "，未做任何修改！\n";
}

// Puts five files that are no tables in the backup's place. `restore` has to refuse them, and a
// patch has to leave out its offer to restore, go on and treat the file as any other backup to be
// overwritten.
TEST(Cli, ABackupThatIsNoTableIsNeitherRestoredNorOffered) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    const std::string cin = "%gen_inp\n%ename liu\n%chardef begin\na\t對\n%chardef end\n";
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
    } cases[] = {
        {"empty", [](const fs::path& b) { WriteFile(b, {}); }},
        {"1,000 bytes", [](const fs::path& b) { WriteFile(b, Bytes(1000, 0x41)); }},
        {"a .cin text", [&](const fs::path& b) { WriteFile(b, Bytes(cin.begin(), cin.end())); }},
        {"a table cut short",
         [&](const fs::path& b) { WriteFile(b, Bytes(sample.begin(), sample.begin() + sample.size() / 2)); }},
        {"3 GiB",
         [](const fs::path& b) {
             WriteFile(b, {});
             // The constant is widened before the shift, as 3 << 30 does not fit in an int. The
             // file is a hole, which takes hardly any disk space.
             fs::resize_file(b, std::uintmax_t{3} << 30);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            ScratchDir dir;
            WriteFile(dir / "liu-uni.tab", patched);
            c.make(dir / "liu-uni.tab.bak");
            // The size is compared and not the bytes, so 3 GiB need not be read into memory.
            const auto backupSize = fs::file_size(dir / "liu-uni.tab.bak");
            const Outcome o = RunCli({"restore", "--yes", dir.path().string()});
            EXPECT_EQ(o.status, 1) << o.out << o.err;
            EXPECT_EQ(o.err, RefusedRestore(dir.path()) + kRefusedBackupReason);
            EXPECT_EQ(o.out, "");
            EXPECT_EQ(Names(dir.path()), kTableAndBackup);
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
            EXPECT_EQ(fs::file_size(dir / "liu-uni.tab.bak"), backupSize);
        }
        // The second half lets the patch go through and compares the bytes of both files; the
        // refusal above is enough for the huge file.
        if (std::string(c.what) == "3 GiB") continue;
        {
            // The patch's offer is not made: the run goes on as after a No,
            // and asks about overwriting that file.
            ScratchDir dir;
            WriteFile(dir / "liu-uni.tab", sample);
            c.make(dir / "liu-uni.tab.bak");
            // One answer for the one question that is expected. If the restore were offered first,
            // the "y" would go to that offer, and nothing would be left for the overwrite.
            const Outcome o = RunCli({dir.path().string()}, "y\n");
            EXPECT_EQ(o.status, 0) << o.out << o.err;
            // At position 0, so the notice comes before the table is loaded.
            EXPECT_EQ(o.out.find("備份檔 liu-uni.tab.bak 不是嘸蝦米參考檔，不提供還原。\n載入 liu-uni.tab..."), 0u)
                << o.out;
            EXPECT_EQ(o.err.find("備份檔案！"), std::string::npos) << o.err;
            EXPECT_NE(o.err.find("已存在！"), std::string::npos) << o.err;
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
        }
    }
}

// A pipe in the table's place and a link in the backup's place. The loop writes a good backup
// first, and `make` then spoils one of the two names.
TEST(Cli, RestoreRefusesWhatIsNoPlainFileAtEitherName) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    const struct {
        const char* what;
        std::function<void(const fs::path&)> make;
        const char* reason;
    } cases[] = {
        {"the table a pipe", [&](const fs::path& d) { ::mkfifo((d / "liu-uni.tab").c_str(), 0644); },
         "原因：liu-uni.tab 不是一般檔案。\n"},
        {"the backup a link to a table",
         [&](const fs::path& d) {
             WriteFile(d / "liu-uni.tab", patched);
             WriteFile(d / "elsewhere.tab", sample);
             // The good backup is in the way of the link, which cannot be created over an existing
             // name.
             fs::remove(d / "liu-uni.tab.bak");
             fs::create_symlink(d / "elsewhere.tab", d / "liu-uni.tab.bak");
         },
         "原因：liu-uni.tab.bak 不是一般檔案。\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab.bak", sample);
        c.make(dir.path());
        const auto before = Names(dir.path());
        const Outcome o =
            RunProgram(OMBRIX_CLI, {"restore", "--yes", dir.path().string()}, nullptr, [] { NoLongerThan(20); });
        EXPECT_EQ(o.status, 1) << o.out << o.err;
        // The whole text: the refusal and its reason. A run held up at the pipe would be ended by
        // the alarm, with no text to compare.
        EXPECT_EQ(o.err, RefusedRestore(dir.path()) + c.reason);
        EXPECT_EQ(Names(dir.path()), before);
    }
}

TEST(Cli, ARestoreAskedToEndBeforeItChangesAnythingLeavesBothFilesAndNoLock) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    // Three signals, each sent while the restore waits at its question with the lock taken.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", patched);
        WriteFile(dir / "liu-uni.tab.bak", sample);
        Child run = Spawn(OMBRIX_CLI, {"restore", dir.path().string()}, true);
        std::string prompt;
        char c = 0;
        while (prompt.find("[y/N] ") == std::string::npos && ::read(run.err, &c, 1) == 1) prompt += c;
        ASSERT_TRUE(fs::exists(dir / "liu-uni.tab.lock"));
        ::kill(run.pid, signal);
        // A Yes that arrives after the signal. The run was asked to end, so it must not act on
        // this answer any more. The result is not checked, since the run may be gone by now.
        [[maybe_unused]] const ssize_t written = ::write(run.in, "y\n", 2);
        const Outcome o = Finish(run);
        EXPECT_EQ(o.signal, 0) << "ended by the signal itself";
        EXPECT_EQ(o.status, 1);
        // The text differs from the one after a stopped patch, because nothing has been moved at
        // this point of a restore.
        EXPECT_NE(o.err.find("stopped; nothing changed"), std::string::npos) << o.err;
        EXPECT_EQ(Names(dir.path()), kTableAndBackup) << "the lock file is gone";
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
    }
}

// Four paths that could be mistaken for a table or a folder, each with what the program has to say
// or do about it.
TEST(Cli, APathThatIsNoTableSaysWhatItIs) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    {
        SCOPED_TRACE("a path that does not exist");
        ScratchDir dir;
        const std::string missing = (dir / "patch").string();
        // `onOut` tells where the message is expected: the patch writes its errors to standard
        // output, the other commands to standard error. The lone "-" is an ordinary path for the
        // patch, not its standard input.
        const struct {
            std::vector<std::string> args;
            bool onOut;
        } cases[] = {{{"-"}, true},
                     {{"patch", missing}, true},
                     {{"check", missing}, false},
                     {{"export", "--format=cin", missing, (dir / "out.cin").string()}, false},
                     {{"restore", "--yes", missing}, false}};
        for (const auto& c : cases) {
            const Outcome o = RunCli(c.args);
            EXPECT_EQ(o.status, 1) << c.args[0] << o.out << o.err;
            EXPECT_EQ(c.onOut ? o.out : o.err, "Error: 找不到檔案！\n") << c.args[0];
            // The path is found to be missing before a lock is tried, so the user reads about the
            // path and not about a lock file that could not be made.
            EXPECT_EQ((o.out + o.err).find("無法鎖定"), std::string::npos);
            EXPECT_TRUE(fs::is_empty(dir.path()));
        }
    }
    {
        SCOPED_TRACE("a link to a table file");
        ScratchDir dir;
        fs::create_directory(dir / "real");
        WriteFile(dir / "real" / "liu-uni.tab", sample);
        // The link has another name than the table and is given directly. The backup still takes
        // the name of the real file and lies beside it, and restore finds it through the same
        // link.
        fs::create_symlink(dir / "real" / "liu-uni.tab", dir / "link.tab");
        const Outcome patch = RunCli({(dir / "link.tab").string()});
        EXPECT_EQ(patch.status, 0) << patch.out << patch.err;
        EXPECT_EQ(ReadFile(dir / "real" / "liu-uni.tab"), patched);
        EXPECT_EQ(Names(dir / "real"), kTableAndBackup);
        const Outcome restore = RunCli({"restore", "--yes", (dir / "link.tab").string()});
        EXPECT_EQ(restore.status, 0) << restore.out << restore.err;
        EXPECT_EQ(ReadFile(dir / "real" / "liu-uni.tab"), sample);
        EXPECT_TRUE(fs::is_symlink(dir / "link.tab"));
    }
    {
        SCOPED_TRACE("the backup of a table beside it");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        ASSERT_EQ(RunCli({dir.path().string()}).status, 0);
        // The backup is a good table, so nothing but its name stops this. Patching it would alter
        // the last copy of the original.
        const Outcome o = RunCli({(dir / "liu-uni.tab.bak").string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "Error: liu-uni.tab.bak 是備份檔；要還原請執行 ombrix-cli restore。\n");
        EXPECT_EQ(Names(dir.path()), kTableAndBackup);
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample);
        // Reading it stays allowed.
        EXPECT_EQ(RunCli({"check", (dir / "liu-uni.tab.bak").string()}).status, 0);
    }
    {
        // One character under a sixteenth code: the table loads, the marks refuse it.
        SCOPED_TRACE("a table the marks refuse");
        std::vector<FileEntry> entries;
        // 17 neighbouring codes with 1,000 characters each, U+4E00 to U+9067. 丁 is U+4E01, the
        // character for k = 1, so it has a code already before the next loop gives it sixteen
        // more.
        for (int k = 0; k < 17000; ++k) entries.push_back({Code("ab") + k / 1000, static_cast<char16_t>(0x4E00 + k)});
        for (int k = 0; k < 16; ++k) entries.push_back({Code("z") + k, u'丁'});
        // The z codes are sorted in with the others, so the entries stand in key-code order.
        // Entries of one code may change places, which does not matter here.
        std::sort(entries.begin(), entries.end(),
                  [](const FileEntry& a, const FileEntry& b) { return a.code < b.code; });
        ScratchDir dir;
        const Bytes table = MakeTableFile(entries);
        WriteFile(dir / "liu-uni.tab", table);
        const Outcome o = RunCli({"--no-import", dir.path().string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.out.find("計算最簡碼... Fail\n原因：檔案格式不符，不是嘸蝦米參考檔。\n"), std::string::npos)
            << o.out;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), table);
        // check stops at the same step for the same reason, but says so on standard error.
        const Outcome check = RunCli({"check", "--no-import", dir.path().string()});
        EXPECT_NE(check.err.find("計算最簡碼... Fail\n原因：檔案格式不符"), std::string::npos) << check.err;
    }
}

// A small file system of its own, mounted for one test (root only): full or
// read-only as a user's disk may be.
class SmallDisk {
public:
    // `ok_` becomes true only when the test runs as root and the mount succeeds. && stops at the
    // first condition, so without root no command is run. The size goes to tmpfs as it is, for
    // example "64k".
    explicit SmallDisk(const char* size) {
        ok_ = ::geteuid() == 0 && std::system(("mount -t tmpfs -o size=" + std::string(size) + " ombrix-test " +
                                               dir_.path().string() + " 2>/dev/null")
                                                  .c_str()) == 0;
    }
    // The body runs before the members are destroyed, so the file system is unmounted first and
    // dir_ is removed after it. Without a mount nothing is to be undone.
    ~SmallDisk() {
        if (ok_) [[maybe_unused]]
            int ignored = std::system(("umount " + dir_.path().string()).c_str());
    }
    // To be asked before the disk is used. When it is false the paths still work, but they lie in
    // an ordinary scratch folder with neither a size limit nor a way to become read-only.
    bool ok() const { return ok_; }
    // Changes the mounted system in place, so the files written before stay readable for the
    // checks.
    bool MakeReadOnly() { return std::system(("mount -o remount,ro " + dir_.path().string()).c_str()) == 0; }
    fs::path operator/(const char* name) const { return dir_ / name; }

private:
    // Declared first, so the folder exists when the constructor mounts on it and goes last.
    ScratchDir dir_;
    bool ok_ = false;
};

// Checks an export's file mode, its errors when standard output cannot take the text, and its
// errors on a full and on a read-only disk. The parts that need a mount come last, so that the
// skip without root does not take the others with it.
TEST(Cli, ExportWritesAsTheTableIsWrittenAndSaysWhyItCouldNot) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    {
        SCOPED_TRACE("the mode a new file gets, and a replaced file keeps");
        const Outcome made =
            RunProgram(OMBRIX_CLI, {"export", "--format=cin", dir.path().string(), (dir / "new.cin").string()}, nullptr,
                       [] { ::umask(022); });
        ASSERT_EQ(made.status, 0) << made.err;
        // A new file is asked for with 0666, and the umask 022 takes the write bits of group and
        // others: 0644.
        EXPECT_EQ(fs::status(dir / "new.cin").permissions(), static_cast<fs::perms>(0644));
        // A mode that a new file would not get under that umask. If it is still there afterwards,
        // it was taken over from the file replaced.
        fs::permissions(dir / "new.cin", static_cast<fs::perms>(0640));
        ASSERT_EQ(RunCli({"export", "--format=cin", dir.path().string(), (dir / "new.cin").string()}).status, 0);
        EXPECT_EQ(fs::status(dir / "new.cin").permissions(), static_cast<fs::perms>(0640));
        EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"liu-uni.tab", "new.cin"}));
    }
    {
        SCOPED_TRACE("standard output full or closed");
        // Writing to /dev/full fails with "no space left", as a redirect to a full disk would. The
        // other hook closes the descriptor, so the write has nowhere to go.
        const auto toFull = [] {
            const int full = ::open("/dev/full", O_WRONLY);
            ::dup2(full, 1);
        };
        const auto closed = [] { ::close(1); };
        for (const auto& redirect : {std::function<void()>(toFull), std::function<void()>(closed)}) {
            for (const std::vector<std::string>& args :
                 {std::vector<std::string>{"export", "--format=cin", dir.path().string(), "-"},
                  {"check", "--json", dir.path().string()},
                  {"check", dir.path().string()}}) {
                const Outcome o = RunProgram(OMBRIX_CLI, args, nullptr, redirect);
                // Text that did not reach its reader is a failure, even though the work before it
                // went well.
                EXPECT_EQ(o.status, 1) << args[0];
                EXPECT_NE(o.err.find("ombrix-cli: 無法寫入標準輸出："), std::string::npos) << o.err;
            }
        }
    }
    // 64 KiB, less than the export needs but enough for the small file that is put there first.
    SmallDisk disk("64k");
    if (!disk.ok()) GTEST_SKIP() << "needs root to mount a small file system";
    const Bytes mine = {'m', 'i', 'n', 'e', '\n'};
    WriteFile(disk / "liu.cin", mine);
    {
        SCOPED_TRACE("a full disk");
        const Outcome o = RunCli({"export", "--format=cin", dir.path().string(), (disk / "liu.cin").string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.err.ends_with("寫入 " + (disk / "liu.cin").string() + "... Fail\n原因：磁碟空間不足。\n"))
            << o.err;
        // The old file survives a write that ran out of space, because the new one is not written
        // over it. The list of names shows that the unfinished one is gone too.
        EXPECT_EQ(ReadFile(disk / "liu.cin"), mine);
        EXPECT_EQ(Names(disk / ""), std::vector<std::string>{"liu.cin"});
    }
    {
        SCOPED_TRACE("a read-only disk");
        // ASSERT, because on a disk that can still be written to, the expectations below would
        // check something else.
        ASSERT_TRUE(disk.MakeReadOnly());
        const Outcome o = RunCli({"export", "--format=cin", dir.path().string(), (disk / "liu.cin").string()});
        EXPECT_EQ(o.status, 1);
        EXPECT_TRUE(o.err.ends_with("寫入 " + (disk / "liu.cin").string() + "... Fail\n原因：檔案所在的磁碟為唯讀。\n"))
            << o.err;
        EXPECT_EQ(ReadFile(disk / "liu.cin"), mine);
    }
}

// Two refusals that more rights would not cure. The program has to give the real reason, and it
// must not leave a backup name behind that points to the same file.
TEST(Cli, RefusalsNoRightsCanHelpWithSayWhatStopsThemAndLeaveNoSecondName) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for another account and for an immutable file";
    const Bytes sample = ReadFile(SampleTable());
    {
        SCOPED_TRACE("an immutable table");
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        // chattr fails on file systems without the flag, and then there is nothing to test.
        if (std::system(("chattr +i " + (dir / "liu-uni.tab").string() + " 2>/dev/null").c_str()) != 0) {
            GTEST_SKIP() << "this file system takes no immutable flag";
        }
        // Root's run, and another account's in a folder it may write: the
        // flag refuses both, and rights would help neither.
        fs::permissions(dir.path(), fs::perms::all);
        // Both runs are made and kept first, and the flag is taken off before anything is checked.
        // Until then the file could not be removed with its scratch folder.
        const Outcome outcomes[] = {RunCli({dir.path().string()}), RunAsOtherAccount({dir.path().string()})};
        [[maybe_unused]] const int unset = std::system(("chattr -i " + (dir / "liu-uni.tab").string()).c_str());
        for (const Outcome& o : outcomes) {
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.out.find(" Fail\n原因：系統不允許修改此檔案（例如檔案被設為不可變更）。\n"), std::string::npos)
                << o.out;
            EXPECT_EQ(o.out.find("系統管理員"), std::string::npos) << o.out;
        }
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"});
    }
    {
        // A folder every account may write, with the sticky bit; the table
        // root's, writable by all: another account may link it but could
        // not remove that name again.
        SCOPED_TRACE("a sticky folder, another account's table");
        ScratchDir dir;
        fs::permissions(dir.path(), static_cast<fs::perms>(01777));
        WriteFile(dir / "liu-uni.tab", sample);
        fs::permissions(dir / "liu-uni.tab", static_cast<fs::perms>(0666));
        // Twice, since a name left by the first run would change what the second one meets. In a
        // sticky folder a name can be removed by the owner of the file or of the folder or by
        // root, and this account is none of them.
        for (int run = 0; run < 2; ++run) {
            const Outcome o = RunAsOtherAccount({dir.path().string()});
            EXPECT_EQ(o.status, 1) << o.out << o.err;
            EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), sample);
            EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"liu-uni.tab"}) << "run " << run << "\n" << o.out;
        }
    }
}

// Calls the decision itself in place of starting the program: it depends on three values alone, so
// the situations of a Windows console can be checked here too. The first row is the one that asks.
// The next three each change one value of it, and that is enough for a no.
TEST(Cli, OnlyAStartWithNoArgumentInAConsoleOfItsOwnAsksBeforeItPatches) {
    const struct {
        bool noArguments;
        unsigned processes;
        bool inputIsConsole;
        bool asks;
    } cases[] = {
        {true, 1, true, true},    // a double-click in Explorer
        {true, 2, true, false},   // typed in a command prompt: cmd.exe shares the console
        {true, 1, false, false},  // input from a pipe or a file
        {false, 1, true, false},  // a folder named
        {true, 0, false, false},  // no console at all
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cli::StartedOnItsOwnConsole(c.noArguments, c.processes, c.inputIsConsole), c.asks)
            << c.noArguments << " " << c.processes << " " << c.inputIsConsole;
    }
}

}  // namespace
}  // namespace ombrix::test

namespace ombrix::test {
namespace {

// Follows one additions file through check, export and patch, and then tries the options that name
// another file or none.
TEST(Cli, TheUsersAdditionsInEveryCommandAndTheOptionsThatChooseThem) {
    ScratchDir dir;
    const fs::path table = dir / "liu-uni.tab";
    const std::string folder = dir.path().string();
    WriteFile(table, ReadFile(SampleTable()));
    // Two different additions and one repeat, with CR LF line ends. The second addition is a
    // character outside the BMP, one to the user but two entries in the table.
    const std::string mine = "ab 丁\r\nab 丁\r\n[] \xF0\xA0\x80\x80\r\n";
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // the program reads it. Binary mode writes the line ends as they stand.
    std::ofstream(dir / "liu-uni-add.txt", std::ios::binary) << mine;
    // The second line has keys and no character, which is the mistake that the error has to report
    // by its line number.
    std::ofstream(dir / "other.txt", std::ios::binary) << "ab 甲\r\nabc\r\n";

    // check counts them (the second line is held by then); --no-add leaves them out.
    const Outcome check = RunCli({"check", "--json", folder});
    EXPECT_EQ(check.status, 0) << check.err;
    EXPECT_NE(check.out.find("\"added\": 2,\n  \"added_skipped\": 1,"), std::string::npos) << check.out;
    // 3 more than the 28007 without additions: one entry for 丁 and two for the surrogate pair,
    // while "added" counts the characters and says 2.
    EXPECT_NE(check.out.find("\"entries_saved\": 28010,"), std::string::npos) << check.out;
    const Outcome without = RunCli({"check", "--json", "--no-add", folder});
    EXPECT_NE(without.out.find("\"added\": 0,"), std::string::npos) << without.out;
    EXPECT_NE(without.out.find("\"entries_saved\": 28007,"), std::string::npos);
    // Another file, named in the errors as the user named it; nothing written.
    const Outcome other = RunCli({"check", "--add=" + (dir / "other.txt").string(), folder});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("匯入自訂字 other.txt... Fail\nError: other.txt 第 2 行：字根後缺少要加入的字。"),
              std::string::npos)
        << other.err;
    const Outcome missing = RunCli({"--add=" + (dir / "none.txt").string(), folder});
    EXPECT_EQ(missing.status, 1);
    // The patch reports on standard output, unlike check above. It stops before it writes, as the
    // comparison of the table shows.
    EXPECT_NE(missing.out.find("匯入自訂字 none.txt... Fail\nError: 找不到 "), std::string::npos) << missing.out;
    EXPECT_EQ(ReadFile(table), ReadFile(SampleTable()));
    EXPECT_EQ(RunCli({"--add=x", "--no-add", folder}).status, 2);

    // export carries them; the patch writes them with its stage lines.
    const Outcome exported = RunCli({"export", "--format=cin", folder, (dir / "liu.cin").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;
    std::ifstream in(dir / "liu.cin", std::ios::binary);
    const std::string cin((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The row ends with a line feed directly after the character, so the CR of the additions file
    // was not taken as part of it.
    EXPECT_NE(cin.find("[]\t\xF0\xA0\x80\x80\n"), std::string::npos);
    const Outcome patched = RunCli({folder});
    EXPECT_EQ(patched.status, 0) << patched.out;
    // The lines have to follow each other: the additions are merged before the table is encoded.
    EXPECT_NE(patched.out.find("匯入自訂字 liu-uni-add.txt... OK\n自訂字：加入 2 個，略過已有的 1 個\n編碼參考檔..."),
              std::string::npos)
        << patched.out;
    EXPECT_NE(patched.out.find("最終碼數: 28010"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::test

namespace ombrix::test {
namespace {

// ombrix-cli install and uninstall in a private HOME, with the input methods'
// own converters.
class Install : public ::testing::Test {
protected:
    // Each test starts with an empty HOME and a table outside it. Being apart, the table does not
    // appear in Tree(), which lists what install and uninstall do to HOME.
    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(table);
        WriteFile(table / "liu-uni.tab", ReadFile(SampleTable()));
    }
    // Runs the program with a prepared environment, so the settings of whoever runs the tests play
    // no part. `h` and `more` are captured by value, and nothing is changed in the test process
    // itself.
    Outcome Run(const std::vector<std::string>& args, const std::function<void()>& more = {}) {
        const std::string h = home.string();
        return RunProgram(OMBRIX_CLI, args, nullptr, [h, more] {
            ::setenv("HOME", h.c_str(), 1);
            ::unsetenv("SUDO_USER");
            // No session bus, so no running fcitx5 to tell; the user folders under HOME.
            for (const char* v : {"DBUS_SESSION_BUS_ADDRESS", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS"}) {
                ::unsetenv(v);
            }
            // Comes last, so a test can set again what was just removed, for example XDG_DATA_DIRS
            // or the bus address.
            if (more) more();
        });
    }
    // Every file under HOME with its bytes, and every folder.
    std::map<std::string, Bytes> Tree() const {
        // A snapshot to compare before and after. The paths are relative to HOME, and folders are
        // entered with empty bytes, so a folder that was made and not removed shows as well.
        std::map<std::string, Bytes> tree;
        for (const auto& e : fs::recursive_directory_iterator(home)) {
            tree[fs::relative(e.path(), home).string()] = e.is_regular_file() ? ReadFile(e.path()) : Bytes{};
        }
        return tree;
    }
    // Members are initialised in the order they are declared, so `dir` has to stand before the two
    // paths made from it.
    ScratchDir dir;
    // Only the paths; SetUp makes the folders.
    fs::path home = dir / "home", table = dir / "table";
};

TEST_F(Install, HimeGetsTheTableItsConverterBuildsAndUninstallPutsTheFoldersBack) {
    // What hime's own converter makes of the export, built by hand.
    const fs::path manual = dir / "manual";
    fs::create_directories(manual);
    ASSERT_EQ(Run({"export", "--format=cin", table.string(), (manual / "liu.cin").string()}).status, 0);
    // The command changes into the folder first, as the converter gets a bare file name and its
    // result is read from there. What it prints is dropped; the status is what counts.
    const std::string convert = "cd '" + manual.string() + "' && hime-cin2gtab liu.cin >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const Bytes gtab = ReadFile(manual / "liu.gtab");

    // The user's own table of that name, and another file of theirs.
    const fs::path dest = home / ".config" / "hime" / "noseeing.gtab";
    fs::create_directories(dest.parent_path());
    WriteFile(dest, Bytes{'m', 'i', 'n', 'e'});
    WriteFile(home / ".config" / "hime" / "config", Bytes{'k', 'e', 'e', 'p'});
    // Taken with the user's own files in place, so it is the state uninstall has to bring back
    // exactly.
    const auto before = Tree();

    const Outcome first = Run({"install", "--for=hime", table.string()});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    // install has to give the same bytes as an export put through the converter by hand.
    EXPECT_EQ(ReadFile(dest), gtab);
    EXPECT_EQ(ReadFile(dest.string() + ".bak"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_NE(first.out.find(dest.string() + ".bak"), std::string::npos) << "install names the file it kept aside";
    EXPECT_TRUE(fs::exists(home / ".local" / "share" / "ombrix" / "installed-hime.txt"));
    EXPECT_EQ(ReadFile(table / "liu-uni.tab"), ReadFile(SampleTable())) << "the table itself stays as it is";

    // A second install replaces the first and keeps the user's file aside once.
    const Outcome second = Run({"install", "--for=hime", "--no-import", table.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    // --no-import makes a different table, so a file that differs from the first shows that the
    // second install did replace it.
    EXPECT_NE(ReadFile(dest), gtab);
    EXPECT_EQ(ReadFile(dest.string() + ".bak"), (Bytes{'m', 'i', 'n', 'e'}));
    // If the second install took the first one's file for the user's own, it would keep that aside
    // too, and the user's file would be lost or buried one name deeper.
    EXPECT_FALSE(fs::exists(dest.string() + ".bak.bak"));

    const Outcome removed = Run({"uninstall", "--for=hime"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    // The whole tree is compared: the user's file is back under its name, its .bak is gone, and so
    // is the record that install left under .local/share/ombrix.
    EXPECT_EQ(Tree(), before) << "the folders are as they were";
    EXPECT_EQ(Run({"uninstall", "--for=hime"}).status, 1) << "nothing left to take out";
}

// fcitx5 not running: the dictionary libime builds, the input method's file
// and the profile's group, the user's own input methods and dictionary kept.
TEST_F(Install, Fcitx5GetsItsFilesAndGroupAndUninstallPutsEverythingBack) {
    // The reference again: export and convert by hand, then compare with what install puts in
    // place.
    const fs::path manual = dir / "manual";
    fs::create_directories(manual);
    ASSERT_EQ(Run({"export", "--format=fcitx5", table.string(), manual.string()}).status, 0);
    const std::string convert =
        "cd '" + manual.string() + "' && libime_tabledict liu.txt liu.main.dict >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);

    const fs::path data = home / ".local" / "share" / "fcitx5", profile = home / ".config" / "fcitx5" / "profile";
    fs::create_directories(data / "table");
    fs::create_directories(profile.parent_path());
    WriteFile(data / "table" / "liu.main.dict", Bytes{'m', 'i', 'n', 'e'});
    // A profile as a user may have it, with comments, two input methods and a default. The edit
    // has to add to it without disturbing the rest.
    const std::string own =
        "[Groups/0]\n# Group Name\nName=預設\n# Layout\nDefault Layout=us\n# Default Input Method\n"
        "DefaultIM=pinyin\n\n[Groups/0/Items/0]\n# Name\nName=keyboard-us\n# Layout\nLayout=\n\n"
        "[Groups/0/Items/1]\n# Name\nName=pinyin\n# Layout\nLayout=\n\n[GroupOrder]\n0=預設\n";
    WriteFile(profile, Bytes(own.begin(), own.end()));
    const auto before = Tree();

    const Outcome first = Run({"install", "--for=fcitx5", table.string()});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    EXPECT_EQ(ReadFile(data / "table" / "liu.main.dict"), ReadFile(manual / "liu.main.dict"));
    EXPECT_EQ(ReadFile(data / "inputmethod" / "liu.conf"), ReadFile(manual / "liu.conf"));
    EXPECT_EQ(ReadFile(data / "table" / "liu.main.dict.bak"), (Bytes{'m', 'i', 'n', 'e'}));
    const Bytes edited = ReadFile(profile);
    const std::string text(edited.begin(), edited.end());
    // The default changes from pinyin to liu. The items 0 and 1 keep their numbers, and the new
    // one comes after them as item 2.
    EXPECT_NE(text.find("DefaultIM=liu\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Groups/0/Items/1]\n# Name\nName=pinyin\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[Groups/0/Items/2]\nName=liu\n"), std::string::npos) << text;
    EXPECT_NE(first.out.find("請重新啟動 fcitx5"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("Ctrl+Space"), std::string::npos) << first.out;

    // A second install replaces the first: one item, the user's file kept aside once.
    const Outcome second = Run({"install", "--for=fcitx5", "--no-import", table.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_NE(ReadFile(data / "table" / "liu.main.dict"), ReadFile(manual / "liu.main.dict"));
    // Byte for byte the same profile: the second install must not add another item.
    EXPECT_EQ(ReadFile(profile), edited);
    EXPECT_FALSE(fs::exists(data / "table" / "liu.main.dict.bak.bak"));

    const Outcome removed = Run({"uninstall", "--for=fcitx5"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    EXPECT_EQ(Tree(), before) << "the folders are as they were";

    // Without a profile: one is made of the keyboard and 嘸蝦米, and goes with uninstall.
    fs::remove_all(home);
    fs::create_directories(home);
    ASSERT_EQ(Run({"install", "--for=fcitx5", table.string()}).status, 0);
    const Bytes made = ReadFile(profile);
    // With no profile to edit, install writes a group with the keyboard as item 0 and the table as
    // item 1.
    EXPECT_NE(std::string(made.begin(), made.end()).find("Name=keyboard-us\nLayout=\n\n[Groups/0/Items/1]\nName=liu\n"),
              std::string::npos);
    ASSERT_EQ(Run({"uninstall", "--for=fcitx5"}).status, 0);
    // Nothing remains, including the folders that install had to create on the way.
    EXPECT_TRUE(fs::is_empty(home));
}

// RIME: the schema and its dictionary in each front end's user folder, the
// schema put first on the menu by a line of default.custom.yaml under the
// user's own patch, the user's own schema file of that name kept aside.
TEST_F(Install, RimeGetsTheSchemaFirstOnTheMenuAndUninstallPutsEverythingBack) {
    const fs::path manual = dir / "manual";
    fs::create_directories(manual);
    ASSERT_EQ(Run({"export", "--format=rime", table.string(), manual.string()}).status, 0);
    // This build's author is the placeholder: the schema names no author.
    const Bytes schema = ReadFile(manual / "liu.schema.yaml");
    EXPECT_EQ(std::string(schema.begin(), schema.end()).find("author"), std::string::npos);
    // The user folders of RIME's two front ends. The one for ibus has files already and the one
    // for fcitx5 does not exist, so one run covers editing and creating.
    const fs::path ibus = home / ".config" / "ibus" / "rime", fcitx5 = home / ".local" / "share" / "fcitx5" / "rime";
    fs::create_directories(ibus);
    // The user's own patch. The new line has to go under the same `patch:` key, because a second
    // one would be a duplicate key in the YAML file.
    const std::string own = "# mine\npatch:\n  switcher/hotkeys:\n    - F4\n";
    WriteFile(ibus / "default.custom.yaml", Bytes(own.begin(), own.end()));
    WriteFile(ibus / "liu.schema.yaml", Bytes{'m', 'i', 'n', 'e'});
    // The schema the user last had in ibus-rime.
    const std::string had = "var:\n  last_build_time: 1798214400\n  previously_selected_schema: luna_pinyin\n";
    WriteFile(ibus / "user.yaml", Bytes(had.begin(), had.end()));
    const auto before = Tree();

    const Outcome first = Run({"install", "--for=rime", table.string()});
    ASSERT_EQ(first.status, 0) << first.out << first.err;
    for (const fs::path& folder : {ibus, fcitx5}) {
        SCOPED_TRACE(folder.string());
        // Both folders get the same files as the export made by hand.
        EXPECT_EQ(ReadFile(folder / "liu.dict.yaml"), ReadFile(manual / "liu.dict.yaml"));
        EXPECT_EQ(ReadFile(folder / "liu.schema.yaml"), ReadFile(manual / "liu.schema.yaml"));
    }
    EXPECT_EQ(ReadFile(ibus / "liu.schema.yaml.bak"), (Bytes{'m', 'i', 'n', 'e'}));
    // The comment at its end marks the line as install's, so it can be told from the user's own
    // lines.
    const std::string line = "  \"schema_list/@before 0/schema\": liu  # ombrix-cli install\n";
    const Bytes patched = ReadFile(ibus / "default.custom.yaml");
    // The line goes directly under `patch:`, before the user's first entry and with the same
    // indentation; all else keeps its place.
    EXPECT_EQ(std::string(patched.begin(), patched.end()),
              "# mine\npatch:\n" + line + "  switcher/hotkeys:\n    - F4\n");
    const Bytes made = ReadFile(fcitx5 / "default.custom.yaml");
    // In a file that install made itself, the `patch:` line carries the mark too.
    EXPECT_EQ(std::string(made.begin(), made.end()), "patch:  # ombrix-cli install\n" + line);
    const Bytes selected = ReadFile(ibus / "user.yaml");
    // The schema chosen last is changed as well, and the line before it is kept.
    EXPECT_EQ(std::string(selected.begin(), selected.end()),
              "var:\n  last_build_time: 1798214400\n  previously_selected_schema: liu\n");

    // librime builds the menu from the patch: 嘸蝦米 first, Debian's schemas after it.
    const Bytes userYaml = ReadFile(ibus / "user.yaml");  // the deployer writes its own
    // The command ends in `true`, so the deployer's own status does not decide; the menu it built
    // is what the next lines check.
    const std::string build = "cd '" + ibus.string() + "' && GLOG_logtostderr=1 rime_deployer --build . " +
                              "/usr/share/rime-data build >/dev/null 2>&1; true";
    ASSERT_EQ(std::system(build.c_str()), 0);
    const Bytes deployed = ReadFile(ibus / "build" / "default.yaml");
    const std::string menu(deployed.begin(), deployed.end());
    EXPECT_NE(menu.find("schema_list:\n  - schema: liu\n  - schema: luna_pinyin\n"), std::string::npos) << menu;
    // Clears what the deployer made and puts user.yaml back, so the second install and the
    // uninstall meet what install left and the last comparison is not spoilt by the deployer's
    // files.
    fs::remove_all(ibus / "build");
    WriteFile(ibus / "user.yaml", userYaml);

    ASSERT_EQ(Run({"install", "--for=rime", "--no-import", table.string()}).status, 0) << "a second install";
    EXPECT_EQ(ReadFile(ibus / "default.custom.yaml"), patched) << "the line once";

    const Outcome removed = Run({"uninstall", "--for=rime"});
    ASSERT_EQ(removed.status, 0) << removed.err;
    // Covers the edited files, the file kept aside, and the folder for fcitx5, which has to be
    // gone altogether.
    EXPECT_EQ(Tree(), before) << "the folders are as they were";
}

// ibus-table: the database its converter builds, in the folder ibus-table
// 1.16 lists engines from and in the one it opens them from; without a
// session bus the page size cannot be stored, and install says how to.
TEST_F(Install, IbusTableGetsItsDatabaseInBothFoldersAndUninstallTakesThemOut) {
    const fs::path manual = dir / "manual";
    fs::create_directories(manual);
    ASSERT_EQ(Run({"export", "--format=ibus-table", table.string(), (manual / "liu.txt").string()}).status, 0);
    // This build's author is the placeholder: the definition names no author.
    const Bytes definition = ReadFile(manual / "liu.txt");
    EXPECT_EQ(std::string(definition.begin(), definition.end()).find("AUTHOR"), std::string::npos);
    EXPECT_EQ(std::string(definition.begin(), definition.end()).find("Author Name"), std::string::npos);
    // Builds the reference database with ibus-table's own tool, in the folder of the exported
    // definition.
    const std::string convert =
        "cd '" + manual.string() + "' && ibus-table-createdb -s liu.txt -n liu.db >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const Outcome o = Run({"install", "--for=ibus-table", table.string()});
    ASSERT_EQ(o.status, 0) << o.out << o.err;
    for (const fs::path& db : {home / ".local" / "share" / "ibus-table" / "byo-tables" / "liu.db",
                               home / ".ibus" / "byo-tables" / "liu.db"}) {
        SCOPED_TRACE(db.string());
        // The same rows: the database records when it was built, so the bytes differ.
        const std::string rows = "sqlite3 '" + db.string() + "' 'select tabkeys, phrase, freq from phrases' | md5sum";
        // The same query on the reference. Digests are compared in place of the rows, which keeps
        // a failure message short.
        const std::string want =
            "sqlite3 '" + (manual / "liu.db").string() + "' 'select tabkeys, phrase, freq from phrases' | md5sum";
        const Outcome a = RunProgram("/bin/sh", {"-c", rows}), b = RunProgram("/bin/sh", {"-c", want});
        EXPECT_EQ(a.out, b.out);
        // 32 digits, two spaces, a dash for standard input and a line feed make 36. This shows
        // that md5sum ran: two empty outputs would be equal as well.
        EXPECT_EQ(a.out.size(), 36u) << a.err;
    }
    // The command the user can run later, given in full, path and value included.
    EXPECT_NE(o.out.find("gsettings set org.freedesktop.ibus.engine.table:/org/freedesktop/ibus/engine/table/liu/ "
                         "lookuptablepagesize 10"),
              std::string::npos)
        << o.out;
    ASSERT_EQ(Run({"uninstall", "--for=ibus-table"}).status, 0);
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(Install, RefusesWhatItCannotDoAndChangesNothing) {
    // HOME as SetUp leaves it. Each refusal has to leave exactly this, so the conditions have to
    // be checked before the first file is written.
    const auto empty = Tree();
    // `env` takes away or adds the one thing the case is about, and `says` is the part of the
    // message that tells the user what is needed. Run calls `env` after its own settings.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::function<void()> env;
        const char* says;
    } cases[] = {
        {"no converter",
         {"install", "--for=hime", table.string()},
         [] { ::setenv("PATH", "/nonexistent", 1); },
         "Debian 套件 hime"},
        {"gcin2tab without a display",
         {"install", "--for=gcin", table.string()},
         [] { ::unsetenv("DISPLAY"); },
         "需要圖形桌面"},
        {"fcitx5 without its table add-on",
         {"install", "--for=fcitx5", table.string()},
         [] { ::setenv("XDG_DATA_DIRS", "/nonexistent", 1); },
         "Debian 套件 fcitx5-table"},
        {"RIME without a front end",
         {"install", "--for=rime", table.string()},
         [] { ::setenv("XDG_DATA_DIRS", "/nonexistent", 1); },
         "Debian 套件 ibus-rime 或 fcitx5-rime"},
        {"a session bus and no gdbus to tell a running fcitx5",
         {"install", "--for=fcitx5", table.string()},
         [] {
             ::setenv("PATH", OMBRIX_CONVERTERS_ONLY, 1);
             ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
         },
         "Debian 套件 libglib2.0-bin"},
        {"run through sudo",
         {"install", "--for=hime", table.string()},
         [] { ::setenv("SUDO_USER", "someone", 1); },
         "不要用 sudo"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "run through sudo" && ::geteuid() != 0) continue;  // only root is refused
        const Outcome o = Run(c.args, c.env);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // Compared after each case, so the case that left something is the one that fails.
        EXPECT_EQ(Tree(), empty);
    }
    // Mistakes in the arguments give 2, conditions of the system as in the cases above give 1.
    EXPECT_EQ(Run({"install", table.string()}).status, 2) << "install needs --for=";
    const Outcome unknown = Run({"install", "--for=scim", table.string()});
    EXPECT_EQ(unknown.status, 2) << "an input method it does not know is a wrong argument";
    EXPECT_NE(unknown.err.find("unknown input method '--for=scim'"), std::string::npos) << unknown.err;
    EXPECT_EQ(Tree(), empty);
    EXPECT_EQ(Run({"uninstall", "--for=hime", table.string()}).status, 2) << "uninstall takes no PATH";
}

}  // namespace
}  // namespace ombrix::test

namespace ombrix::test {
namespace {

// gcin's converter opens the X display: run under one (CTest runs this case
// under xvfb-run), install gives gcin what gcin2tab makes of the export.
TEST_F(Install, GcinWithADisplayGetsWhatItsConverterBuilds) {
    // Without a display the converter cannot work, so there would be no reference to compare with.
    // The refusal in that situation is tested in the case above.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const fs::path manual = dir / "manual";
    fs::create_directories(manual);
    ASSERT_EQ(Run({"export", "--format=cin", table.string(), (manual / "liu.cin").string()}).status, 0);
    const std::string convert = "cd '" + manual.string() + "' && gcin2tab liu.cin >/dev/null 2>&1";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    const Outcome o = Run({"install", "--for=gcin", table.string()});
    ASSERT_EQ(o.status, 0) << o.err;
    // The file is installed as noseeing.gtab, while the converter names its result after the
    // export.
    EXPECT_EQ(ReadFile(home / ".gcin" / "noseeing.gtab"), ReadFile(manual / "liu.gtab"));
    ASSERT_EQ(Run({"uninstall", "--for=gcin"}).status, 0);
    // HOME was empty before the install, so this covers the .gcin folder too.
    EXPECT_TRUE(fs::is_empty(home));
}

// The schema names the author a build sets, as a YAML string, and none
// where it sets none.
TEST(Cli, TheRimeSchemaNamesTheAuthorOnlyWhenOneIsSet) {
    // Calls the function directly, because an author is fixed when the program is built and one
    // build cannot show both results.
    EXPECT_EQ(formats::RimeSchema("1.3", "").find("author"), std::string::npos);
    // The quotes in the name have to come out with a backslash each inside the YAML string;
    // without it the string would end at the first of them.
    const std::string named = formats::RimeSchema("1.3", "Lin \"Mei\"");
    EXPECT_NE(named.find("  author:\n    - \"Lin \\\"Mei\\\"\"\n"), std::string::npos) << named;
}

}  // namespace
}  // namespace ombrix::test
