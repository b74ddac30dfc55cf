// The main window's controls as the patch command and the log address them.
// Each front end defines these procedures for its own kind of window.
#pragma once

#include <cstddef>
#include <string>

namespace ombrix {

enum class Control { cmd_Patch, chk_Import, chk_rmtab, cmd_About, cmd_Exit, txt_Msg };

void SetControlEnabled(Control control, bool enabled);
void FocusControl(Control control);
// 0 unchecked, 1 checked.
int CheckBoxValue(Control control);

// The text box: its length in UTF-16 units, its whole text, the caret (which
// empties the selection) and the selection's replacement.
std::size_t TextLength(Control control);
void SetText(Control control, const std::u16string& text);
void PlaceCaret(Control control, std::size_t position);
void ReplaceSelection(Control control, const std::u16string& text);

}  // namespace ombrix
