#pragma once

#include <string>
#include <string_view>

namespace pelmora::unicode {

// The text in Normalization Form C. Canonically equivalent texts ("é" as one code point or as "e"
// and a combining accent) come out byte for byte equal, so they compare and sort as users expect.
std::string nfc(std::string_view text);

bool canonicallyEqual(std::string_view a, std::string_view b);

// Orders texts by the code points of their NFC forms; canonically equivalent texts are equivalent.
bool canonicallyLess(std::string_view a, std::string_view b);

} // namespace pelmora::unicode
