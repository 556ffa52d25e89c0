#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pelmora {

// A 128-bit identifier written as 36 upper-case characters, 8-4-4-4-12.
class Uuid {
public:
    Uuid() = default;
    explicit Uuid(const std::array<std::uint8_t, 16>& bytes) : m_bytes(bytes) {}

    // A fresh version 4 identifier.
    static Uuid random();
    // Accepts either letter case; anything but the canonical 36-character form gives none.
    static std::optional<Uuid> parse(std::string_view text);

    std::string string() const;
    const std::array<std::uint8_t, 16>& bytes() const { return m_bytes; }

    auto operator<=>(const Uuid&) const = default;

private:
    std::array<std::uint8_t, 16> m_bytes{};
};

} // namespace pelmora

template <>
struct std::hash<pelmora::Uuid> {
    std::size_t operator()(const pelmora::Uuid& uuid) const noexcept {
        std::size_t h = 0;
        for (auto b : uuid.bytes())
            h = h * 131 + b;
        return h;
    }
};
