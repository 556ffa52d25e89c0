#include "app/ui/common/ElidedLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <QTextLayout>

#include <algorithm>

namespace pelmora {

Qt::TextElideMode elideModeFor(const QString& text) {
    // Paths are shown absolute or from the home folder.
    bool path = text.startsWith(QLatin1Char('/')) || text.startsWith(QLatin1String("~/"));
    return path ? Qt::ElideMiddle : Qt::ElideRight;
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    if (text == m_full && !this->text().isEmpty())
        return;
    m_full = text;
    setAccessibleName(text);
    elide();
    updateGeometry();
}

void ElidedLabel::setElideMode(std::optional<Qt::TextElideMode> mode) {
    m_mode = mode;
    elide();
}

void ElidedLabel::setMaximumLines(int lines) {
    if (std::max(lines, 1) == m_lines)
        return;
    m_lines = std::max(lines, 1);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(m_lines > 1);
    setSizePolicy(policy);
    elide();
    updateGeometry();
}

bool ElidedLabel::hasHeightForWidth() const {
    return m_lines > 1;
}

int ElidedLabel::heightForWidth(int width) const {
    int room = width - contentsMargins().left() - contentsMargins().right();
    return fontMetrics().size(0, shown(room)).height() + contentsMargins().top() + contentsMargins().bottom();
}

bool ElidedLabel::LineHint::fits(const ElidedLabel& label) const {
    return font == label.font() && interaction == label.textInteractionFlags() && margin == label.margin() &&
           indent == label.indent() && contents == label.contentsMargins();
}

const ElidedLabel::LineHint& ElidedLabel::lineHint() const {
    // A line drawn in the label's font alone is as tall as any other such line. Every font a desktop
    // sets has the printable ASCII characters; other characters may come from a taller fallback font.
    bool ownFont = !text().isEmpty() && m_lines == 1 && !(alignment() & Qt::TextWordWrap);
    for (QChar c : text())
        ownFont = ownFont && c.unicode() >= 0x20 && c.unicode() < 0x7f;
    if (!ownFont || !m_lineHint || !m_lineHint->ownFont || !m_lineHint->fits(*this))
        m_lineHint = LineHint{font(),
                              textInteractionFlags(),
                              margin(),
                              indent(),
                              contentsMargins(),
                              QLabel::sizeHint(),
                              QLabel::minimumSizeHint(),
                              ownFont};
    return *m_lineHint;
}

QSize ElidedLabel::minimumSizeHint() const {
    QSize size = lineHint().least;
    size.setWidth(fontMetrics().horizontalAdvance(QStringLiteral("M…")));
    return size;
}

QSize ElidedLabel::sizeHint() const {
    QSize size = lineHint().hint;
    size.setWidth(fontMetrics().horizontalAdvance(m_full) + 2);
    if (m_lines > 1)
        size.setHeight(heightForWidth(width()));
    return size;
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
    // A style draws its own frame around the text: the hint is measured again.
    if (event->type() == QEvent::StyleChange)
        m_lineHint.reset();
}

void ElidedLabel::elide() {
    QString text = shown(contentsRect().width());
    if (text != this->text()) {
        QLabel::setText(text);
        if (m_lines > 1)
            updateGeometry();
    }
}

QString ElidedLabel::shown(int width) const {
    // Line breaks in outside text would otherwise grow the row.
    QString oneLine = m_full;
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QFontMetrics metrics = fontMetrics();
    Qt::TextElideMode mode = m_mode.value_or(elideModeFor(m_full));
    if (m_lines == 1)
        return metrics.elidedText(oneLine, mode, width);
    QTextLayout layout(oneLine, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(width, 1));
        if (static_cast<int>(lines.size()) == m_lines - 1) {
            // The last line takes the rest, shortened.
            lines << metrics.elidedText(oneLine.mid(line.textStart()), mode, width);
            break;
        }
        lines << oneLine.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace pelmora
