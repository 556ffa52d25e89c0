#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace pelmora {

// One case of an enumeration: what it is stored as and what it is called on screen.
template <class Enum, class Raw>
struct EnumCase {
    Enum value;
    Raw raw;
    std::string_view title;
};

// An enumeration's cases in one table, with lookups both ways. The raw values are what stored files
// and settings hold, so a table only ever gains cases.
template <class Enum, std::size_t N, class Raw = std::string_view>
class EnumTable {
public:
    using Case = EnumCase<Enum, Raw>;

    constexpr explicit EnumTable(const std::array<Case, N>& cases) : m_cases(cases) {}

    constexpr Raw rawValue(Enum value) const { return find(value).raw; }
    constexpr std::string_view title(Enum value) const { return find(value).title; }

    // Exact, case-sensitive; none for anything else.
    constexpr std::optional<Enum> fromRawValue(const Raw& raw) const {
        for (const auto& one : m_cases)
            if (one.raw == raw)
                return one.value;
        return std::nullopt;
    }

    // In the table's order.
    constexpr std::array<Enum, N> allCases() const {
        std::array<Enum, N> out{};
        for (std::size_t i = 0; i < N; ++i)
            out[i] = m_cases[i].value;
        return out;
    }

private:
    constexpr Case find(Enum value) const {
        for (const auto& one : m_cases)
            if (one.value == value)
                return one;
        return {};
    }

    std::array<Case, N> m_cases;
};

} // namespace pelmora
