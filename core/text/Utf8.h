#pragma once

#include <string>
#include <string_view>

namespace pelmora::utf8 {

// Whether the bytes are well-formed UTF-8 (no overlongs, surrogates or code points past U+10FFFF).
bool isValid(std::string_view bytes);

// The bytes with each ill-formed sequence replaced by U+FFFD, as decoders that substitute do.
std::string sanitize(std::string_view bytes);

} // namespace pelmora::utf8
