#include "app/ui/projects/ParkedRow.h"

#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/projects/ProjectsLook.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <system_error>

namespace pelmora {

ParkedRow::ParkedRow(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(12);

    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    m_folder = plainLabel({}, this);
    m_folder->setObjectName(QStringLiteral("folder"));
    m_folder->setFont(Fonts::headline(font()));
    text->addWidget(m_folder);
    m_commandLines = new QVBoxLayout;
    m_commandLines->setSpacing(3);
    text->addLayout(m_commandLines);
    m_containers = plainLabel({}, this);
    m_containers->setObjectName(QStringLiteral("containers"));
    setTone(m_containers, Tone::secondary);
    m_containers->hide();
    text->addWidget(m_containers);
    row->addLayout(text, 1);
    row->addSpacing(12);

    m_date = plainLabel({}, this);
    m_date->setObjectName(QStringLiteral("parked"));
    setTone(m_date, Tone::secondary);
    row->addWidget(m_date, 0, Qt::AlignTop);

    m_menu = new QMenu(this);
    m_showLog = m_menu->addAction(QStringLiteral("Show Log"));
    m_menu->addSeparator();
    QAction* forget = m_menu->addAction(QStringLiteral("Forget"));
    connect(m_showLog, &QAction::triggered, this, &ParkedRow::showLogRequested);
    connect(forget, &QAction::triggered, this, &ParkedRow::forgetRequested);
    // The log may have appeared since the last redraw.
    connect(m_menu, &QMenu::aboutToShow, this, &ParkedRow::updateShowLog);

    m_start = new QToolButton(this);
    m_start->setObjectName(QStringLiteral("startAgain"));
    m_start->setText(QStringLiteral("Start Again"));
    m_start->setPopupMode(QToolButton::MenuButtonPopup);
    m_start->setMenu(m_menu);
    m_start->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_start, &QToolButton::clicked, this, &ParkedRow::startRequested);
    row->addWidget(m_start, 0, Qt::AlignTop);
}

void ParkedRow::setProject(ParkedProject project, const ProjectRows::Parked& figures,
                           std::filesystem::path log) {
    m_project = std::move(project);
    m_log = std::move(log);
    setLabelText(m_folder, figures.folder);
    while (m_commands.size() > figures.commands.size()) {
        delete m_commands.back();
        m_commands.pop_back();
    }
    while (m_commands.size() < figures.commands.size()) {
        auto* line = new ElidedLabel(this);
        line->setElideMode(Qt::ElideMiddle);
        line->setFont(ProjectsLook::monospacedCallout(font()));
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        setTone(line, Tone::secondary);
        m_commandLines->addWidget(line);
        m_commands.push_back(line);
    }
    for (std::size_t i = 0; i < m_commands.size(); ++i) {
        QString command = QString::fromStdString(figures.commands[i]);
        m_commands[i]->setFullText(command);
        m_commands[i]->setToolTip(plainToolTip(command));
    }
    setLabelText(m_containers, figures.containers);
    m_containers->setVisible(!figures.containers.empty());
    setLabelText(m_date, figures.parked);
    updateShowLog();
}

QStringList ParkedRow::commands() const {
    QStringList out;
    for (const auto* line : m_commands)
        out << line->fullText();
    return out;
}

void ParkedRow::updateShowLog() {
    std::error_code error;
    m_showLog->setEnabled(!m_log.empty() && std::filesystem::exists(m_log, error));
}

} // namespace pelmora
