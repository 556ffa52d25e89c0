#include "app/model/HeapTrim.h"

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace pelmora {

bool HeapTrim::observe(std::size_t processes) {
    m_peak = std::max(m_peak, processes);
    if (m_peak < leastPeak || processes > m_peak / 2)
        return false;
    m_peak = processes;
    m_trim();
    return true;
}

void HeapTrim::releaseFreeMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace pelmora
