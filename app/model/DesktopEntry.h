#pragma once

#include "core/text/Locale.h"

#include <optional>
#include <string>

namespace pelmora {

// The Name of a .desktop file's [Desktop Entry] in the locale's language (Name[de_DE], then Name[de]),
// else its plain Name. None when the file cannot be read or gives no name.
std::optional<std::string> desktopEntryName(const std::string& path, const Locale& locale);

} // namespace pelmora
