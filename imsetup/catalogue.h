// The catalogue of input methods install serves: where Debian 12's version of
// each reads a user's tables, its converter and packages, and how its 嘸蝦米
// entry is reached; the folders of the user it puts files in.
#pragma once

#include <string>
#include <vector>

namespace ombrix::imsetup {

enum class Kind { Gtab, Fcitx5, Rime, IbusTable };

struct InputMethod {
    const char* name;
    Kind kind;
    const char* converter;     // its own converter, run in the temporary folder
    const char* package;       // the Debian package that brings it
    const char* addon;         // a file its table add-on brings, under a system data folder ("" none)
    const char* addonPackage;  // the Debian package of that add-on
    const char* folder;        // the user's table folder, under HOME
    const char* file;          // the file its 嘸蝦米 entry loads
    bool needsDisplay;         // the converter opens the X display
    const char16_t* switchOn;
};

// The input method of that name, or nothing.
const InputMethod* Find(const std::string& name);

// A RIME front end: the file its package brings under a system data folder,
// and its user folder.
struct RimeFrontEnd {
    const char* name;
    const char* marker;
    const char* xdg;  // the XDG folder the user folder is in
    const char* fallback;
    const char* folder;
};
const std::vector<RimeFrontEnd>& RimeFrontEnds();

// The user's folder of that XDG kind: $XDG_DATA_HOME or ~/.local/share,
// $XDG_CONFIG_HOME or ~/.config (a relative setting is ignored: such a
// folder would depend on where the program happens to run).
std::string XdgHome(const char* variable, const std::string& home, const char* fallback);

// The add-on's file under one of the system data folders ($XDG_DATA_DIRS, or
// /usr/local/share and /usr/share), where fcitx5 looks for its add-ons.
bool AddonThere(const std::string& file);

// The user folders of the RIME front ends installed.
std::vector<std::string> RimeFolders(const std::string& home);

}  // namespace ombrix::imsetup
