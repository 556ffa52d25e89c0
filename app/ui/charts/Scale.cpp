/*
 * Fixes the factor once; map and invert share it, and a factor of 0 gives the other range's
 * middle.
 */
#include "app/ui/charts/Scale.h"

#include <cmath>

namespace pelmora::charts {

Scale::Scale(Range domain, Range pixels) : m_domain(domain), m_pixels(pixels) {
    double width = domain.high - domain.low;
    if (std::isfinite(width) && width != 0)
        m_factor = (pixels.high - pixels.low) / width;
}

double Scale::map(double value) const {
    if (m_factor == 0)
        return (m_pixels.low + m_pixels.high) / 2;
    // Domain 0 to 10 onto pixels 100 to 300: factor 20, so 2.5 maps to 150.
    return m_pixels.low + (value - m_domain.low) * m_factor;
}

double Scale::invert(double pixel) const {
    if (m_factor == 0)
        return (m_domain.low + m_domain.high) / 2;
    return m_domain.low + (pixel - m_pixels.low) / m_factor;
}

} // namespace pelmora::charts
