#include "core/text/Utf8.h"

#include <cstdint>

namespace pelmora::utf8 {

namespace {

// Length of the well-formed sequence starting at i, or 0 when the bytes there are ill-formed.
// Follows the "maximal subpart" practice: on failure one U+FFFD replaces the longest valid prefix.
std::size_t sequenceAt(std::string_view s, std::size_t i, std::size_t& badLength) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t b0 = byte(i);
    badLength = 1;
    if (b0 < 0x80)
        return 1;
    std::size_t need;
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0)
            lo = 0xA0;
        if (b0 == 0xED)
            hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0)
            lo = 0x90;
        if (b0 == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t k = 1; k <= need; ++k) {
        if (i + k >= s.size())
            return 0;
        std::uint8_t b = byte(i + k);
        std::uint8_t low = k == 1 ? lo : std::uint8_t{0x80};
        std::uint8_t high = k == 1 ? hi : std::uint8_t{0xBF};
        if (b < low || b > high)
            return 0;
        badLength = k + 1;
    }
    return need + 1;
}

} // namespace

bool isValid(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad;
        std::size_t n = sequenceAt(bytes, i, bad);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string sanitize(std::string_view bytes) {
    if (isValid(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::size_t bad;
        std::size_t n = sequenceAt(bytes, i, bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            i += bad;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

} // namespace pelmora::utf8
