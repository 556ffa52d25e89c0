#pragma once

#include "app/ui/processes/ProcessRows.h"

namespace pelmora {

class AppModel;

// Carries out a row action on a line of the latest sample. Force quit is not one of them: it asks first,
// which is the table's business.
namespace RowActions {

void perform(AppModel& model, ProcessRows::Action action, const Line& line);

// Terminates the line's processes but those the protection shields.
void terminate(AppModel& model, const Line& line);

} // namespace RowActions

} // namespace pelmora
