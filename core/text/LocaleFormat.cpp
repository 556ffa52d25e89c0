#include "core/text/LocaleFormat.h"

#include "core/text/Cached.h"
#include "core/text/Wording.h"

#include <unicode/rbnf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace pelmora::LocaleFormat {

namespace {

constexpr std::array<icu::MeasureUnit (*)(), 6> byteUnits{{
    &icu::MeasureUnit::getByte,
    &icu::MeasureUnit::getKilobyte,
    &icu::MeasureUnit::getMegabyte,
    &icu::MeasureUnit::getGigabyte,
    &icu::MeasureUnit::getTerabyte,
    &icu::MeasureUnit::getPetabyte,
}};
// Each unit is 1024 times the one before; KB shows no fraction, MB one digit, GB and above two.
constexpr std::array<int, 6> fractionDigits{0, 0, 1, 2, 2, 2};
const std::array<std::string, 6> byteKeys{"B", "KB", "MB", "GB", "TB", "PB"};
constexpr std::size_t gigabyteUnit = 3;

double roundedTo(double value, int fractionDigits) {
    double scale = std::pow(10.0, fractionDigits);
    return std::nearbyint(value * scale) / scale;
}

icu::UnicodeString spelledZero(const Locale& locale) {
    const icu::Locale& words = text::wording(locale).words;
    UErrorCode status = U_ZERO_ERROR;
    icu::RuleBasedNumberFormat spellout(icu::URBNF_SPELLOUT, words, status);
    icu::UnicodeString word;
    if (U_FAILURE(status))
        return "0";
    spellout.format(std::int32_t{0}, word);
    // It starts the text, so it takes a capital.
    return word.toTitle(nullptr, words, U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_LOWERCASE);
}

// value being count in the unit byteUnits[index].
std::string formatBytes(std::uint64_t count, double value, std::size_t index, const Locale& locale) {
    static const auto settings = [] {
        std::vector<icu::number::UnlocalizedNumberFormatter> made;
        for (int digits : fractionDigits)
            made.push_back(
                icu::number::NumberFormatter::with().precision(icu::number::Precision::maxFraction(digits)));
        return made;
    }();
    icu::UnicodeString zero = count == 0 ? spelledZero(locale) : icu::UnicodeString();
    auto text = text::measure(value, byteUnits[index](),
                              index == 0 ? UNUM_UNIT_WIDTH_FULL_NAME : UNUM_UNIT_WIDTH_SHORT, settings[index],
                              byteKeys[index], locale, count == 0 ? &zero : nullptr);
    // Counted in 1024s, a kilobyte is not the SI "kB"; the words are English, so "kB" is only the unit.
    text.findAndReplace("kB", "KB");
    return text::utf8(text);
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
    if (index + 1 < byteUnits.size() && roundedTo(value, fractionDigits[index]) >= 1024) {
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
        return text::amounts({{total / 1440, icu::MeasureUnit::getDay()},
                              {total % 1440 / 60, icu::MeasureUnit::getHour()},
                              {total % 60, icu::MeasureUnit::getMinute()}},
                             UNUM_UNIT_WIDTH_SHORT, ULISTFMT_TYPE_UNITS, locale);
    });
}

std::string list(const std::vector<std::string>& items, const Locale& locale) {
    auto* format = text::cachedFormatter<icu::ListFormatter>(locale.identifier, [&] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::ListFormatter> made(icu::ListFormatter::createInstance(
            text::wording(locale).words, ULISTFMT_TYPE_AND, ULISTFMT_WIDTH_WIDE, status));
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
    return U_SUCCESS(status) ? text::utf8(text) : std::string();
}

std::string number(double value, const Locale& locale) {
    auto* format = text::cachedFormatter<icu::number::LocalizedNumberFormatter>(locale.identifier, [&] {
        return std::make_unique<icu::number::LocalizedNumberFormatter>(
            icu::number::NumberFormatter::withLocale(text::wording(locale).figures)
                .precision(icu::number::Precision::minMaxFraction(0, 1)));
    });
    UErrorCode status = U_ZERO_ERROR;
    auto text = format->formatDouble(value, status).toString(status);
    return U_SUCCESS(status) ? text::utf8(text) : std::string();
}

} // namespace pelmora::LocaleFormat
