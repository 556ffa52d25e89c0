#pragma once

#include "app/model/UserLocale.h"

#include <string>

namespace pelmora::Numbers {

// A decimal number with exactly one fraction digit in the locale ("2.3", "2,3"; "1.0").
std::string oneFractionDigit(double value, const Locale& locale = userLocale());

} // namespace pelmora::Numbers
