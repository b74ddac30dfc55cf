#include "app/log.h"

#include "app/controls.h"

namespace ombrix {

namespace {
// Whether the log's last line is empty: it is written only through these procedures.
bool gAtLineStart = true;
}  // namespace

void ClearLog() {
    SetText(Control::txt_Msg, u"");
    gAtLineStart = true;
}

void AppendLog(std::u16string_view text) {
    // The caret at the end drops any selection the user made, so the text always
    // lands at the end and the end of the log stays in view.
    PlaceCaret(Control::txt_Msg, TextLength(Control::txt_Msg));
    ReplaceSelection(Control::txt_Msg, std::u16string(text));
    if (!text.empty()) gAtLineStart = text.back() == u'\n';
}

void StartLogLine() {
    if (!gAtLineStart && TextLength(Control::txt_Msg) > 0) AppendLog(u"\r\n");
}

}  // namespace ombrix
