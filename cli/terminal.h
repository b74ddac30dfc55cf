// Terminal output and input for the console front end.
#pragma once

#include <optional>
#include <string>

namespace ombrix::cli {

// Writes UTF-16 text to standard output or standard error; CRLF becomes the
// platform's line end.
void WriteOut(const std::u16string& text);
void WriteErr(const std::u16string& text);
// True when a write to standard output (or its flush) has failed: a full
// disk, a closed output. `error` is then the system's code. A command whose
// output is its result (check, export -) fails with it.
bool OutputFailed(int& error);
// True for an answer line that says Yes: "y" or "yes", in any case.
bool IsYes(const std::string& line);
// One line from standard input, without its line end; nothing at end of input.
std::optional<std::string> ReadLine();

// A run asked to end (SIGINT, SIGTERM, SIGHUP; Ctrl+C or a closed console on
// Windows) ends at the next stage boundary, by this exception, where the
// folder holds the table whole; the lock goes with the run's files.
struct Stopped {};
// Installs the handlers: from then on a request to end is remembered, and
// writing to a closed pipe fails the write instead of ending the program.
void WatchForStop();
bool StopRequested();

// The two options, standing for the main window's check boxes.
extern bool ImportChecked;
extern bool RmtabChecked;
// The Patch button's state: a run leaves it disabled only when it succeeded.
extern bool PatchEnabled;

}  // namespace ombrix::cli
