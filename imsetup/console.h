// Where a setup run's words go: the front end that runs it gives its
// standard output, its standard error and whether the user asked it to stop.
#pragma once

#include <functional>
#include <string>

namespace ombrix::imsetup {

struct Console {
    std::function<void(const std::u16string&)> out, err;
    std::function<bool()> stopRequested;
};

// The console of the run in progress, for the duration of one install or
// uninstall.
class UseConsole {
public:
    explicit UseConsole(const Console& console);
    ~UseConsole();
    UseConsole(const UseConsole&) = delete;
    UseConsole& operator=(const UseConsole&) = delete;

private:
    const Console* previous_;
};

// A line on standard output; a line on standard error after "ombrix-cli: ".
void Say(const std::string& utf8);
void Complain(const std::string& utf8);
// Text as it stands, on either stream (its line ends CRLF).
void WriteOut(const std::u16string& text);
void WriteErr(const std::u16string& text);
bool StopRequested();

}  // namespace ombrix::imsetup
