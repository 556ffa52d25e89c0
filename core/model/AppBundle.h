#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// The outermost ".app" bundle holding an executable, by the macOS layout of bundles. Linux resolves
// apps through desktop entries instead (see platform/AppResolver.h); this stays for paths in that form.
std::optional<std::string> appBundlePath(std::string_view executable);

} // namespace pelmora
