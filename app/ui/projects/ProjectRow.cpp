#include "app/ui/projects/ProjectRow.h"

#include "app/ui/common/Accessibility.h"
#include "app/ui/common/AppIcons.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <tuple>

namespace pelmora {

namespace {

QIcon badgeIcon(ProjectRows::Badge badge) {
    return AppIcons::themed(badge == ProjectRows::Badge::branchDeleted ? "dialog-warning" : "vcs-merge");
}

} // namespace

ProjectRow::ProjectRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);
    row->addLayout(makeTexts(), 1);
    row->addSpacing(12);
    row->addLayout(makeFigures());
    row->addWidget(makeActions(), 0, Qt::AlignTop);
}

// The folder, its branch, the details and the badge below them.
QVBoxLayout* ProjectRow::makeTexts() {
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* title = new QHBoxLayout;
    title->setSpacing(6);
    m_folder = plainLabel({}, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setFont(Fonts::headline(font()));
    m_branch = new ElidedLabel(this);
    m_branch->setElideMode(Qt::ElideMiddle);
    m_branch->setObjectName(QStringLiteral("branch"));
    setTone(m_branch, Tone::secondary);
    title->addWidget(m_folder);
    title->addWidget(m_branch, 1);
    text->addLayout(title);
    m_details = plainLabel({}, this);
    m_details->setObjectName(QStringLiteral("details"));
    // In a narrow window or a large font the details go on over more lines rather than widen the list.
    m_details->setWordWrap(true);
    setTone(m_details, Tone::secondary);
    text->addWidget(m_details);

    m_badge = new QWidget(this);
    m_badge->setObjectName(QStringLiteral("badge"));
    auto* badge = new QHBoxLayout(m_badge);
    badge->setContentsMargins(0, 0, 0, 0);
    badge->setSpacing(4);
    m_badgeIcon = new QLabel(m_badge);
    Accessibility::hide(m_badgeIcon);
    m_badgeText = plainLabel({}, m_badge);
    setTone(m_badgeText, Tone::orange);
    m_badgeText->setWordWrap(true);
    badge->addWidget(m_badgeIcon);
    badge->addWidget(m_badgeText);
    badge->addStretch();
    m_badge->hide();
    text->addWidget(m_badge);
    return text;
}

// Memory, CPU and unused time, each over its caption.
QGridLayout* ProjectRow::makeFigures() {
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(16);
    figures->setVerticalSpacing(2);
    int column = 0;
    for (auto [value, name, caption] :
         {std::tuple{&m_memory, "memory", "Memory"}, std::tuple{&m_cpu, "cpu", "CPU"},
          std::tuple{&m_unused, "unused", "Unused"}}) {
        *value = plainLabel({}, this);
        (*value)->setObjectName(QString::fromLatin1(name));
        (*value)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* below = plainLabel(QString::fromLatin1(caption), this);
        below->setFont(Fonts::callout(font()));
        below->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        setTone(below, Tone::secondary);
        figures->addWidget(*value, 0, column);
        figures->addWidget(below, 1, column);
        ++column;
    }
    // A row made taller by its badge keeps each caption right under its value.
    figures->setRowStretch(2, 1);
    return figures;
}

// The Park… button with its menu, and the context menu offering the same.
QToolButton* ProjectRow::makeActions() {
    m_menu = new QMenu(this);
    QAction* stop = m_menu->addAction(QStringLiteral("Stop All…"));
    m_menu->addSeparator();
    QAction* show = m_menu->addAction(QStringLiteral("Show in File Manager"));
    connect(stop, &QAction::triggered, this, &ProjectRow::stopRequested);
    connect(show, &QAction::triggered, this, &ProjectRow::showFolderRequested);

    m_park = new QToolButton(this);
    m_park->setObjectName(QStringLiteral("park"));
    m_park->setText(QStringLiteral("Park…"));
    m_park->setToolTip(QString::fromLatin1(ProjectRows::parkTooltip));
    m_park->setPopupMode(QToolButton::MenuButtonPopup);
    m_park->setMenu(m_menu);
    m_park->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_park, &QToolButton::clicked, this, &ProjectRow::parkRequested);

    // Park… first.
    auto* park = new QAction(QStringLiteral("Park…"), this);
    connect(park, &QAction::triggered, this, &ProjectRow::parkRequested);
    auto* divider = new QAction(this);
    divider->setSeparator(true);
    addActions({park, stop, divider, show});
    setContextMenuPolicy(Qt::ActionsContextMenu);
    return m_park;
}

void ProjectRow::setProject(ProjectGroup project, const ProjectRows::Running& figures) {
    m_project = std::move(project);
    setLabelText(m_folder, figures.folder);
    QString branch = qs(figures.branch.value_or(std::string()));
    m_branch->setFullText(branch);
    m_branch->setToolTip(plainToolTip(branch));
    m_branch->setVisible(figures.branch.has_value());
    setLabelText(m_details, figures.details);
    if (figures.badge != m_shownBadge) {
        m_shownBadge = figures.badge;
        int size = m_badgeText->fontMetrics().height();
        QIcon icon = badgeIcon(figures.badge);
        m_badgeIcon->setPixmap(icon.pixmap(size, size));
        // A theme without the symbol leaves the text alone, not after a gap.
        m_badgeIcon->setVisible(!icon.isNull());
        m_badgeText->setText(qs(ProjectRows::badgeText(figures.badge)));
        m_badge->setVisible(figures.badge != ProjectRows::Badge::none);
    }
    setLabelText(m_memory, figures.memory);
    setLabelText(m_cpu, figures.cpu);
    setLabelText(m_unused, figures.unused);
}

} // namespace pelmora
