// The window and shell services on a terminal: the log goes to standard output
// as it is appended, questions go to standard error and are answered with one
// line of standard input.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "app/controls.h"
#include "app/patch_command.h"
#include "app/services.h"
#include "app/texts.h"
#include "cli/terminal.h"
#include "text/utf.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <signal.h>
#endif

namespace ombrix {
namespace cli {

bool ImportChecked = true;
bool RmtabChecked = false;
bool PatchEnabled = true;

namespace {

std::u16string PlatformLineEnds(const std::u16string& text) {
#ifdef _WIN32
    return text;
#else
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        out += text[i];
    }
    return out;
#endif
}

// The first failed write to each stream, with the system's code.
bool gClosed[2] = {false, false};
int gWriteError[2] = {0, 0};

void Write(std::FILE* stream, const std::u16string& text) {
    const std::u16string local = PlatformLineEnds(text);
    const int which = stream == stdout ? 0 : 1;
#ifdef _WIN32
    HANDLE handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
        std::fflush(stream);
        DWORD written = 0;
        WriteConsoleW(handle, local.c_str(), static_cast<DWORD>(local.size()), &written, nullptr);
        return;
    }
    // The bytes as they are: the texts carry their own line ends (the log
    // CRLF, an export LF), which text mode would give one more CR.
    static bool binary[2] = {false, false};
    if (!binary[which]) {
        _setmode(_fileno(stream), _O_BINARY);
        binary[which] = true;
    }
#endif
    // Output that cannot be written (a reader that went away) ends the
    // output, never the run.
    if (gClosed[which]) return;
    const std::string bytes = ToUtf8(local);
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size() || std::fflush(stream) != 0) {
        gClosed[which] = true;
        gWriteError[which] = errno != 0 ? errno : EIO;
        std::clearerr(stream);
    }
}

// What the log box would hold; only its length is asked for.
std::u16string LogText;

volatile std::sig_atomic_t gStop = 0;

}  // namespace

#ifdef _WIN32
namespace {
BOOL WINAPI OnConsoleEvent(DWORD) {
    gStop = 1;
    return TRUE;
}
}  // namespace
void WatchForStop() { SetConsoleCtrlHandler(&OnConsoleEvent, TRUE); }
#else
void WatchForStop() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
    struct sigaction stop {};
    stop.sa_handler = [](int) { gStop = 1; };
    sigemptyset(&stop.sa_mask);
    stop.sa_flags = SA_RESTART;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &stop, nullptr);
}
#endif

bool StopRequested() { return gStop != 0; }

void WriteOut(const std::u16string& text) { Write(stdout, text); }

bool OutputFailed(int& error) {
    error = gWriteError[0];
    return gClosed[0];
}
void WriteErr(const std::u16string& text) { Write(stderr, text); }

bool IsYes(const std::string& line) {
    std::string answer;
    for (char c : line) answer += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return answer == "y" || answer == "yes";
}

std::optional<std::string> ReadLine() {
    // An answer is a word. A line longer than this is no person's answer: it
    // answers No, and so does every later question, since what follows it on
    // standard input cannot be told apart from the rest of that line.
    // A read that failed or was cut off by the end of input is the same: what
    // a later read brings is no answer to a later question, which would shift
    // every answer after it.
    constexpr std::size_t kLongestAnswer = 4096;
    static bool overrun = false, broken = false;
    if (broken) return std::nullopt;
    if (overrun) return std::string();
    std::string line;
    int c = EOF;
    bool failed = false;
#ifdef OMBRIX_TEST_HOOKS
    // The test build can fail its Nth read (OMBRIX_CLI_FAIL_READ=N) as a
    // broken terminal or pipe would, with input still to come after it.
    static int reads = 0;
    static const char* failAt = std::getenv("OMBRIX_CLI_FAIL_READ");
    failed = failAt && std::atoi(failAt) == ++reads;
#endif
    while (!failed && (c = std::getchar()) != EOF && c != '\n') {
        if (line.size() == kLongestAnswer) {
            overrun = true;
            return std::string();
        }
        line += static_cast<char>(c);
    }
    if (c == EOF) {
        // The last line of the input still answers when it was read whole.
        broken = true;
        if (failed || std::ferror(stdin) || line.empty()) return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace cli

Answer AskYesNo(const std::u16string& title, const std::u16string& text, Cost) {
    cli::WriteErr(Join({title, texts::kCrLf, text, texts::kConsoleYesNo}));
    const auto line = cli::ReadLine();
    if (!line) {
        cli::WriteErr(u"\r\n");
        return Answer::No;
    }
    return cli::IsYes(*line) ? Answer::Yes : Answer::No;
}

// The stage boundaries of a run are where the window would let queued events
// run; on a terminal there are none. The test build of the program can end
// there abruptly instead (OMBRIX_CLI_KILL_AT_STAGE=N: at the Nth boundary), as
// a power cut or a killed process would.
void PumpEvents() {
    // A stage boundary is a point where the folder is whole: a run asked to
    // end by a signal ends here.
    if (cli::StopRequested()) throw cli::Stopped{};
#ifdef OMBRIX_TEST_HOOKS
    static int boundary = 0;
    static const char* killAt = std::getenv("OMBRIX_CLI_KILL_AT_STAGE");
    ++boundary;
    if (killAt && std::atoi(killAt) == boundary) {
        std::fflush(stdout);
        std::_Exit(137);
    }
#endif
}

// A terminal program is started as administrator by whoever starts it.
bool CanRunAsAdministrator() { return false; }
bool RunAsAdministrator(const AdministratorRun&) { return false; }

void SetControlEnabled(Control control, bool enabled) {
    if (control == Control::cmd_Patch) cli::PatchEnabled = enabled;
}
void FocusControl(Control) {}

int CheckBoxValue(Control control) {
    if (control == Control::chk_Import) return cli::ImportChecked ? 1 : 0;
    if (control == Control::chk_rmtab) return cli::RmtabChecked ? 1 : 0;
    return 0;
}

std::size_t TextLength(Control) { return cli::LogText.size(); }
void SetText(Control, const std::u16string& text) { cli::LogText = text; }
void PlaceCaret(Control, std::size_t) {}

void ReplaceSelection(Control, const std::u16string& text) {
    cli::LogText += text;
    cli::WriteOut(text);
}

}  // namespace ombrix
