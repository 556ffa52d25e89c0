#include "app/ui/common/SegmentedPicker.h"

#include "app/ui/common/Accessibility.h"
#include "app/ui/common/Tone.h"

#include <QButtonGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QToolButton>

namespace pelmora {

namespace {

// One outline around all the segments, a line between neighbours, the checked one in the highlight; all
// from the palette, so that it follows a light or a dark theme, with an edge that stands out in either.
QString segmentSheet(const QPalette& palette) {
    return QStringLiteral(R"(
QToolButton, QPushButton {
    border: 1px solid %1;
    border-left-width: 0px;
    background: palette(button);
    color: palette(button-text);
    padding: 3px 12px;
    margin: 0px;
    min-height: 18px;
}
QToolButton:hover, QPushButton:hover { background: palette(midlight); }
QToolButton:checked, QPushButton:checked { background: palette(highlight); color: palette(highlighted-text); }
*[segment="first"] { border-left-width: 1px; border-top-left-radius: 5px; border-bottom-left-radius: 5px; }
*[segment="last"] { border-top-right-radius: 5px; border-bottom-right-radius: 5px; }
*[segment="only"] { border-left-width: 1px; border-radius: 5px; }
)")
        .arg(boundaryColor(palette).name());
}

// Draws the row's segments again when the theme's colours change.
class SegmentSheet : public QObject {
public:
    explicit SegmentSheet(QWidget* row) : QObject(row) {
        setObjectName(name);
        row->installEventFilter(this);
    }

    static inline const QString name = QStringLiteral("segmentSheet");

    static void apply(QWidget* row) {
        QString sheet = segmentSheet(row->palette());
        if (row->styleSheet() != sheet)
            row->setStyleSheet(sheet);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange)
            apply(static_cast<QWidget*>(watched));
        return false;
    }
};

} // namespace

void styleSegments(QWidget* row) {
    QList<QAbstractButton*> buttons = row->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly);
    for (qsizetype i = 0; i < buttons.size(); ++i) {
        const char* place = buttons.size() == 1       ? "only"
                            : i == 0                  ? "first"
                            : i == buttons.size() - 1 ? "last"
                                                      : "middle";
        buttons[i]->setProperty("segment", QLatin1String(place));
        // One choice of several, as a radio button is.
        Accessibility::setRole(buttons[i], QAccessible::RadioButton);
    }
    Accessibility::setRole(row, QAccessible::Grouping);
    // Set again, so that the places just given take effect.
    row->setStyleSheet(QString());
    SegmentSheet::apply(row);
    if (!row->findChild<QObject*>(SegmentSheet::name, Qt::FindDirectChildrenOnly))
        new SegmentSheet(row);
}

SegmentedPicker::SegmentedPicker(const QString& title, QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this)) {
    setAccessibleName(title);
    m_group->setExclusive(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedPicker::picked);
}

void SegmentedPicker::addSegment(int id, const QString& text) {
    auto* button = new QToolButton(this);
    button->setText(text);
    button->setCheckable(true);
    button->setAutoRaise(false);
    m_group->addButton(button, id);
    layout()->addWidget(button);
    styleSegments(this);
}

void SegmentedPicker::setCurrent(int id) {
    if (QAbstractButton* button = m_group->button(id))
        button->setChecked(true);
}

int SegmentedPicker::current() const {
    return m_group->checkedId();
}

QAbstractButton* SegmentedPicker::segment(int id) const {
    return m_group->button(id);
}

} // namespace pelmora
