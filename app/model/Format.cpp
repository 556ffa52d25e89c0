#include "app/model/Format.h"

#include "core/text/Cached.h"
#include "core/text/LocaleFormat.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/reldatefmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace pelmora::Format {

namespace {

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::TimeZone* timeZone(const std::string& zone) {
    if (zone.empty())
        return icu::TimeZone::createDefault();
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(zone));
}

icu::MeasureFormat* measureFormat(const Locale& locale, UMeasureFormatWidth width) {
    return text::cachedFormatter<icu::MeasureFormat>(locale.identifier + '|' + std::to_string(width), [&] {
        UErrorCode status = U_ZERO_ERROR;
        auto format =
            std::make_unique<icu::MeasureFormat>(icu::Locale(locale.identifier.c_str()), width, status);
        return U_SUCCESS(status) ? std::move(format) : nullptr;
    });
}

struct Amount {
    std::int64_t value;
    icu::MeasureUnit unit;
};

// Units of value zero are left out; when every unit is zero the last one stands alone.
std::string measures(const std::vector<Amount>& amounts, const Locale& locale, UMeasureFormatWidth width) {
    auto* format = measureFormat(locale, width);
    if (!format)
        return std::string();
    UErrorCode status = U_ZERO_ERROR;
    std::vector<icu::Measure> parts;
    for (const auto& amount : amounts)
        if (amount.value != 0)
            parts.emplace_back(icu::Formattable(amount.value), amount.unit.clone(), status);
    if (parts.empty())
        parts.emplace_back(icu::Formattable(std::int64_t{0}), amounts.back().unit.clone(), status);
    icu::UnicodeString text;
    icu::FieldPosition ignored;
    format->formatMeasures(parts.data(), static_cast<std::int32_t>(parts.size()), text, ignored, status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

template <class Settings>
std::string formatted(double value, const Locale& locale, Settings settings) {
    auto* format = text::cachedFormatter<icu::number::LocalizedNumberFormatter>(locale.identifier, [&] {
        return std::make_unique<icu::number::LocalizedNumberFormatter>(
            settings(icu::number::NumberFormatter::withLocale(icu::Locale(locale.identifier.c_str()))));
    });
    UErrorCode status = U_ZERO_ERROR;
    auto text = format->formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

std::unique_ptr<icu::DateFormat> makeDateFormat(DateForm form, const icu::Locale& where) {
    auto skeleton = [&](const char* fields) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateFormat> format(
            icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(fields), where, status));
        return U_SUCCESS(status) ? std::move(format) : nullptr;
    };
    switch (form) {
    case DateForm::dateTime:
        return std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
            icu::DateFormat::kMedium, icu::DateFormat::kShort, where));
    case DateForm::time:
        return std::unique_ptr<icu::DateFormat>(
            icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
    case DateForm::weekdayTime:
        return skeleton("EEEEjm");
    case DateForm::dayMonth:
        return skeleton("dMMM");
    case DateForm::dayMonthYear:
        return skeleton("dMMMy");
    case DateForm::weekdayDayMonth:
        return skeleton("EEEEdMMM");
    }
    return nullptr;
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
            return measures(
                {{hours / 24, icu::MeasureUnit::getDay()}, {hours % 24, icu::MeasureUnit::getHour()}}, locale,
                UMEASFMT_WIDTH_NARROW);
        });
    }
    auto minutes = shown.units;
    return text::cachedText(locale.identifier + "|m" + std::to_string(minutes), [&] {
        return measures(
            {{minutes / 60, icu::MeasureUnit::getHour()}, {minutes % 60, icu::MeasureUnit::getMinute()}},
            locale, UMEASFMT_WIDTH_NARROW);
    });
}

bool sameDuration(Date since, Date now, Date otherSince, Date otherNow) {
    return shownSpan(since, now) == shownSpan(otherSince, otherNow);
}

std::string minutesInFull(std::int64_t minutes, const Locale& locale) {
    minutes = std::max<std::int64_t>(minutes, 0);
    return text::cachedText(locale.identifier + "|f" + std::to_string(minutes), [&] {
        std::vector<icu::UnicodeString> parts;
        for (const Amount& amount : {Amount{minutes / 1440, icu::MeasureUnit::getDay()},
                                     Amount{minutes % 1440 / 60, icu::MeasureUnit::getHour()},
                                     Amount{minutes % 60, icu::MeasureUnit::getMinute()}})
            if (amount.value != 0)
                parts.push_back(
                    icu::UnicodeString::fromUTF8(measures({amount}, locale, UMEASFMT_WIDTH_WIDE)));
        if (parts.size() <= 1)
            return parts.empty() ? measures({{0, icu::MeasureUnit::getMinute()}}, locale, UMEASFMT_WIDTH_WIDE)
                                 : utf8(parts.front());
        // Joined as a list in words, as a sentence says it: "1 hour and 30 minutes".
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> list(icu::ListFormatter::createInstance(
            icu::Locale(locale.identifier.c_str()), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
        icu::UnicodeString text;
        if (U_SUCCESS(status))
            list->format(parts.data(), static_cast<std::int32_t>(parts.size()), text, status);
        return U_SUCCESS(status) ? utf8(text) : std::string();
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
        auto made = makeDateFormat(form, icu::Locale(locale.identifier.c_str()));
        if (made)
            made->adoptTimeZone(timeZone(zone));
        return made;
    });
    if (!format)
        return std::string();
    icu::UnicodeString text;
    format->format(date.unixSeconds() * 1000.0, text);
    return utf8(text);
}

std::string relative(Date date, Date now, const Locale& locale, const std::string& zone) {
    if (!representable(date) || !representable(now))
        return std::string();
    auto* format = text::cachedFormatter<icu::RelativeDateTimeFormatter>(locale.identifier, [&] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::RelativeDateTimeFormatter>(icu::Locale(locale.identifier.c_str()),
                                                                     nullptr, UDAT_STYLE_LONG,
                                                                     UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
    if (!format)
        return std::string();

    auto* calendar = text::cachedFormatter<icu::Calendar>(locale.identifier + '|' + zone, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Calendar> made(
            icu::Calendar::createInstance(timeZone(zone), icu::Locale(locale.identifier.c_str()), status));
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
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

} // namespace pelmora::Format
