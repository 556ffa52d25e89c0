#pragma once

#include "app/model/text/UserLocale.h"
#include "core/rules/Rule.h"

#include <string>
#include <string_view>

// A rule in one line, as the rules list, the editor and the New Rule sheet show it.
namespace pelmora::RuleSummary {

// "Quit when unused for 2h and using over 1 GB and memory is tight"; "Needs a condition" for a rule
// without unused minutes or a memory limit, which never acts. Limits outside what a rule can hold read
// at the nearest one it can (a negative limit as none), and never as a wrapped-around figure.
std::string of(const Rule& rule, const Locale& locale = userLocale());

} // namespace pelmora::RuleSummary
