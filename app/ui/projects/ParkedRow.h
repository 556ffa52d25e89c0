#pragma once

#include "app/ui/projects/ProjectRows.h"
#include "core/projects/ParkedProject.h"

#include <QWidget>

#include <filesystem>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace pelmora {

class ElidedLabel;

// One parked project: its folder, the commands it will run, its containers, when it was parked, and
// Start Again with a menu to show its log or forget it. The row only asks; the page acts.
class ParkedRow : public QWidget {
    Q_OBJECT

public:
    explicit ParkedRow(QWidget* parent = nullptr);

    // Updates the texts in place. Show Log is offered while the log file exists.
    void setProject(ParkedProject project, const ProjectRows::Parked& figures, std::filesystem::path log);
    const ParkedProject& project() const { return m_project; }
    const std::filesystem::path& log() const { return m_log; }

    QToolButton* startButton() const { return m_start; }
    // Show Log and Forget.
    QMenu* startMenu() const { return m_menu; }
    QAction* showLogAction() const { return m_showLog; }
    // The command lines shown, in order.
    QStringList commands() const;

signals:
    void startRequested();
    void showLogRequested();
    void forgetRequested();

private:
    void updateShowLog();

    ParkedProject m_project;
    std::filesystem::path m_log;
    QLabel* m_folder = nullptr;
    QVBoxLayout* m_commandLines = nullptr;
    std::vector<ElidedLabel*> m_commands;
    QLabel* m_containers = nullptr;
    QLabel* m_date = nullptr;
    QToolButton* m_start = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_showLog = nullptr;
};

} // namespace pelmora
