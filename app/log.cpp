#include "app/log.h"

#include "app/controls.h"

namespace ombrix {

void ClearLog() { SetText(Control::txt_Msg, u""); }

void AppendLog(std::u16string_view text) {
    // The caret at the end drops any selection the user made, so the text always
    // lands at the end and the end of the log stays in view.
    PlaceCaret(Control::txt_Msg, TextLength(Control::txt_Msg));
    ReplaceSelection(Control::txt_Msg, std::u16string(text));
}

}  // namespace ombrix
