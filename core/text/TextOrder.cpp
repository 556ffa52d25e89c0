#include "core/text/TextOrder.h"

#include <unicode/coll.h>

namespace pelmora {

struct TextOrder::Collator {
    std::unique_ptr<icu::Collator> icu;
};

TextOrder::TextOrder(const Locale& locale) : m_collator(std::make_unique<Collator>()) {
    UErrorCode status = U_ZERO_ERROR;
    m_collator->icu.reset(icu::Collator::createInstance(icu::Locale(locale.identifier.c_str()), status));
    if (U_FAILURE(status)) {
        m_collator->icu.reset();
        return;
    }
    m_collator->icu->setStrength(icu::Collator::SECONDARY);
    m_collator->icu->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
}

TextOrder::~TextOrder() = default;

int TextOrder::compare(std::string_view a, std::string_view b) const {
    // Without collation data the bytes still give a consistent order.
    if (!m_collator->icu)
        return a.compare(b);
    UErrorCode status = U_ZERO_ERROR;
    auto order =
        m_collator->icu->compareUTF8(icu::StringPiece(a.data(), static_cast<std::int32_t>(a.size())),
                                     icu::StringPiece(b.data(), static_cast<std::int32_t>(b.size())), status);
    if (U_FAILURE(status))
        return a.compare(b);
    return order;
}

} // namespace pelmora
