// install and uninstall: the patched table put where the current user's input
// method reads its tables, and taken out again exactly as it was put in.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "formats/records.h"
#include "imsetup/console.h"
#include "imsetup/converters.h"

namespace ombrix::imsetup {

struct InstallRequest {
    std::string target;       // the input method's name
    formats::TableName name;  // the table's id and name in the input method
    // The rows of the patched table, holding the table they are read from;
    // nothing, having said why, when a stage fails.
    std::function<std::shared_ptr<formats::ExportRows>()> rows;
    ExportSource source;
};

// 0 when it was installed; 1 when it was not, with nothing changed.
int Install(const InstallRequest& request, const Console& console);
// Removes what the last install of the table `id` wrote and puts back what
// it kept aside: 0 when it did; 1 when there was nothing to take out or a
// step failed. Without an id given it is liu's, and the other ids still
// installed in that input method are named.
int Uninstall(const std::string& target, const std::string& id, const Console& console);

}  // namespace ombrix::imsetup
