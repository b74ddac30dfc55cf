// Programs started by the tests with their standard streams on pipes, and
// what they printed and how they ended.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <string>
#include <vector>

namespace ombrix::test {

struct Outcome {
    int status = -1;  // the exit status, or -1 when a signal ended the program
    int signal = 0;   // the signal that ended it
    std::string out, err;
};

inline std::string Drain(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    ::close(fd);
    return text;
}

// A program started with its standard streams on pipes. Standard input is
// closed when `withInput` is false; `inChild` runs in the child before exec.
struct Child {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;
};

inline Child Spawn(const char* program, const std::vector<std::string>& args, bool withInput,
                   const std::function<void()>& inChild = {}) {
    // A child that ends before it reads its answers (a run refused by the
    // lock, say) must not take this process with it when the answers are
    // written: here a write to its closed pipe just fails. The child gets the
    // default action back before it starts the program.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (withInput) {
            ::dup2(in[0], 0);
        } else {
            ::close(0);
        }
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) ::close(fd);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(program)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program, argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!withInput) {
        ::close(in[1]);
        in[1] = -1;
    }
    return {pid, in[1], out[0], err[0]};
}

inline Outcome Finish(Child& child) {
    if (child.in >= 0) ::close(child.in);
    Outcome o;
    // The program writes little; draining one pipe after the other cannot block it.
    o.out = Drain(child.out);
    o.err = Drain(child.err);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return o;
}

// Runs the program with `args`; standard input is closed when `input` is null.
inline Outcome RunProgram(const char* program, const std::vector<std::string>& args, const char* input = nullptr,
                          const std::function<void()>& inChild = {}) {
    Child child = Spawn(program, args, input != nullptr, inChild);
    if (input) {
        const std::string text(input);
        [[maybe_unused]] const ssize_t written = ::write(child.in, text.data(), text.size());
    }
    return Finish(child);
}

}  // namespace ombrix::test
