// Window and shell services that the patch command and the windows need.
// Each front end defines them: the Win32 program, the console program, and the
// scripted fake of the tests.
#pragma once

#include <string>

namespace ombrix {

enum class Answer { Yes, No };
// What a question's box shows: a plain question, or a warning for a Yes that
// writes over a file.
enum class Cost { Question, Overwrites };

// A modal Yes/No question with No preselected.
Answer AskYesNo(const std::u16string& title, const std::u16string& text, Cost cost = Cost::Question);
// Runs the window events already queued, their handlers included, and returns.
void PumpEvents();
// Whether this front end can start the program again with administrator
// rights (a Windows program that does not have them yet).
bool CanRunAsAdministrator();
// The run a program started again as administrator does at once: the table
// file and the two options of the run that lacked the rights.
struct AdministratorRun {
    std::u16string target;
    bool import = true;
    bool rmtab = false;
    bool undo = false;  // the run was an undo: the copy asks that question again
};
// Starts the program again with administrator rights for `run`; true when it
// started, and then this program ends.
bool RunAsAdministrator(const AdministratorRun& run);

}  // namespace ombrix
