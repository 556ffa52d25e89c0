#include "app/model/sampling/HeapTrim.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelmora {

bool HeapTrim::observe(std::size_t processes) {
    m_notFalling = processes < m_last ? 0 : m_notFalling + 1;
    m_last = processes;
    m_peak = std::max(m_peak, processes);
    if (m_peak >= leastPeak && processes <= m_peak / 2) {
        m_peak = processes;
        m_settling = true;
    } else if (m_settling && m_notFalling >= settleSamples) {
        m_settling = false;
    } else {
        return false;
    }
    m_trim();
    return true;
}

void HeapTrim::releaseFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

void HeapTrim::fixThresholds() {
#if defined(__GLIBC__)
    // A large block mapped of its own is faulted in and unmapped on every sample of a wave, and a
    // smaller top to keep makes the heap shrink and grow again within each sample: both cost CPU.
    constexpr int ownMapping = 16 * 1024 * 1024;
    constexpr int freeTopKept = 4 * 1024 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, ownMapping);
    ::mallopt(M_TRIM_THRESHOLD, freeTopKept);
#endif
}

} // namespace pelmora
