/*
 * Makes random version 4 identifiers, parses their 36-character text form and writes that form in
 * upper case. All callers share one engine, seeded once on first use and drawn from under a mutex.
 */
#include "core/store/Uuid.h"

#include <mutex>
#include <random>

namespace pelmora {

Uuid Uuid::random() {
    static std::mutex mutex;
    // The static initializer runs once, and thread-safely, on the first call. It seeds the engine
    // from eight random_device draws through seed_seq.
    static std::mt19937_64 engine{[] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937_64{seed};
    }()};
    std::array<std::uint8_t, 16> bytes;
    {
        // The lock covers only the engine draws, because std::mt19937_64 must not be called from
        // two threads at once.
        std::lock_guard lock(mutex);
        auto a = engine();
        auto b = engine();
        for (int i = 0; i < 8; ++i) {
            // Each draw is split little-endian: a = 0x0102 gives bytes[0] = 0x02 and bytes[1] =
            // 0x01.
            bytes[i] = static_cast<std::uint8_t>(a >> (8 * i));
            bytes[8 + i] = static_cast<std::uint8_t>(b >> (8 * i));
        }
    }
    // Sets the version nibble to 4 in the high half of byte 6. For example, 0xAB becomes 0x4B.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    // Sets the top two bits of byte 8 to 10, the RFC 4122 variant. For example, 0xFF becomes 0xBF.
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    return Uuid(bytes);
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36)
        return std::nullopt;
    std::array<std::uint8_t, 16> bytes{};
    int nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Hyphens must sit at 8, 13, 18 and 23. The other 32 characters are hex digits, which fill
        // all 16 bytes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-')
                return std::nullopt;
            continue;
        }
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        else
            return std::nullopt;
        // Even nibbles fill the high half of a byte and odd ones the low half; the bytes start at
        // zero. For example, "3F" gives 0x30 and then 0x3F.
        bytes[nibble / 2] = static_cast<std::uint8_t>(bytes[nibble / 2] | (nibble % 2 ? value : value << 4));
        ++nibble;
    }
    return Uuid(bytes);
}

std::string Uuid::string() const {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < m_bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give character groups of 8-4-4-4-12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out += '-';
        out += digits[m_bytes[i] >> 4];
        out += digits[m_bytes[i] & 0x0F];
    }
    return out;
}

} // namespace pelmora
