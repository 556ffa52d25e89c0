#pragma once

#include "core/text/Locale.h"

#include <cstdint>
#include <string>
#include <vector>

// The only formatters the core's sentences use. Their words are English and their figures follow the
// locale (core/text/Wording.h); an unknown locale writes figures as ICU's root locale does.
namespace pelmora::LocaleFormat {

// Memory style: powers of 1024, the unit chosen so the number stays below 1024; KB without a fraction,
// MB with up to one digit, GB and above with up to two. Zero is spelled out ("Zero KB").
std::string bytes(std::uint64_t count, const Locale& locale);
// The same style, in gigabytes whatever the count ("0.98 GB").
std::string gigabytes(std::uint64_t count, const Locale& locale);

// Days, hours and minutes, abbreviated, zero units left out, rounded to the minute ("1 day, 2 hr, 5 min").
// A span that rounds to no minute at all reads "0 min".
std::string duration(double seconds, const Locale& locale);

// A conjunction list ("3000, 3001, and 5173").
std::string list(const std::vector<std::string>& items, const Locale& locale);

// No fraction digit or one ("2.5", "1").
std::string number(double value, const Locale& locale);

} // namespace pelmora::LocaleFormat
