#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// A boot as stored files and keys write it: 16 lower-case hexadecimal digits.
inline std::string bootText(std::uint64_t boot) {
    char digits[16];
    for (int i = 15; i >= 0; --i, boot >>= 4)
        digits[i] = "0123456789abcdef"[boot & 0xf];
    return std::string(digits, sizeof digits);
}

// None unless the text is exactly what bootText() writes for a boot other than 0.
inline std::optional<std::uint64_t> bootFromText(std::string_view text) {
    std::uint64_t boot = 0;
    if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos ||
        std::from_chars(text.data(), text.data() + text.size(), boot, 16).ec != std::errc() || boot == 0)
        return std::nullopt;
    return boot;
}

} // namespace pelmora
