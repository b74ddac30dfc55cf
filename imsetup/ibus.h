// ibus: its settings in the user's dconf (ibus-table's page size for
// 嘸蝦米, the engines ibus loads), read before they are changed so that
// uninstall gives them back, and ibus's engine cache refreshed.
#pragma once

#include <optional>
#include <string>

#include "imsetup/record.h"

namespace ombrix::imsetup {

// Whether settings can be read and changed here: a session bus, and dconf.
bool SettingsReachable();

// The setting's change as install will make it: its earlier value read
// with `dconf read` (`name` is pagesize or preload; `engine` the engine to
// load). Nothing when the settings cannot be reached or read.
std::optional<Change> PlanSetting(const std::string& name, const std::string& engine);
// Makes the change; false when it could not be made.
bool ApplySetting(const Change& change, const std::string& engine);
// Gives the setting its earlier value back (or resets it where it had none).
bool GiveBackSetting(const Change& change);
// Uninstall: `engine` taken out of the engines ibus loads (left in when
// `shared`, another table's install loading it too), the rest as it is
// now; given back as it was where that is what it held before.
bool GiveBackPreload(const Change& change, const std::string& engine, bool shared);
// The name of the page-size setting of the table `id` (pagesize for liu,
// pagesize:ID for another), and a setting's dconf path.
std::string PageSizeSetting(const std::string& id);
std::string SettingPath(const std::string& name);
// The commands that make the change, for a session where they cannot be made here.
std::string SettingCommand(const std::string& name, const std::string& engine);

// ibus's engine cache written anew (where ibus has one already) and a
// running daemon restarted, so that the engines it offers are those
// installed; otherwise the commands to run are printed.
void RefreshIbus(const std::string& cacheHome, const std::string& configHome);

}  // namespace ombrix::imsetup
