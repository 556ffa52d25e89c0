#pragma once

#include "app/ui/processes/ProcessRows.h"

namespace pelmora {

class ProcessControl;
class ProcessLines;
class RuleBook;
class UserDesktop;

// Carries out a row action on a line of the latest sample. Force quit is not one of them: it asks first,
// which is the table's business.
namespace RowActions {

void perform(const ProcessLines& lines, ProcessControl& control, RuleBook& rules, UserDesktop& desktop,
             ProcessRows::Action action, const Line& line);

// Terminates the line's processes but those the protection shields.
void terminate(const ProcessLines& lines, ProcessControl& control, const Line& line);

} // namespace RowActions

} // namespace pelmora
