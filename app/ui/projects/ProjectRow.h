#pragma once

#include "app/ui/projects/ProjectRows.h"
#include "core/projects/ProjectGroup.h"

#include <QWidget>

class QAction;
class QGridLayout;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pelmora {

class ElidedLabel;

// One running project: its folder, branch, details and branch warning, its memory, CPU and unused
// time, and the Park… button whose menu also stops it or shows its folder. The row only asks; the
// page confirms and acts, on the project the row showed when it was asked.
class ProjectRow : public QWidget {
    Q_OBJECT

public:
    explicit ProjectRow(QWidget* parent = nullptr);

    // Updates the texts in place; what the actions name from now on.
    void setProject(ProjectGroup project, const ProjectRows::Running& figures);
    const ProjectGroup& project() const { return m_project; }

    QToolButton* parkButton() const { return m_park; }
    // Stop All… and Show in File Manager.
    QMenu* parkMenu() const { return m_menu; }

signals:
    void parkRequested();
    void stopRequested();
    void showFolderRequested();

private:
    // The parts of the row, left to right.
    QVBoxLayout* makeTexts();
    QGridLayout* makeFigures();
    QToolButton* makeActions();

    ProjectGroup m_project;
    QLabel* m_folder = nullptr;
    ElidedLabel* m_branch = nullptr;
    QLabel* m_details = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeIcon = nullptr;
    QLabel* m_badgeText = nullptr;
    ProjectRows::Badge m_shownBadge = ProjectRows::Badge::none;
    QLabel* m_memory = nullptr;
    QLabel* m_cpu = nullptr;
    QLabel* m_unused = nullptr;
    QToolButton* m_park = nullptr;
    QMenu* m_menu = nullptr;
};

} // namespace pelmora
