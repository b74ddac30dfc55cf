// ombrix-cli run as a process on scratch copies of the sample table.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "test_support.h"

namespace ombrix::test {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// Runs the program with `args`; standard input is closed when `input` is null.
Outcome RunCli(const std::vector<std::string>& args, const char* input = nullptr, int killAtStage = 0) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (input) {
            ::dup2(in[0], 0);
        } else {
            ::close(0);
        }
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (killAtStage) ::setenv("OMBRIX_CLI_KILL_AT_STAGE", std::to_string(killAtStage).c_str(), 1);
        std::vector<char*> argv{const_cast<char*>(OMBRIX_CLI)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(OMBRIX_CLI, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (input) {
        const std::string text(input);
        [[maybe_unused]] const ssize_t written = ::write(in[1], text.data(), text.size());
    }
    ::close(in[1]);
    Outcome o;
    // The program writes little; draining one pipe after the other cannot block it.
    o.out = Drain(out[0]);
    o.err = Drain(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return o;
}

std::string CountsLine(const std::string& optionSet) {
    std::ifstream in(Expected("counts.txt"));
    std::string line, name, original, imported, final;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        if (row >> name >> original >> imported >> final && name == optionSet) {
            return "原始碼數: " + original + "\n匯入碼數: " + imported + "\n最終碼數: " + final + "\n";
        }
    }
    return "no counts for " + optionSet;
}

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
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        std::vector<std::string> args = c.options;
        args.push_back(dir.path().string());
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 0) << c.set << o.err;
        EXPECT_NE(o.out.find(CountsLine(c.set)), std::string::npos) << c.set << "\n" << o.out;
        EXPECT_EQ(o.out.find('\r'), std::string::npos) << "line ends are the platform's";
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), ReadFile(Expected(std::string(c.set) + ".tab"))) << c.set;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << c.set;
        EXPECT_TRUE(o.err.empty()) << o.err;
    }
}

TEST(Cli, ASecondRunAsksAboutTheBackupTwiceAndNoLeavesBothFiles) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    ASSERT_EQ(RunCli({dir.path().string()}).status, 0);
    const Bytes table = ReadFile(dir / "liu-uni.tab"), backup = ReadFile(dir / "liu-uni.tab.bak");

    const Outcome o = RunCli({dir.path().string()});
    EXPECT_EQ(o.status, 1);
    const auto p2 = o.err.find("備份檔案！");
    const auto p4 = o.err.find("已存在！");
    EXPECT_NE(p2, std::string::npos) << o.err;
    EXPECT_NE(p4, std::string::npos) << o.err;
    EXPECT_LT(p2, p4);
    EXPECT_EQ(o.err.find("注意\n"), 0u) << "each question starts with its title";
    EXPECT_NE(o.err.find(" [y/N] "), std::string::npos);
    EXPECT_NE(o.out.find("備份原始檔案至 .bak 檔...中斷"), std::string::npos) << o.out;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), table);
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), backup);
}

TEST(Cli, AnswersComeFromStandardInput) {
    ScratchDir dir;
    WriteFile(dir / "liu-uni.tab", ReadFile(SampleTable()));
    ASSERT_EQ(RunCli({"--no-import", dir.path().string()}).status, 0);
    // P2 "no", then P4 "YES": the patched table becomes the backup and is patched again.
    const Bytes first = ReadFile(dir / "liu-uni.tab");
    const Outcome o = RunCli({dir.path().string()}, "no\nYES\n");
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), first);
}

TEST(Cli, AFolderWithoutATableFails) {
    ScratchDir dir;
    const Outcome o = RunCli({dir.path().string()});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.out.find("載入 liu-uni.tab...\nError: 讀取錯誤！\n"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("目前所在路徑下找不到 liu-uni.tab 檔案！"), std::string::npos) << o.err;
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(Cli, ARunKilledAtAnyStageLeavesTheTableAndTheNextRunFinishesIt) {
    const Bytes sample = ReadFile(SampleTable());
    const Bytes patched = ReadFile(Expected("import.tab"));
    int killed = 0;
    // The eight stage messages of a run without a restore.
    for (int stage = 1; stage <= 8; ++stage) {
        ScratchDir dir;
        WriteFile(dir / "liu-uni.tab", sample);
        const Outcome o = RunCli({dir.path().string()}, nullptr, stage);
        EXPECT_EQ(o.status, 137) << stage;
        const bool table = fs::exists(dir / "liu-uni.tab"), backup = fs::exists(dir / "liu-uni.tab.bak");
        EXPECT_TRUE((table && ReadFile(dir / "liu-uni.tab") == sample) ||
                    (backup && ReadFile(dir / "liu-uni.tab.bak") == sample))
            << stage;
        killed += 1;
        // The next run: when only the backup is left, P1 is answered No and P2 Yes.
        const Outcome next = RunCli({dir.path().string()}, "n\ny\n");
        EXPECT_EQ(next.status, 0) << stage << next.out << next.err;
        EXPECT_EQ(!table, next.out.find("還原 liu-uni.tab.bak ... OK") != std::string::npos) << stage;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab"), patched) << stage;
        EXPECT_EQ(ReadFile(dir / "liu-uni.tab.bak"), sample) << stage;
    }
    std::cout << "runs killed at a stage boundary: " << killed << ", table recovered by the next run\n";
}

TEST(Cli, UsageErrorsHelpAndVersion) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"--bogus"}, {"a", "b"}}) {
        const Outcome o = RunCli(args);
        EXPECT_EQ(o.status, 2);
        EXPECT_NE(o.err.find(args.back() == "b" ? "'b'" : "'--bogus'"), std::string::npos) << o.err;
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
    }
    const Outcome help = RunCli({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--remove-homophones"), std::string::npos);
    const Outcome version = RunCli({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "Ombrix Ver 1.3\n");
    const Outcome about = RunCli({"--about"});
    EXPECT_EQ(about.status, 0);
    EXPECT_NE(about.out.find("關於 Ombrix"), std::string::npos);
    EXPECT_NE(about.out.find("編碼成員\n──────\n"), std::string::npos) << about.out;
    EXPECT_NE(about.out.find("注意：Patch後的參考檔僅保證能在「Kestrune」中正常使用。"), std::string::npos);
}

}  // namespace
}  // namespace ombrix::test
