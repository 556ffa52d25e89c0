#pragma once

#include "core/text/Locale.h"

#include <memory>
#include <string_view>

namespace pelmora {

// Orders names the way a file manager lists them: by the locale's alphabet, case ignored, runs of digits
// by their value ("file2" before "file10"). Costly to make, cheap to use: keep one for a whole sort.
class TextOrder {
public:
    explicit TextOrder(const Locale& locale);
    ~TextOrder();
    TextOrder(const TextOrder&) = delete;
    TextOrder& operator=(const TextOrder&) = delete;

    // Negative when a comes first, zero when the two are equal in this order, positive otherwise.
    int compare(std::string_view a, std::string_view b) const;

private:
    struct Collator;
    std::unique_ptr<Collator> m_collator;
};

} // namespace pelmora
