#include "app/ui/common/EmptyState.h"

#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace pelmora {

namespace {

constexpr int symbolSize = 48;
constexpr int textWidth = 420;
constexpr int textMargin = 16;

} // namespace

EmptyState::EmptyState(QWidget* parent) : QWidget(parent) {
    auto* column = m_column = new QVBoxLayout(this);
    column->addStretch();
    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    Accessibility::hide(m_symbol);
    column->addWidget(m_symbol);
    m_title = plainLabel({}, this);
    m_title->setObjectName(QStringLiteral("emptyTitle"));
    QFont font = Fonts::headline(m_title->font());
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * 1.3);
    m_title->setFont(font);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_description = plainLabel({}, this);
    m_description->setObjectName(QStringLiteral("emptyDescription"));
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignCenter);
    setTone(m_description, Tone::secondary);
    // Without an alignment of its own, so that the layout gives it the height its wrapped lines take.
    column->addWidget(m_description);
    column->addStretch();
    fitColumn();
}

void EmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitColumn();
}

void EmptyState::fitColumn() {
    // The text keeps to a readable column in the middle; the sides take what is left.
    int side = std::max(textMargin, (width() - textWidth) / 2);
    QMargins margins = m_column->contentsMargins();
    if (margins.left() != side)
        m_column->setContentsMargins(side, margins.top(), side, margins.bottom());
}

void EmptyState::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !m_symbolName.isEmpty())
        drawSymbol();
}

void EmptyState::drawSymbol() {
    m_symbol->setPixmap(AppIcons::themed(m_symbolName.toStdString()).pixmap(symbolSize, symbolSize));
}

void EmptyState::setContent(const QString& symbol, const QString& title, const QString& description) {
    if (symbol != m_symbolName) {
        m_symbolName = symbol;
        drawSymbol();
    }
    m_title->setText(title);
    m_description->setText(description);
}

QPushButton* EmptyState::addButton(const QString& text) {
    auto* button = new QPushButton(text, this);
    // Above the closing stretch, so the button stays with the text.
    m_column->insertWidget(m_column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

QString EmptyState::title() const {
    return m_title->text();
}

QString EmptyState::description() const {
    return m_description->text();
}

QPixmap EmptyState::symbol() const {
    return m_symbol->pixmap();
}

} // namespace pelmora
