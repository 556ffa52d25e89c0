#pragma once

#include "app/model/AppModelServices.h"

namespace pelmora::Demo {

// What demo mode runs on: the given services where they only read, and in place of every one that
// would act on a process, an app, a container, a file, the settings file or the login item, one that
// writes the attempt to the log and refuses it. The world's pids are ordinary pids of this machine, so
// nothing done to its rows may reach the machine, whichever path the request takes.
AppModelServices services(AppModelServices machine);

} // namespace pelmora::Demo
