#include "app/model/text/Format.h"

#include "core/text/Cached.h"
#include "core/text/LocaleFormat.h"
#include "core/text/Wording.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pelmora::Format {

namespace {

icu::TimeZone* timeZone(const std::string& zone) {
    if (zone.empty())
        return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
}

template <class Settings>
std::string formatted(double value, const Locale& locale, Settings settings) {
    auto* format = text::cachedFormatter<icu::number::LocalizedNumberFormatter>(locale.identifier, [&] {
        return std::make_unique<icu::number::LocalizedNumberFormatter>(
            settings(icu::number::NumberFormatter::withLocale(text::wording(locale).figures)));
    });
    UErrorCode status = U_ZERO_ERROR;
    auto text = format->formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? text::utf8(text) : std::string();
}

// The fields of each form, for the locales whose own form cannot be used as it is.
const char* skeletonOf(DateForm form) {
    switch (form) {
    case DateForm::dateTime:
        return "yMMMdjm";
    case DateForm::time:
        return "jm";
    case DateForm::weekdayTime:
        return "EEEEjm";
    case DateForm::dayMonth:
        return "dMMM";
    case DateForm::dayMonthYear:
        return "dMMMy";
    case DateForm::weekdayDayMonth:
        return "EEEEdMMM";
    }
    return "";
}

std::unique_ptr<icu::DateFormat> skeletonFormat(const char* skeleton, const icu::Locale& where) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(skeleton), where, status));
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

std::unique_ptr<icu::DateFormat> makeDateFormat(DateForm form, const icu::Locale& where) {
    switch (form) {
    case DateForm::dateTime:
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    case DateForm::time:
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
    default:
        return skeletonFormat(skeletonOf(form), where);
    }
}

// The pattern with its literal text as an English sentence can hold it: marks for right-to-left text
// dropped, an Arabic comma made a comma. None when that text holds a word (the "de" of "5 de jan.", the
// "年" of a Japanese date): an English date cannot take it.
std::optional<icu::UnicodeString> englishPattern(const icu::UnicodeString& pattern) {
    icu::UnicodeString out;
    bool quoted = false;
    for (std::int32_t i = 0; i < pattern.length();) {
        UChar32 c = pattern.char32At(i);
        i += U16_LENGTH(c);
        if (c == u'\'')
            quoted = !quoted;
        else if (u_isalpha(c) && (quoted || c >= 0x80))
            return std::nullopt;
        else if (c == 0x200E || c == 0x200F || c == 0x061C)
            continue;
        else if (c == 0x060C)
            c = u',';
        out.append(c);
    }
    return out;
}

std::optional<icu::UnicodeString> patternOf(const icu::DateFormat* format) {
    auto* simple = dynamic_cast<const icu::SimpleDateFormat*>(format);
    if (!simple)
        return std::nullopt;
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return pattern;
}

// The hour cycle that the pattern's hours follow ("h23" or "h12"); none where it shows no hour.
const char* hourCycle(const icu::UnicodeString& pattern) {
    bool quoted = false;
    for (std::int32_t i = 0; i < pattern.length(); ++i) {
        char16_t c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && (c == u'H' || c == u'k'))
            return "h23";
        else if (!quoted && (c == u'h' || c == u'K'))
            return "h12";
    }
    return nullptr;
}

// The form in the order and clock of the user's locale, in the user's calendar, with English month,
// weekday and era names. Where the locale's own form has words of its language between the figures, the
// form of the English of its region stands in, with the locale's clock.
std::unique_ptr<icu::DateFormat> englishDateFormat(DateForm form, const Locale& locale) {
    const text::Wording& wording = text::wording(locale);
    auto made = makeDateFormat(form, wording.figures);
    if (!made || wording.oneLocale)
        return made;
    auto own = patternOf(made.get());
    if (!own)
        return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    const char* calendar = made->getCalendar()->getType();
    icu::Locale words = wording.words;
    words.setKeywordValue("calendar", calendar, status);
    auto pattern = englishPattern(*own);
    if (!pattern) {
        icu::Locale regional("en", wording.figures.getCountry());
        regional.setKeywordValue("calendar", calendar, status);
        if (const char* cycle = hourCycle(*own))
            regional.setKeywordValue("hours", cycle, status);
        pattern = patternOf(skeletonFormat(skeletonOf(form), regional).get());
    }
    if (!pattern || U_FAILURE(status))
        return nullptr;
    // Dates show no grouping or decimal mark, and the figures' digits are Latin as English's are.
    auto format = std::make_unique<icu::SimpleDateFormat>(*pattern, words, status);
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

bool representable(Date date) {
    // ICU's calendars end some 140,000 years either side of 1970; real dates never come near.
    return std::isfinite(date.seconds) && std::abs(date.unixSeconds()) < 4e12;
}

} // namespace

std::string bytes(std::uint64_t count, const Locale& locale) {
    constexpr std::uint64_t mebibyte = 1024 * 1024;
    if (count >= 1000 * mebibyte && count < 1024 * mebibyte)
        return LocaleFormat::gigabytes(count, locale);
    return LocaleFormat::bytes(count, locale);
}

namespace {

// What duration() shows of a span: whole minutes below a day, whole hours from a day on, and nothing
// below a minute (for a since after now, or NaN, as well).
struct ShownSpan {
    bool days = false;
    std::int64_t units = 0;

    bool operator==(const ShownSpan&) const = default;
};

ShownSpan shownSpan(Date since, Date now) {
    constexpr double minute = 60;
    constexpr double hour = 3600;
    constexpr double day = 86400;
    // Whole units stay exact in a double up to here, far beyond any real span.
    constexpr double longest = 9007199254740992.0;
    double span = now - since;
    if (!(span >= minute))
        return {};
    span = std::min(span, longest);
    if (span >= day)
        return {true, static_cast<std::int64_t>(span / hour)};
    return {false, static_cast<std::int64_t>(span / minute)};
}

} // namespace

std::string duration(Date since, Date now, const Locale& locale) {
    ShownSpan shown = shownSpan(since, now);
    if (shown.units == 0)
        return "<1m";
    // A table shows many spans of the same few units: each text is kept by the whole units it shows.
    if (shown.days) {
        auto hours = shown.units;
        return text::cachedText(locale.identifier + "|h" + std::to_string(hours), [&] {
            return text::amounts(
                {{hours / 24, icu::MeasureUnit::getDay()}, {hours % 24, icu::MeasureUnit::getHour()}},
                UNUM_UNIT_WIDTH_NARROW, ULISTFMT_TYPE_UNITS, locale);
        });
    }
    auto minutes = shown.units;
    return text::cachedText(locale.identifier + "|m" + std::to_string(minutes), [&] {
        return text::amounts(
            {{minutes / 60, icu::MeasureUnit::getHour()}, {minutes % 60, icu::MeasureUnit::getMinute()}},
            UNUM_UNIT_WIDTH_NARROW, ULISTFMT_TYPE_UNITS, locale);
    });
}

bool sameDuration(Date since, Date now, Date otherSince, Date otherNow) {
    return shownSpan(since, now) == shownSpan(otherSince, otherNow);
}

std::string minutesInFull(std::int64_t minutes, const Locale& locale) {
    minutes = std::max<std::int64_t>(minutes, 0);
    return text::cachedText(locale.identifier + "|f" + std::to_string(minutes), [&] {
        // Joined as a list in words, as a sentence says it: "1 hour and 30 minutes".
        return text::amounts({{minutes / 1440, icu::MeasureUnit::getDay()},
                              {minutes % 1440 / 60, icu::MeasureUnit::getHour()},
                              {minutes % 60, icu::MeasureUnit::getMinute()}},
                             UNUM_UNIT_WIDTH_FULL_NAME, ULISTFMT_TYPE_AND, locale);
    });
}

std::string decimal(double value, const Locale& locale) {
    // Half up, so that the smallest figure a view shows, 0.05, reads 0.1 and never 0.0.
    return formatted(value, locale, [](auto format) {
        return format.precision(icu::number::Precision::fixedFraction(1)).roundingMode(UNUM_ROUND_HALFUP);
    });
}

std::string number(double value, const Locale& locale) {
    return LocaleFormat::number(value, locale);
}

std::string percent(double fraction, const Locale& locale) {
    return formatted(fraction, locale, [](auto format) {
        return format.unit(icu::NoUnit::percent())
            .scale(icu::number::Scale::powerOfTen(2))
            .precision(icu::number::Precision::integer());
    });
}

std::string date(Date date, DateForm form, const Locale& locale, const std::string& zone) {
    if (!representable(date))
        return std::string();
    auto key = locale.identifier + '|' + zone + '|' + std::to_string(static_cast<int>(form));
    auto* format = text::cachedFormatter<icu::DateFormat>(key, [&]() -> std::unique_ptr<icu::DateFormat> {
        auto made = englishDateFormat(form, locale);
        if (made)
            made->adoptTimeZone(timeZone(zone));
        return made;
    });
    if (!format)
        return std::string();
    icu::UnicodeString text;
    format->format(date.unixSeconds() * 1000.0, text);
    return text::utf8(text);
}

std::string relative(Date date, Date now, const Locale& locale, const std::string& zone) {
    if (!representable(date) || !representable(now))
        return std::string();
    auto* format = text::cachedFormatter<icu::RelativeDateTimeFormatter>(locale.identifier, [&] {
        UErrorCode status = U_ZERO_ERROR;
        const text::Wording& wording = text::wording(locale);
        // The number in the user's figures, chosen before the words so that its plural is English's.
        auto* figures =
            wording.oneLocale ? nullptr : icu::NumberFormat::createInstance(wording.figures, status);
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(wording.words, figures, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
    if (!format)
        return std::string();

    auto* calendar = text::cachedFormatter<icu::Calendar>(locale.identifier + '|' + zone, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> made(
            icu::Calendar::createInstance(timeZone(zone), text::wording(locale).figures, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
    if (!calendar)
        return std::string();
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(now.unixSeconds() * 1000.0, status);
    // Each difference moves the calendar on by that many units, so the next unit measures the rest.
    constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 7> units{{
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
        {UCAL_SECOND, UDAT_REL_UNIT_SECOND},
    }};
    std::int32_t amount = 0;
    URelativeDateTimeUnit unit = UDAT_REL_UNIT_SECOND;
    for (auto [field, relativeUnit] : units) {
        amount = calendar->fieldDifference(date.unixSeconds() * 1000.0, field, status);
        unit = relativeUnit;
        if (amount != 0 || U_FAILURE(status))
            break;
    }
    if (U_FAILURE(status))
        return std::string();
    icu::UnicodeString text;
    format->format(static_cast<double>(amount), unit, text, status);
    return U_SUCCESS(status) ? text::utf8(text) : std::string();
}

} // namespace pelmora::Format
