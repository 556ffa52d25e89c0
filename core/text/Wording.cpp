#include "core/text/Wording.h"

#include "core/text/Cached.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace pelmora::text {

namespace {

Wording makeWording(const Locale& locale) {
    icu::Locale user(locale.identifier.c_str());
    if (std::string_view(user.getLanguage()) == "en")
        return {user, user, true};
    icu::Locale figures = user;
    UErrorCode status = U_ZERO_ERROR;
    figures.setKeywordValue("numbers", "latn", status);
    return {icu::Locale("en"), U_SUCCESS(status) ? figures : user, false};
}

struct MeasureFormatters {
    icu::number::LocalizedNumberFormatter words;
    icu::number::LocalizedNumberFormatter figures;
    bool oneLocale;
};

UListFormatterWidth listWidth(UNumberUnitWidth width) {
    switch (width) {
    case UNUM_UNIT_WIDTH_NARROW:
        return ULISTFMT_WIDTH_NARROW;
    case UNUM_UNIT_WIDTH_SHORT:
        return ULISTFMT_WIDTH_SHORT;
    default:
        return ULISTFMT_WIDTH_WIDE;
    }
}

// The text of `words`, a number formatted in English with its unit, with its figures replaced by
// `figures` (the same number as the user's locale writes it, or a word that stands for it).
icu::UnicodeString withFigures(const icu::number::FormattedNumber& words, const icu::UnicodeString& figures,
                               UErrorCode& status) {
    icu::UnicodeString text = words.toString(status);
    std::int32_t start = std::numeric_limits<std::int32_t>::max();
    std::int32_t limit = -1;
    icu::ConstrainedFieldPosition position;
    position.constrainCategory(UFIELD_CATEGORY_NUMBER);
    while (words.nextPosition(position, status) && U_SUCCESS(status)) {
        auto field = position.getField();
        if (field == UNUM_MEASURE_UNIT_FIELD || field == UNUM_PERCENT_FIELD || field == UNUM_PERMILL_FIELD ||
            field == UNUM_CURRENCY_FIELD)
            continue;
        start = std::min(start, position.getStart());
        limit = std::max(limit, position.getLimit());
    }
    if (U_SUCCESS(status) && limit >= 0)
        text.replace(start, limit - start, figures);
    return text;
}

} // namespace

const Wording& wording(const Locale& locale) {
    return *cachedFormatter<Wording>(locale.identifier,
                                     [&] { return std::make_unique<Wording>(makeWording(locale)); });
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString measure(double value, const icu::MeasureUnit& unit, UNumberUnitWidth width,
                           const icu::number::UnlocalizedNumberFormatter& settings, const std::string& key,
                           const Locale& locale, const icu::UnicodeString* figures) {
    auto* made = cachedFormatter<MeasureFormatters>(locale.identifier + '|' + key, [&] {
        const Wording& wording = text::wording(locale);
        return std::make_unique<MeasureFormatters>(
            MeasureFormatters{settings.unit(unit).unitWidth(width).locale(wording.words),
                              settings.locale(wording.figures), wording.oneLocale});
    });
    UErrorCode status = U_ZERO_ERROR;
    auto words = made->words.formatDouble(value, status);
    if (U_FAILURE(status))
        return {};
    if (!figures && made->oneLocale)
        return words.toString(status);
    icu::UnicodeString text = withFigures(
        words, figures ? *figures : made->figures.formatDouble(value, status).toString(status), status);
    return U_SUCCESS(status) ? text : icu::UnicodeString();
}

std::string amounts(const std::vector<Amount>& amounts, UNumberUnitWidth width, UListFormatterType type,
                    const Locale& locale) {
    if (amounts.empty())
        return std::string();
    const auto whole = icu::number::NumberFormatter::with().precision(icu::number::Precision::integer());
    auto key = [&](const icu::MeasureUnit& unit) {
        return std::string("whole|") + unit.getIdentifier() + '|' + std::to_string(width);
    };
    std::vector<icu::UnicodeString> parts;
    for (const auto& amount : amounts)
        if (amount.value != 0)
            parts.push_back(measure(static_cast<double>(amount.value), amount.unit, width, whole,
                                    key(amount.unit), locale));
    if (parts.empty())
        parts.push_back(measure(0, amounts.back().unit, width, whole, key(amounts.back().unit), locale));
    if (parts.size() == 1)
        return utf8(parts.front());
    auto* list = cachedFormatter<icu::ListFormatter>(
        locale.identifier + '|' + std::to_string(type) + '|' + std::to_string(width), [&] {
            UErrorCode status = U_ZERO_ERROR;
            std::unique_ptr<icu::ListFormatter> made(
                icu::ListFormatter::createInstance(wording(locale).words, type, listWidth(width), status));
            return U_SUCCESS(status) ? std::move(made) : nullptr;
        });
    if (!list)
        return std::string();
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text;
    list->format(parts.data(), static_cast<std::int32_t>(parts.size()), text, status);
    return U_SUCCESS(status) ? utf8(text) : std::string();
}

} // namespace pelmora::text
