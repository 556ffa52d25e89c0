#include "core/system/SystemMemory.h"

#include "core/platform/Machine.h"

#include <algorithm>

namespace pelmora {

std::optional<Pressure> pressureFromRaw(int raw) {
    switch (raw) {
    case 1:
        return Pressure::normal;
    case 2:
        return Pressure::warning;
    case 4:
        return Pressure::critical;
    default:
        return std::nullopt;
    }
}

double SystemMemory::compressionRatioOf(std::uint64_t uncompressedPages, std::uint64_t compressorPages) {
    if (compressorPages == 0)
        return 1.0;
    return std::max(static_cast<double>(uncompressedPages) / static_cast<double>(compressorPages), 1.0);
}

SystemMemory SystemMemory::read(const platform::Machine& machine) {
    auto reading = machine.memory();
    SystemMemory memory;
    memory.total = reading.total.value_or(0);
    if (reading.pressureLevel)
        memory.pressure = pressureFromRaw(*reading.pressureLevel).value_or(Pressure::normal);
    if (reading.swap) {
        memory.swapUsed = reading.swap->used;
        memory.swapTotal = reading.swap->total;
    }
    if (reading.counters) {
        const auto& c = *reading.counters;
        memory.app = c.app;
        memory.wired = c.wired;
        memory.compressed = c.compressorBytes;
        memory.swapIns = c.swapIns;
        // Both in bytes: the ratio is the same as of pages.
        memory.compressionRatio = compressionRatioOf(c.compressedData, c.compressorBytes);
    }
    return memory;
}

} // namespace pelmora
