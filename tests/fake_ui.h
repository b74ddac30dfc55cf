// A scripted stand-in for the window: it answers questions from a list,
// records them, keeps the log as a text box would and tracks the buttons.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/controls.h"
#include "app/services.h"

namespace ombrix::test {

struct Question {
    std::u16string title, text;
    Cost cost = Cost::Question;
};

struct FakeUi {
    std::deque<Answer> answers;  // an empty list answers No, as the preselected button
    std::vector<Question> questions;
    std::u16string log;
    std::size_t caret = 0, selectionLength = 0;
    bool patchEnabled = true;
    Control focus = Control::cmd_Patch;
    int importValue = 1, rmtabValue = 0;
    int pumps = 0;
    std::function<void()> onPump;                         // events that arrive while the run pumps
    std::function<void(const std::u16string&)> onAppend;  // called before a text is added to the log
    bool resourceFails = false;
    bool canRunAsAdministrator = false;               // what the window offers
    std::vector<AdministratorRun> administratorRuns;  // requests to start again as administrator, each with its run
};

FakeUi& Ui();
void ResetUi();

}  // namespace ombrix::test
