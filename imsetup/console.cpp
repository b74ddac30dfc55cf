/*
 * Sends a run's text and its stop question to the Console that UseConsole set; without one, text
 * is dropped and no stop is reported.
 */
#include "imsetup/console.h"

#include "text/utf.h"

namespace ombrix::imsetup {

namespace {
const Console* gConsole = nullptr;
}  // namespace

UseConsole::UseConsole(const Console& console) : previous_(gConsole) { gConsole = &console; }
// Brings back the outer console, so nested UseConsole objects must end in reverse order.
UseConsole::~UseConsole() { gConsole = previous_; }

void WriteOut(const std::u16string& text) {
    if (gConsole && gConsole->out) gConsole->out(text);
}
void WriteErr(const std::u16string& text) {
    if (gConsole && gConsole->err) gConsole->err(text);
}
void Say(const std::string& utf8) { WriteOut(FromUtf8(utf8) + u"\r\n"); }
void Complain(const std::string& utf8) { WriteErr(u"ombrix-cli: " + FromUtf8(utf8) + u"\r\n"); }
bool StopRequested() { return gConsole && gConsole->stopRequested && gConsole->stopRequested(); }

}  // namespace ombrix::imsetup
