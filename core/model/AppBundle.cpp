#include "core/model/AppBundle.h"

namespace pelmora {

std::optional<std::string> appBundlePath(std::string_view executable) {
    auto at = executable.find(".app/");
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::string(executable.substr(0, at + 4));
}

} // namespace pelmora
