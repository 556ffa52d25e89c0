#include "app/model/Format.h"

#include "core/text/LocaleFormat.h"

#include <cmath>

namespace pelmora::Format {

std::string bytes(std::uint64_t count, const Locale& locale) {
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    if (count >= 1000 * mebibyte && count < 1024 * mebibyte)
        return LocaleFormat::gigabytes(count, locale);
    return LocaleFormat::bytes(count, locale);
}

std::string duration(Date since, Date now, const Locale& locale) {
    constexpr double minute = 60;
    constexpr double hour = 3600;
    constexpr double day = 86400;
    double span = now - since;
    // Negative spans and NaN land here too.
    if (!(span >= minute))
        return "<1m";
    double unit = span >= day ? hour : minute;
    return LocaleFormat::duration(std::floor(span / unit) * unit, locale);
}

} // namespace pelmora::Format
