#include "core/text/LocaleFormat.h"

#include "core/text/Cached.h"

#include <unicode/listformatter.h>
#include <unicode/measfmt.h>
#include <unicode/numberformatter.h>
#include <unicode/rbnf.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace pelmora::LocaleFormat {

namespace {

icu::Locale icuLocale(const Locale& locale) {
    return icu::Locale(locale.identifier.c_str());
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct ByteUnit {
    icu::MeasureUnit (*unit)();
    int fractionDigits;
};

// Each step is 1024 times the one before.
const std::array<ByteUnit, 6> byteUnits{{
    {&icu::MeasureUnit::getByte, 0},
    {&icu::MeasureUnit::getKilobyte, 0},
    {&icu::MeasureUnit::getMegabyte, 1},
    {&icu::MeasureUnit::getGigabyte, 2},
    {&icu::MeasureUnit::getTerabyte, 2},
    {&icu::MeasureUnit::getPetabyte, 2},
}};
constexpr std::size_t gigabyteUnit = 3;

double roundedTo(double value, int fractionDigits) {
    double scale = std::pow(10.0, fractionDigits);
    return std::nearbyint(value * scale) / scale;
}

icu::UnicodeString spelledZero(const icu::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat spellout(icu::URBNF_SPELLOUT, locale, status);
    icu::UnicodeString word;
    if (U_FAILURE(status))
        return "0";
    spellout.format(std::int32_t{0}, word);
    // It starts the text, so it takes a capital where the script has one.
    return word.toTitle(nullptr, locale, U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
}

const icu::number::LocalizedNumberFormatter* byteFormatter(std::size_t index, const Locale& locale) {
    return text::cachedFormatter<icu::number::LocalizedNumberFormatter>(
        locale.identifier + '|' + std::to_string(index), [&] {
            const auto& unit = byteUnits[index];
            return std::make_unique<icu::number::LocalizedNumberFormatter>(
                icu::number::NumberFormatter::withLocale(icuLocale(locale))
                    .unit(unit.unit())
                    .unitWidth(index == 0 ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT)
                    .precision(icu::number::Precision::maxFraction(unit.fractionDigits)));
        });
}

// count in the unit byteUnits[index], value being count in that unit.
std::string formatBytes(std::uint64_t count, double value, std::size_t index, const Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = byteFormatter(index, locale)->formatDouble(value, status);
    auto text = formatted.toString(status);
    if (U_FAILURE(status))
        return std::string();

    struct Edit {
        std::int32_t start;
        std::int32_t length;
        icu::UnicodeString replacement;
    };
    std::vector<Edit> edits;
    icu::ConstrainedFieldPosition position;
    position.constrainCategory(UFIELD_CATEGORY_NUMBER);
    while (formatted.nextPosition(position, status) && U_SUCCESS(status)) {
        std::int32_t start = position.getStart();
        std::int32_t length = position.getLimit() - start;
        if (position.getField() == UNUM_INTEGER_FIELD && count == 0)
            edits.push_back({start, length, spelledZero(icuLocale(locale))});
        // Counted in 1024s, a kilobyte is not the SI "kB".
        else if (position.getField() == UNUM_MEASURE_UNIT_FIELD && text.tempSubString(start, length) == "kB")
            edits.push_back({start, length, "KB"});
    }
    // Replaced from the end so that earlier offsets stay valid.
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.start > b.start; });
    for (const auto& edit : edits)
        text.replace(edit.start, edit.length, edit.replacement);
    return utf8(text);
}

// Zero reads the same every time, and spelling it out takes a formatter of its own.
std::string formatBytesOrZero(std::uint64_t count, double value, std::size_t index, const Locale& locale) {
    if (count != 0)
        return formatBytes(count, value, index, locale);
    return text::cachedText(locale.identifier + '|' + std::to_string(index),
                            [&] { return formatBytes(count, value, index, locale); });
}

} // namespace

std::string bytes(std::uint64_t count, const Locale& locale) {
    // Zero is spelled out in kilobytes, as "Zero KB".
    std::size_t index = count == 0 ? 1 : 0;
    double value = static_cast<double>(count);
    while (index + 1 < byteUnits.size() && value >= 1024) {
        value /= 1024;
        ++index;
    }
    // 1,048,575 bytes would round to "1,024 KB"; the next unit says it shorter.
    if (index + 1 < byteUnits.size() && roundedTo(value, byteUnits[index].fractionDigits) >= 1024) {
        value /= 1024;
        ++index;
    }
    return formatBytesOrZero(count, value, index, locale);
}

std::string gigabytes(std::uint64_t count, const Locale& locale) {
    return formatBytesOrZero(count, static_cast<double>(count) / (1024.0 * 1024.0 * 1024.0), gigabyteUnit,
                             locale);
}

std::string duration(double seconds, const Locale& locale) {
    // Beyond this many minutes a double no longer holds whole minutes; real spans never come near.
    constexpr double maxMinutes = 9007199254740992.0;
    double minutes = seconds > 0 ? std::min(seconds / 60, maxMinutes) : 0;
    auto total = static_cast<std::int64_t>(std::nearbyint(minutes));
    return text::cachedText(locale.identifier + '|' + std::to_string(total), [&] {
        auto* format = text::cachedFormatter<icu::MeasureFormat>(locale.identifier, [&] {
            UErrorCode status = U_ZERO_ERROR;
            auto made = std::make_unique<icu::MeasureFormat>(icuLocale(locale), UMEASFMT_WIDTH_SHORT, status);
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        });
        if (!format)
            return std::string();
        UErrorCode status = U_ZERO_ERROR;
        std::vector<icu::Measure> parts;
        auto add = [&](std::int64_t amount, icu::MeasureUnit unit) {
            if (amount > 0)
                parts.emplace_back(icu::Formattable(amount), new icu::MeasureUnit(unit), status);
        };
        add(total / 1440, icu::MeasureUnit::getDay());
        add(total % 1440 / 60, icu::MeasureUnit::getHour());
        add(total % 60, icu::MeasureUnit::getMinute());
        if (parts.empty())
            parts.emplace_back(icu::Formattable(std::int64_t{0}),
                               new icu::MeasureUnit(icu::MeasureUnit::getMinute()), status);
        icu::UnicodeString text;
        icu::FieldPosition ignored;
        format->formatMeasures(parts.data(), static_cast<std::int32_t>(parts.size()), text, ignored, status);
        return U_SUCCESS(status) ? utf8(text) : std::string();
    });
}

std::string list(const std::vector<std::string>& items, const Locale& locale) {
    auto* format = text::cachedFormatter<icu::ListFormatter>(locale.identifier, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> made(icu::ListFormatter::createInstance(
            icuLocale(locale), ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    });
    if (!format)
        return std::string();
    std::vector<icu::UnicodeString> texts;
    texts.reserve(items.size());
    for (const auto& item : items)
        texts.push_back(icu::UnicodeString::fromUTF8(item));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    format->format(texts.data(), static_cast<std::int32_t>(texts.size()), text, status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

std::string number(double value, const Locale& locale) {
    auto* format = text::cachedFormatter<icu::number::LocalizedNumberFormatter>(locale.identifier, [&] {
        return std::make_unique<icu::number::LocalizedNumberFormatter>(
            icu::number::NumberFormatter::withLocale(icuLocale(locale))
                .precision(icu::number::Precision::minMaxFraction(0, 1)));
    });
    UErrorCode status = U_ZERO_ERROR;
    auto text = format->formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

} // namespace pelmora::LocaleFormat
