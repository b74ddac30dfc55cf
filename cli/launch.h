// How ombrix-cli was started, for the one case that changes what it does.
#pragma once

namespace ombrix::cli {

// True when the program was started with no argument in a console of its own,
// as a double-click in Explorer starts it: the console's only process is this
// one and standard input is that console. Then it asks before it patches and
// waits for Enter at the end, so that the log can be read before the console
// closes. Started from a command prompt, a script or a pipe, it never is.
inline bool StartedOnItsOwnConsole(bool noArguments, unsigned consoleProcesses, bool inputIsConsole) {
    return noArguments && consoleProcesses == 1 && inputIsConsole;
}

}  // namespace ombrix::cli
