/*
 * Stands in for the program's window and resource functions with ones that read and write a single
 * scripted record, so a run can be tested without a window. Questions take their answers from the
 * front of a queue, and the log functions act on one text with a caret and a selection. The record
 * lives as long as the process, so what one test leaves in it is seen by the next until ResetUi
 * replaces it.
 */
#include "fake_ui.h"

#include "app/resources.h"
#include "test_support.h"

namespace ombrix {

namespace test {
FakeUi& Ui() {
    static FakeUi ui;
    return ui;
}
void ResetUi() { Ui() = FakeUi{}; }
}  // namespace test

using test::Ui;

Answer AskYesNo(const std::u16string& title, const std::u16string& text, Cost cost) {
    Ui().questions.push_back({title, text, cost});
    if (Ui().answers.empty()) return Answer::No;
    const Answer a = Ui().answers.front();
    Ui().answers.pop_front();
    return a;
}

std::optional<std::vector<std::uint8_t>> LoadResourceBytes(const std::u16string& type, int id) {
    if (Ui().resourceFails || type != u"CUSTOM" || id != 101) return std::nullopt;
    return test::ReadFile(test::ResourceFile("import-table.bin"));
}

bool CanRunAsAdministrator() { return Ui().canRunAsAdministrator; }
bool RunAsAdministrator(const AdministratorRun& run) {
    Ui().administratorRuns.push_back(run);
    return true;
}

void PumpEvents() {
    ++Ui().pumps;
    if (Ui().onPump) Ui().onPump();
}

void SetControlEnabled(Control control, bool enabled) {
    if (control == Control::cmd_Patch) Ui().patchEnabled = enabled;
}
void FocusControl(Control control) { Ui().focus = control; }
int CheckBoxValue(Control control) {
    return control == Control::chk_Import ? Ui().importValue : control == Control::chk_rmtab ? Ui().rmtabValue : 0;
}

std::size_t TextLength(Control) { return Ui().log.size(); }
void SetText(Control, const std::u16string& text) {
    Ui().log = text;
    Ui().caret = Ui().selectionLength = 0;
}
void PlaceCaret(Control, std::size_t position) {
    Ui().caret = position;
    Ui().selectionLength = 0;
}
void ReplaceSelection(Control, const std::u16string& text) {
    if (Ui().onAppend) Ui().onAppend(text);
    // With no selection this inserts at the caret: a log of 5 units with the caret at 5 and a text
    // of 3 give 8 units and the caret at 8.
    Ui().log.replace(Ui().caret, Ui().selectionLength, text);
    Ui().caret += text.size();
    Ui().selectionLength = 0;
}

}  // namespace ombrix
