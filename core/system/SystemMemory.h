#pragma once

#include <cstdint>
#include <optional>

namespace pelmora {

namespace platform {
class Machine;
}

// The kernel's memory-pressure levels, ordered by raw value.
enum class Pressure : int { normal = 1, warning = 2, critical = 4 };

std::optional<Pressure> pressureFromRaw(int raw);
inline int rawValue(Pressure p) {
    return static_cast<int>(p);
}

// One reading of the machine's memory.
struct SystemMemory {
    std::uint64_t total = 0;
    std::uint64_t app = 0;
    std::uint64_t wired = 0;
    std::uint64_t compressed = 0;
    std::uint64_t swapUsed = 0;
    std::uint64_t swapTotal = 0;
    std::uint64_t swapIns = 0;
    Pressure pressure = Pressure::normal;
    double compressionRatio = 1.0;

    std::uint64_t used() const { return app + wired + compressed; }

    // What cannot be read stays at its empty value.
    static SystemMemory read(const platform::Machine& machine);

    // Bytes of data per byte of compressor memory; 1 when the compressor is empty, never below 1.
    static double compressionRatioOf(std::uint64_t uncompressedPages, std::uint64_t compressorPages);

    bool operator==(const SystemMemory&) const = default;
};

} // namespace pelmora
