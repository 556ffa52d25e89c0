#include "app/ui/history/HolderList.h"

#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmora {

namespace {

constexpr int holderIconSize = 16;

} // namespace

HolderList::HolderList(const QString& title, AppIcons& icons, QWidget* parent)
    : QWidget(parent), m_icons(icons), m_layout(new QVBoxLayout(this)), m_empty(plainLabel({}, this)) {
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    auto* heading = plainLabel(title, this);
    heading->setFont(Fonts::headline(font()));
    // Beside the other list in a narrow window or a large font, the heading goes on to a second line.
    heading->setWordWrap(true);
    m_layout->addWidget(heading);
    m_empty->setWordWrap(true);
    setTone(m_empty, Tone::secondary);
    m_layout->addWidget(m_empty);
    m_layout->addStretch(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

HolderList::Row& HolderList::rowAt(std::size_t index) {
    while (m_rows.size() <= index) {
        Row row;
        row.row = new QWidget(this);
        Accessibility::combine(row.row, QAccessible::ListItem);
        auto* line = new QHBoxLayout(row.row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        row.icon = new QLabel(row.row);
        row.icon->setFixedSize(holderIconSize, holderIconSize);
        row.icon->setAlignment(Qt::AlignCenter);
        row.title = new ElidedLabel(row.row);
        row.value = plainLabel({}, row.row);
        line->addWidget(row.icon);
        line->addWidget(row.title, 1);
        line->addSpacing(12);
        line->addWidget(row.value);
        // After the rows already there, before the closing stretch.
        m_layout->insertWidget(m_layout->count() - 1, row.row);
        m_rows.push_back(row);
    }
    return m_rows[index];
}

void HolderList::setRows(const std::vector<MomentFigures::HolderRow>& rows, const QString& empty) {
    m_empty->setText(empty);
    m_empty->setVisible(rows.empty());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        Row& row = rowAt(i);
        const Holder& holder = rows[i].holder;
        QIcon icon =
            holder.bundlePath ? m_icons.icon(*holder.bundlePath) : m_icons.symbol(AppIcons::Symbol::terminal);
        row.icon->setPixmap(icon.pixmap(holderIconSize, holderIconSize));
        row.title->setFullText(QString::fromStdString(holder.title));
        row.value->setText(QString::fromStdString(rows[i].value));
        row.row->setAccessibleName(row.title->fullText() + QStringLiteral(", ") + row.value->text());
        row.row->show();
    }
    for (std::size_t i = rows.size(); i < m_rows.size(); ++i)
        m_rows[i].row->hide();
    m_shown = rows.size();
}

} // namespace pelmora
