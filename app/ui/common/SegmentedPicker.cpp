#include "app/ui/common/SegmentedPicker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace pelmora {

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
