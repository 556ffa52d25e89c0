#pragma once

#include "app/ui/common/Tone.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QWidget>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

// Where something is drawn in a picture of a widget: text, a symbol or a line, told from the background
// it stands on.
namespace pelmora::testing {

// The colour most pixels of the area have: what the rest is drawn on.
inline QColor backgroundIn(const QImage& image, QRect area) {
    std::map<QRgb, int> counts;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            ++counts[image.pixel(x, y)];
    QRgb most = 0;
    int seen = -1;
    for (const auto& [pixel, count] : counts)
        if (count > seen)
            std::tie(most, seen) = std::pair{pixel, count};
    return QColor::fromRgb(most);
}

// Whether the pixel stands out from the background by 1.5 to 1 or more: more than the shading of a surface,
// less than any text or line.
inline bool inked(const QImage& image, int x, int y, QColor background) {
    return contrast(image.pixelColor(x, y), background) >= 1.5;
}

// The smallest rectangle holding every pixel of the area drawn on its background; null when none is.
inline QRect inkIn(const QImage& image, QRect area) {
    area &= image.rect();
    QColor background = backgroundIn(image, area);
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (inked(image, x, y, background))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The drawn parts of the area from left to right: each the box of a run of columns with ink, apart from
// the next by at least `gap` columns without any.
inline std::vector<QRect> inkRuns(const QImage& image, QRect area, int gap) {
    area &= image.rect();
    QColor background = backgroundIn(image, area);
    std::vector<QRect> runs;
    int blank = gap;
    for (int x = area.left(); x <= area.right(); ++x) {
        QRect column;
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (inked(image, x, y, background))
                column |= QRect(x, y, 1, 1);
        if (column.isNull()) {
            ++blank;
            continue;
        }
        if (blank >= gap || runs.empty())
            runs.push_back(column);
        else
            runs.back() |= column;
        blank = 0;
    }
    return runs;
}

// The strongest contrast of what is drawn inside the area, a title say, against what it is drawn on.
inline double strongestInk(const QImage& image, QRect area) {
    area &= image.rect();
    QColor background = backgroundIn(image, area);
    double strongest = 1;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            strongest = std::max(strongest, contrast(image.pixelColor(x, y), background));
    return strongest;
}

// The widget as drawn; the picture's (0, 0) is the widget's origin.
inline QImage pictureOf(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace pelmora::testing
