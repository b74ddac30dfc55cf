/*
 * Finds programs, starts them directly without a shell and waits for each to end. Captured ties
 * the parts together: it makes a PrivateFolder, has RunIn write a log there, and reads that log
 * before the folder's destructor deletes it. gWorkBase is shared by the whole process and read
 * only when a PrivateFolder is constructed, so SetWorkBase affects later folders, not existing
 * ones.
 */
#include "imsetup/run_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "fileops/table_files.h"
#include "text/utf.h"

extern char** environ;

namespace ombrix::imsetup {

// Empty entries are skipped: with "/a::/b", only /a and /b are tried, in that order. The fallback
// list applies only when PATH is unset; an empty PATH finds nothing.
std::optional<std::string> OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + program;
        struct stat info {};
        // A directory can pass the X_OK test too, hence the regular-file check; stat follows
        // links, so a link to a program counts.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

namespace {
std::string gWorkBase;
}  // namespace

void SetWorkBase(const std::string& folder) { gWorkBase = folder; }

// Call it with the lock held and before this run makes its own folders, which bear the same
// "work." prefix and would be deleted too.
void RemoveStaleWork(const std::string& folder) {
    std::error_code ignored;
    for (const auto& e : std::filesystem::directory_iterator(folder, ignored)) {
        struct stat info {};
        const std::string name = e.path().filename().string();
        // lstat looks at the entry itself, so a link named "work.x" is not taken for a folder.
        if (!name.starts_with("work.") || ::lstat(e.path().c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) std::filesystem::remove_all(e.path(), ignored);
    }
}

PrivateFolder::PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = gWorkBase.empty() ? std::string(base && *base ? base : "/tmp") + "/ombrix-install.XXXXXX"
                                            : gWorkBase + "/work.XXXXXX";
    // mkdtemp fills in the X's in place. On failure path_ stays empty, which callers must test
    // before using File.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
    if (path_.empty()) return;
    // All of it: a converter may make folders of its own here.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool RunIn(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
           const std::string& log, const std::vector<std::string>& moreEnvironment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Actions run in the order added, so a relative `log` is resolved inside `folder`.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Duplicating the descriptor makes both streams share one file offset, so neither overwrites
    // the other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const std::string& more : moreEnvironment) {
            // The name is compared with its "=": "LANG=C" replaces "LANG=zh" but leaves
            // "LANGUAGE=zh".
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == more.substr(0, more.find('=') + 1);
        }
        if (!replaced) env.push_back(*e);
    }
    for (const std::string& e : moreEnvironment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    const int started = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so EINTR waits again.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> Captured(const std::string& program, const std::vector<std::string>& arguments) {
    PrivateFolder work;
    if (work.path().empty()) return std::nullopt;
    const std::string log = work.File("output.log");
    if (!RunIn(work.path(), program, arguments, log)) return std::nullopt;
    std::vector<std::uint8_t> said;
    // An unreadable log after a successful run gives an empty string; nothing is returned only
    // when the run failed.
    if (!ReadTableFile(FromUtf8(log), said)) return std::string();
    return std::string(said.begin(), said.end());
}

bool SessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

}  // namespace ombrix::imsetup
