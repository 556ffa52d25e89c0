#pragma once

#include <string_view>

namespace pelmora {

// The desktop file id of the application itself.
inline constexpr std::string_view applicationID = "org.pelmora.Pelmora";

} // namespace pelmora
