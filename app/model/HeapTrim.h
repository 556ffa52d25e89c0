#pragma once

#include <cstddef>
#include <functional>

namespace pelmora {

// Gives the memory of a large wave of processes back to the system once the wave has gone. The
// allocator keeps what is freed inside its heaps for reuse, and the rows, lines and tables of thousands
// of processes leave holes that it returns only when asked.
class HeapTrim {
public:
    // Below this many processes at their largest, what a wave left is not worth a trim.
    static constexpr std::size_t leastPeak = 1000;

    explicit HeapTrim(std::function<void()> trim = releaseFreeMemory) : m_trim(std::move(trim)) {}

    // The latest sample has that many processes: trims once the count has fallen to half the largest
    // since the last trim (or the start), when that was at least leastPeak. True when it trimmed.
    bool observe(std::size_t processes);

    // Returns the allocator's free memory to the system, in every one of its heaps.
    static void releaseFreeMemory();

private:
    std::function<void()> m_trim;
    std::size_t m_peak = 0;
};

} // namespace pelmora
