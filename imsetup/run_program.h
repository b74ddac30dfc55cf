// Running another program: found on PATH, started in a folder of this run's
// own with its output kept, and what it printed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ombrix::imsetup {

// The program of that name on PATH, or nothing.
std::optional<std::string> OnPath(const std::string& program);

// The folder the private folders of a run are made in: TMPDIR (or /tmp)
// unless a run sets its own, where the next run under the same lock removes
// what a run that was killed left ("work.*").
void SetWorkBase(const std::string& folder);
// Removes the private folders a killed run left in `folder`: folders of this
// account named "work.*", with what is in them.
void RemoveStaleWork(const std::string& folder);

// A private folder of this run (mode 0700), removed with what is in it.
class PrivateFolder {
public:
    PrivateFolder();
    ~PrivateFolder();
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;
    const std::string& path() const { return path_; }
    // A file of this folder the run makes (or a program run here does).
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Runs `program` with `arguments` in `folder`, its output to `log`; true when
// it ran and exited 0. The settings of `moreEnvironment` replace those of the
// same name.
bool RunIn(const std::string& folder, const std::string& program, const std::vector<std::string>& arguments,
           const std::string& log, const std::vector<std::string>& moreEnvironment = {});

// What `program` printed when it ran with `arguments` and exited 0.
std::optional<std::string> Captured(const std::string& program, const std::vector<std::string>& arguments);

// True when the environment names a session bus.
bool SessionBus();

}  // namespace ombrix::imsetup
