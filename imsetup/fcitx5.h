// fcitx5: its profile (~/.config/fcitx5/profile), its input-method groups
// with one input method added to the group fcitx5 starts in, or taken out of
// every group, every other line kept as it stands; and a running fcitx5
// reached on the session bus.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ombrix::imsetup {

// The groups as fcitx5 lists them to its controller: each group's name,
// layout and input methods in order (the first is the one the trigger key
// turns off to).
struct ProfileGroup {
    std::string name, layout, defaultIm;
    std::vector<std::pair<std::string, std::string>> items;  // each input method and its layout
};
std::vector<ProfileGroup> ProfileGroups(const std::string& profile);

// The profile with `im` added to the group fcitx5 starts in (the first of
// [GroupOrder]) after its other input methods, and made that group's
// DefaultIM, the one its trigger key turns on. No profile, or one without a
// group, gives a group "Default" of keyboard-us and `im`. `group` is set to
// the group's name and `previous` to the DefaultIM it had.
std::string AddToProfile(const std::string& profile, const std::string& im, std::string& group, std::string& previous);

// A profile of one group, as fcitx5 would write it for `group`.
std::string GroupProfile(const ProfileGroup& group);

// The single-quoted strings of a value gdbus prints, in order, unescaped:
// "('us', [('keyboard-us', '')])" gives us, keyboard-us and the empty string.
std::vector<std::string> QuotedStrings(const std::string& printed);

// The profile with `im` taken out of every group, the later items moved up
// so that their numbers stay consecutive (fcitx5 stops reading at a gap); a
// group whose DefaultIM was `im` gets `previous` back when it is still one
// of its items, otherwise its second item (or its first).
std::string RemoveFromProfile(const std::string& profile, const std::string& im, const std::string& previous);

// fcitx5's controller on the session bus, through gdbus: whether fcitx5 runs
// there, and the group it is told to use. A session without a bus has no
// fcitx5 to tell.
class Fcitx5Controller {
public:
    Fcitx5Controller();
    bool HasBus() const;
    bool CanAsk() const { return gdbus_.has_value(); }
    // Asking the bus who owns the name starts nothing (a call to fcitx5
    // itself would start it through D-Bus activation).
    bool Running() const;
    // fcitx5 reads the input methods anew (so that it knows liu.conf), then
    // takes the group's input methods as the profile now lists them; it
    // writes them back to the profile when it ends.
    bool Tell(const ProfileGroup& group) const;
    // Switches the focused window to `im` and makes it the current group's
    // default input method (fcitx5 5.0 takes no default with the group).
    bool SetCurrent(const std::string& im) const;
    // The group the running fcitx5 is in, with its input methods.
    std::optional<ProfileGroup> Current() const;

private:
    std::optional<std::string> Call(std::vector<std::string> args) const;
    std::optional<std::string> gdbus_;
};

}  // namespace ombrix::imsetup
