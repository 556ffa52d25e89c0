/*
 * Draws a title preceded by a small painted mark. The mark is a private Swatch widget that paints
 * a circle or a rounded square in its color field. PressureLabel keeps its own copy of the colour
 * in m_color and copies it into the swatch in setColor, which also asks for the repaint. The title
 * is a separate label, so the colour never reaches the text.
 */
#include "app/ui/blocks/PressureLabel.h"

#include "app/ui/common/Accessibility.h"
#include "app/ui/common/PlainText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include <algorithm>

namespace pelmora {

class PressureLabel::Swatch : public QWidget {
public:
    Swatch(Mark mark, QWidget* parent) : QWidget(parent), m_mark(mark) {
        // The small image scale: about two thirds of the text's height.
        int side = std::max(6, fontMetrics().height() * 2 / 3 - 2);
        setFixedSize(side, side);
    }
    QColor color;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Inset by half a pixel so the antialiased edge stays inside the widget and is not cut
        // off.
        QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_mark == Mark::dot)
            painter.drawEllipse(area);
        else
            painter.drawRoundedRect(area, 1, 1);
    }

private:
    Mark m_mark;
};

PressureLabel::PressureLabel(Mark mark, QWidget* parent)
    : QWidget(parent), m_swatch(new Swatch(mark, this)), m_title(plainLabel({}, this)) {
    // The level's colour says no more than its title.
    Accessibility::hide(m_swatch);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(m_swatch, 0, Qt::AlignVCenter);
    layout->addWidget(m_title, 0, Qt::AlignVCenter);
}

void PressureLabel::setText(const QString& text) {
    m_title->setText(text);
}

QString PressureLabel::text() const {
    return m_title->text();
}

void PressureLabel::setColor(QColor color) {
    // An unchanged colour returns early, so a refresh that keeps the same tone causes no repaint.
    if (color == m_color)
        return;
    m_color = color;
    m_swatch->color = color;
    m_swatch->update();
}

void PressureLabel::setMarkShown(bool shown) {
    m_swatch->setVisible(shown);
}

bool PressureLabel::markShown() const {
    // isHidden reports the state set by setMarkShown even while the whole label is not on screen;
    // isVisible would report false then.
    return !m_swatch->isHidden();
}

} // namespace pelmora
