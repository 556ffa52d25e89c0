#pragma once

#include "core/text/Locale.h"

#include <unicode/listformatter.h>
#include <unicode/locid.h>
#include <unicode/measunit.h>
#include <unicode/numberformatter.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <string>
#include <vector>

// Pelmora's texts are English, so the texts its formatters make are too, whatever the desktop's language:
// units, "and", "ago", month and weekday names come from English, while the figures in them (decimal
// mark, grouping, date order, clock) follow the user's locale. The figures keep Latin digits, as the
// English words around them do.
namespace pelmora::text {

struct Wording {
    // Where the words come from: the user's own locale where it is an English one, else plain English.
    icu::Locale words;
    // The user's locale, with Latin digits.
    icu::Locale figures;
    // Whether both are the same locale, so that the words' formatter writes the figures as well.
    bool oneLocale = false;
};

// The wording of the locale, kept per thread.
const Wording& wording(const Locale& locale);

std::string utf8(const icu::UnicodeString& text);

// A value in a unit at a width ("1.5 GB", "2 hr", "3 days") with the precision that `settings` sets, its
// words English and its figures the user's, or `figures` in their place where given. `key` names the
// unit, the width and `settings`, for the formatters kept per thread.
icu::UnicodeString measure(double value, const icu::MeasureUnit& unit, UNumberUnitWidth width,
                           const icu::number::UnlocalizedNumberFormatter& settings, const std::string& key,
                           const Locale& locale, const icu::UnicodeString* figures = nullptr);

struct Amount {
    std::int64_t value;
    icu::MeasureUnit unit;
};

// The amounts in whole units joined as English joins them: as units ("1d 2h", "2 hr, 5 min") or, with
// `type` ULISTFMT_TYPE_AND, as a sentence ("1 hour and 30 minutes"). Units of value zero are left out;
// when all are zero the last one stands alone ("0 min").
std::string amounts(const std::vector<Amount>& amounts, UNumberUnitWidth width, UListFormatterType type,
                    const Locale& locale);

} // namespace pelmora::text
