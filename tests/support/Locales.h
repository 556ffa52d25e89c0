#pragma once

#include "core/text/Locale.h"

namespace pelmora::testing {

// Sentences and figures are checked as written for these two: English, and German for its other
// grouping, decimal mark and date order under the same English words.
inline const Locale english{"en_US"};
inline const Locale german{"de_DE"};

} // namespace pelmora::testing
