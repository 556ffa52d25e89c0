#pragma once

#include "core/text/Locale.h"

namespace pelmora {

// The locale the user's session asks for, read once: the desktop cannot change it under a running program.
const Locale& userLocale();

} // namespace pelmora
