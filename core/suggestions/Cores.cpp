#include "core/suggestions/Cores.h"

#include "core/text/LocaleFormat.h"

namespace pelmora {

std::string cores(double percent, const std::optional<std::string>& kind, const Locale& locale) {
    auto number = LocaleFormat::number(percent / 100, locale);
    auto unit = kind ? *kind + " core" : std::string("core");
    // The singular only when the number reads exactly one, as 104 % does.
    if (number == "1")
        return "1 " + unit;
    return number + " " + unit + "s";
}

} // namespace pelmora
