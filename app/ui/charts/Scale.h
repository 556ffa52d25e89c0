#pragma once

namespace pelmora::charts {

// An interval of values or of pixels. For pixels `low` is where the scale starts, so a vertical axis
// that grows upwards runs from the bottom edge (low) to the top edge (high).
struct Range {
    double low = 0;
    double high = 1;

    bool operator==(const Range&) const = default;
};

// A linear map of a domain of values onto a span of pixels. A domain without width (or one too wide
// for a double) maps every value to the middle of the span, so a chart of one point still draws.
class Scale {
public:
    Scale(Range domain, Range pixels);

    double map(double value) const;
    double invert(double pixel) const;

    const Range& domain() const { return m_domain; }
    const Range& pixels() const { return m_pixels; }

private:
    Range m_domain;
    Range m_pixels;
    // Pixels per unit of value; 0 for a degenerate domain.
    double m_factor = 0;
};

} // namespace pelmora::charts
