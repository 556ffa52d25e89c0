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
    // Samples in a row without a fall after which a wave counts as gone: most of a wave is freed after
    // it has halved, while the count goes on falling.
    static constexpr int settleSamples = 2;

    explicit HeapTrim(std::function<void()> trim = releaseFreeMemory) : m_trim(std::move(trim)) {}

    // The latest sample has that many processes: trims once the count has fallen to half the largest
    // since the last trim (or the start), when that was at least leastPeak; after such a trim, trims
    // once more when the count has not fallen for settleSamples samples. True when it trimmed.
    bool observe(std::size_t processes);

    // Returns the allocator's free memory to the system, in every one of its heaps.
    static void releaseFreeMemory();
    // Fixes the allocator's thresholds, called once at the start. By default glibc raises them after
    // a large block is freed, and a thread's heap then keeps up to twice that block free at its top
    // for good: after a wave of processes, each heap the sampler had used kept several MiB.
    static void fixThresholds();

private:
    std::function<void()> m_trim;
    std::size_t m_peak = 0;
    std::size_t m_last = 0;
    int m_notFalling = 0;
    // A wave has halved and the trim once it settles is still to come.
    bool m_settling = false;
};

} // namespace pelmora
