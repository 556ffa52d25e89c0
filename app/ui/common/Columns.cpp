#include "app/ui/common/Columns.h"

#include <QFontMetrics>
#include <QString>
#include <QStyle>

#include <cmath>

namespace pelmora::Columns {

int cellMargins(const QStyle& style, const QWidget* view) {
    return 2 * (style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
}

int titleWidth(const QFont& titles, const QStyle& style, const QString& title, bool sorted) {
    QFontMetricsF metrics(titles);
    int room = 2 * style.pixelMetric(QStyle::PM_HeaderMargin) +
               static_cast<int>(std::ceil(metrics.averageCharWidth()));
    if (sorted)
        room += style.pixelMetric(QStyle::PM_HeaderMarkSize);
    return static_cast<int>(std::ceil(metrics.horizontalAdvance(title))) + room;
}

} // namespace pelmora::Columns
