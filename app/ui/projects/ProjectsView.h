#pragma once

#include "core/projects/ProjectGroup.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QLabel;
class QMessageBox;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace pelmora {

class ParkedRow;
class ProcessLines;
class ProjectModel;
class ProjectRow;
class UserDesktop;

// The Projects section: the running projects, largest first, each of which can be parked or stopped
// after a confirmation, and the parked ones, which can be started again, have their log opened or be
// forgotten. While it is shown it refreshes the project probes, then again 15 s after each
// refresh ended; hidden, it does nothing at all.
class ProjectsView : public QWidget {
    Q_OBJECT

public:
    ProjectsView(ProjectModel& projects, ProcessLines& lines, UserDesktop& desktop,
                 QWidget* parent = nullptr);
    ~ProjectsView() override;

    // The window's subtitle while the section is shown.
    QString subtitle() const;
    ProjectRow* runningRow(const std::string& root) const;
    ParkedRow* parkedRow(const std::string& root) const;
    // While shown.
    QMessageBox* stopConfirmation() const;
    QMessageBox* parkConfirmation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // A project awaiting confirmation, with the containers the question counted.
    struct Pending {
        ProjectGroup group;
        std::vector<std::string> containers;
    };

    void scheduleRedraw();
    void redraw();
    void syncRunning(const std::vector<ProjectGroup>& groups);
    void syncParked();
    ProjectRow* makeRunningRow();
    ParkedRow* makeParkedRow();

    void askToStop(const ProjectGroup& group);
    void askToPark(const ProjectGroup& group);
    // A window-modal question whose action button runs `act` with what awaited confirmation; any way of
    // closing it empties `pending`.
    void ask(std::optional<Pending>& pending, QPointer<QMessageBox>& box, const std::string& title,
             const std::string& message, const QString& action, bool destructive,
             void (ProjectsView::*act)(Pending));
    void stop(Pending pending);
    void park(Pending pending);
    void forget(const std::string& root);

    void startRefreshing();
    void stopRefreshing();

    ProjectModel& m_projects;
    ProcessLines& m_lines;
    UserDesktop& m_desktop;
    bool m_shown = false;
    bool m_redrawQueued = false;
    std::optional<std::stop_source> m_refreshing;

    std::optional<Pending> m_confirmStop;
    std::optional<Pending> m_confirmPark;
    QPointer<QMessageBox> m_stopBox;
    QPointer<QMessageBox> m_parkBox;

    QLabel* m_subtitle = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_empty = nullptr;
    QScrollArea* m_list = nullptr;
    QLabel* m_runningHeader = nullptr;
    QWidget* m_runningBox = nullptr;
    QVBoxLayout* m_runningRows = nullptr;
    QLabel* m_runningFooter = nullptr;
    QLabel* m_parkedHeader = nullptr;
    QWidget* m_parkedBox = nullptr;
    QVBoxLayout* m_parkedRows = nullptr;
    QLabel* m_parkedFooter = nullptr;
    // Running rows by root; parked rows by root, a second entry of one root after the first.
    std::map<std::string, ProjectRow*> m_running;
    std::vector<std::pair<std::string, ParkedRow*>> m_parked;
};

} // namespace pelmora
