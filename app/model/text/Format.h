#pragma once

#include "app/model/text/UserLocale.h"
#include "core/store/Date.h"

#include <cstdint>
#include <string>

// How every view and the model's own messages show memory figures, spans of time, numbers and dates.
// Sentences of the core (rule reasons, suggestion evidence) keep their own longer forms. The words are
// English in every locale; the figures follow the locale (core/text/Wording.h).
namespace pelmora::Format {

// Memory style in powers of 1024 ("512 KB", "1.5 GB"). From 1000 MiB up to 1 GiB the count is given in
// gigabytes ("0.98 GB") rather than as a four-digit megabyte figure.
std::string bytes(std::uint64_t count, const Locale& locale = userLocale());

// The span from since to now in at most two narrow units: "<1m" below a minute (and for a since after
// now), then hours and minutes ("45m", "1h 1m"), from a whole day on days and hours ("1d", "1d 2h").
// Smaller units are cut off, not rounded, so a span never reads longer than it is.
std::string duration(Date since, Date now, const Locale& locale = userLocale());
// Whether both spans read alike as durations, told without making either text.
bool sameDuration(Date since, Date now, Date otherSince, Date otherNow);

// A number of minutes in full words, zero units left out: "1 hour and 30 minutes", "1 day". None or fewer
// read "0 minutes".
std::string minutesInFull(std::int64_t minutes, const Locale& locale = userLocale());

// Exactly one fraction digit, grouped: "1,234.6", "1.0".
std::string decimal(double value, const Locale& locale = userLocale());
// No fraction digit or one: "2.5", "1".
std::string number(double value, const Locale& locale = userLocale());
// A fraction as a whole percent: 0.42 reads "42%".
std::string percent(double fraction, const Locale& locale = userLocale());

enum class DateForm {
    dateTime,        // "Jan 5, 2025, 3:04 PM"
    time,            // "3:04 PM"
    weekdayTime,     // "Sunday 3:04 PM"
    dayMonth,        // "Jan 5"
    dayMonthYear,    // "Jan 5, 2025"
    weekdayDayMonth, // "Sunday, Jan 5"
};

// The date in the time zone named `zone` ("Europe/Berlin"); an empty name means the session's own.
std::string date(Date date, DateForm form, const Locale& locale = userLocale(), const std::string& zone = {});

// The date as seen from now, in words: "18 hours ago", "yesterday", "in 5 minutes", "now". The largest
// calendar unit that differs decides, so 30 hours ago reads "yesterday" and 18 hours ago does not.
std::string relative(Date date, Date now, const Locale& locale = userLocale(), const std::string& zone = {});

} // namespace pelmora::Format
