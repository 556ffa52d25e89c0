#include "core/rules/Decision.h"

#include "core/text/LocaleFormat.h"

#include <algorithm>

namespace pelmora {

std::string Decision::reason(Date now, const Locale& locale) const {
    std::string text = title;
    if (rule.unusedMinutes)
        text += " had been unused for " + LocaleFormat::duration(std::max(now - unusedSince, 60.0), locale) +
                " and was ";
    else
        text += " was ";
    text += "using " + LocaleFormat::bytes(memory, locale);
    if (rule.memoryMB) {
        // Only a candidate can carry a limit out of range; the engine never lets such a rule act.
        auto limit =
            static_cast<std::uint64_t>(std::clamp(*rule.memoryMB, std::int64_t{0}, Rule::maxMemoryMB));
        text += ", over the " + LocaleFormat::bytes(limit * 1'048'576, locale) + " limit";
    }
    if (rule.onlyWhenTight.value_or(false))
        text += ", while memory was tight";
    return text + ". Rule: " + rule.name + ".";
}

} // namespace pelmora
