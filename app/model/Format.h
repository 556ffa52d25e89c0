#pragma once

#include "app/model/UserLocale.h"
#include "core/store/Date.h"

#include <cstdint>
#include <string>

// How every view and the model's own messages show memory figures and spans of time.
namespace pelmora::Format {

// Memory style in powers of 1024 ("512 KB", "1.5 GB"). From 1000 MiB up to 1 GiB the count is given in
// gigabytes ("0.98 GB") rather than as a four-digit megabyte figure.
std::string bytes(std::uint64_t count, const Locale& locale = userLocale());

// The span from since to now: "<1m" below a minute (and for a since after now), then hours and minutes
// ("23 hr, 59 min"), from a whole day on days and hours ("2 days, 3 hr"). Smaller units are cut off,
// not rounded, so a span never reads longer than it is.
std::string duration(Date since, Date now, const Locale& locale = userLocale());

} // namespace pelmora::Format
