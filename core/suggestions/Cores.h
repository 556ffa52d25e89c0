#pragma once

#include "core/text/Locale.h"

#include <optional>
#include <string>

namespace pelmora {

// A CPU share (100 = one core) as busy cores: "1 core", "2.5 cores", "0.5 performance cores".
std::string cores(double percent, const std::optional<std::string>& kind, const Locale& locale);

} // namespace pelmora
