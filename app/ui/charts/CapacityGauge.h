#pragma once

#include "app/ui/charts/Scale.h"

#include <QColor>
#include <QWidget>

namespace pelmora::charts {

// A thin bar filled from the left in proportion to a value within a range, in a tint over a track.
// A value beyond the range draws an empty or a full bar; the value itself is kept as given.
class CapacityGauge : public QWidget {
    Q_OBJECT

public:
    explicit CapacityGauge(QWidget* parent = nullptr);

    void setValue(double value, Range range);
    void setTint(QColor tint);
    double value() const { return m_value; }
    const Range& range() const { return m_range; }
    QColor tint() const { return m_tint; }
    // The filled share, 0 to 1.
    double fraction() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_value = 0;
    Range m_range;
    QColor m_tint;
};

} // namespace pelmora::charts
