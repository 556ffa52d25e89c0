#include "app/ui/projects/ProjectsView.h"

#include "app/model/desktop/UserDesktop.h"
#include "app/model/processes/ProcessLines.h"
#include "app/model/projects/ProjectModel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/common/Fonts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"
#include "app/ui/projects/ParkedRow.h"
#include "app/ui/projects/ProjectRow.h"
#include "app/ui/projects/ProjectRows.h"
#include "core/projects/Docker.h"
#include "core/projects/Projects.h"

#include <QFrame>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <numeric>
#include <utility>

namespace pelmora {

namespace {

constexpr int confirmationWidth = 380;

// Waits after a refresh ended before the next one.
constexpr double refreshPeriod = 15;

QLabel* footer(QWidget* parent) {
    auto* label = plainLabel({}, parent);
    label->setWordWrap(true);
    label->setFont(Fonts::callout(label->font()));
    label->setContentsMargins(8, 0, 8, 0);
    setTone(label, Tone::secondary);
    return label;
}

QLabel* header(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setFont(Fonts::headline(label->font()));
    label->setContentsMargins(8, 0, 8, 0);
    return label;
}

// A framed box that lists rows one under the other.
QWidget* rowBox(QVBoxLayout*& rows, QWidget* parent) {
    auto* box = new QFrame(parent);
    box->setFrameShape(QFrame::StyledPanel);
    rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 2, 0, 2);
    rows->setSpacing(0);
    return box;
}

// Puts the row at that place of the list unless it is there already, so that an unchanged order
// moves nothing.
void place(QVBoxLayout* rows, QWidget* row, int index) {
    if (rows->indexOf(row) == index)
        return;
    rows->removeWidget(row);
    rows->insertWidget(index, row);
}

void drop(QVBoxLayout* rows, QWidget* row) {
    rows->removeWidget(row);
    row->hide();
    // Later: the row may be the one whose menu is open right now.
    row->deleteLater();
}

// Refreshes the probes, sleeps, and again, until stopped; a refresh under way when it is stopped
// finishes, and no sleep follows it.
QCoro::Task<> refreshLoop(QPointer<ProjectModel> projects, std::shared_ptr<Clock> clock,
                          std::stop_token stop) {
    // Awaited calls are statements of their own (Polling.h).
    while (!stop.stop_requested() && projects) {
        auto refreshing = projects->refreshProjects();
        co_await std::move(refreshing);
        if (stop.stop_requested())
            co_return;
        auto sleeping = clock->sleep(refreshPeriod, 0, stop);
        co_await std::move(sleeping);
    }
}

} // namespace

ProjectsView::ProjectsView(ProjectModel& projects, ProcessLines& lines, UserDesktop& desktop, QWidget* parent)
    : QWidget(parent), m_projects(projects), m_lines(lines), m_desktop(desktop) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_subtitle = plainLabel({}, this);
    m_subtitle->setObjectName(QStringLiteral("subtitle"));
    m_subtitle->setContentsMargins(12, 8, 12, 4);
    setTone(m_subtitle, Tone::secondary);
    layout->addWidget(m_subtitle);

    m_pages = new QStackedWidget(this);
    auto* empty = new EmptyState(m_pages);
    empty->setObjectName(QStringLiteral("empty"));
    empty->setContent(QStringLiteral("folder"), QString::fromLatin1(ProjectRows::emptyTitle),
                      QString::fromLatin1(ProjectRows::emptyDescription));
    m_empty = empty;
    m_pages->addWidget(m_empty);

    m_list = new QScrollArea(m_pages);
    m_list->setObjectName(QStringLiteral("list"));
    m_list->setAccessibleName(QStringLiteral("Projects"));
    m_list->setWidgetResizable(true);
    m_list->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget(m_list);
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(12, 8, 12, 12);
    sections->setSpacing(6);
    m_runningHeader = header(QStringLiteral("Running"), content);
    m_runningHeader->setObjectName(QStringLiteral("runningHeader"));
    m_runningBox = rowBox(m_runningRows, content);
    m_runningFooter = footer(content);
    m_runningFooter->setObjectName(QStringLiteral("runningFooter"));
    m_parkedHeader = header(QStringLiteral("Parked"), content);
    m_parkedHeader->setObjectName(QStringLiteral("parkedHeader"));
    m_parkedBox = rowBox(m_parkedRows, content);
    m_parkedFooter = footer(content);
    m_parkedFooter->setObjectName(QStringLiteral("parkedFooter"));
    sections->addWidget(m_runningHeader);
    sections->addWidget(m_runningBox);
    sections->addWidget(m_runningFooter);
    sections->addSpacing(12);
    sections->addWidget(m_parkedHeader);
    sections->addWidget(m_parkedBox);
    sections->addWidget(m_parkedFooter);
    sections->addStretch();
    m_list->setWidget(content);
    m_pages->addWidget(m_list);
    layout->addWidget(m_pages, 1);

    // Every change the page shows; while hidden each of them only returns.
    connect(&m_lines, &ProcessLines::snapshotChanged, this, &ProjectsView::scheduleRedraw);
    for (auto changed :
         {&ProjectModel::launchdPIDsChanged, &ProjectModel::parkedChanged, &ProjectModel::branchesChanged,
          &ProjectModel::containersChanged, &ProjectModel::portsChanged})
        connect(&m_projects, changed, this, &ProjectsView::scheduleRedraw);
}

ProjectsView::~ProjectsView() {
    stopRefreshing();
}

QString ProjectsView::subtitle() const {
    return m_subtitle->text();
}

ProjectRow* ProjectsView::runningRow(const std::string& root) const {
    auto found = m_running.find(root);
    return found == m_running.end() ? nullptr : found->second;
}

ParkedRow* ProjectsView::parkedRow(const std::string& root) const {
    for (const auto& [key, row] : m_parked)
        if (key == root)
            return row;
    return nullptr;
}

QMessageBox* ProjectsView::stopConfirmation() const {
    return m_stopBox;
}

QMessageBox* ProjectsView::parkConfirmation() const {
    return m_parkBox;
}

void ProjectsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    redraw();
    startRefreshing();
}

void ProjectsView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_shown = false;
    stopRefreshing();
}

void ProjectsView::startRefreshing() {
    if (m_refreshing)
        return;
    m_refreshing.emplace();
    refreshLoop(&m_projects, m_lines.clock(), m_refreshing->get_token());
}

void ProjectsView::stopRefreshing() {
    if (!m_refreshing)
        return;
    m_refreshing->request_stop();
    m_refreshing.reset();
}

// Several properties change in one tick or one refresh: the page draws once after them.
void ProjectsView::scheduleRedraw() {
    if (!m_shown || m_redrawQueued)
        return;
    m_redrawQueued = true;
    QMetaObject::invokeMethod(this, &ProjectsView::redraw, Qt::QueuedConnection);
}

void ProjectsView::redraw() {
    m_redrawQueued = false;
    if (!m_shown)
        return;
    auto groups = Projects::groups(m_lines.world(), m_projects.launchdPIDs());
    std::int64_t leftOut =
        std::accumulate(groups.begin(), groups.end(), std::int64_t{0},
                        [](std::int64_t sum, const ProjectGroup& g) { return sum + g.leftAlone; });
    setLabelText(m_subtitle, ProjectRows::subtitle(groups.size()));
    m_subtitle->setVisible(!groups.empty());

    bool running = !groups.empty();
    bool parked = !m_projects.parked().empty();
    m_pages->setCurrentWidget(running || parked ? static_cast<QWidget*>(m_list) : m_empty);
    m_runningHeader->setVisible(running);
    m_runningBox->setVisible(running);
    setLabelText(m_runningFooter, ProjectRows::leftOut(leftOut));
    m_runningFooter->setVisible(running && leftOut > 0);
    m_parkedHeader->setVisible(parked);
    m_parkedBox->setVisible(parked);
    m_parkedFooter->setVisible(parked);
    syncRunning(groups);
    syncParked();
}

void ProjectsView::syncRunning(const std::vector<ProjectGroup>& groups) {
    std::map<std::string, ProjectRow*> rows;
    for (const auto& group : groups) {
        auto found = m_running.extract(group.root);
        rows[group.root] = found ? found.mapped() : nullptr;
    }
    for (auto& [root, row] : m_running)
        drop(m_runningRows, row);
    m_running.clear();

    const Date now = m_lines.snapshot().date;
    int index = 0;
    for (const auto& group : groups) {
        ProjectRow*& row = rows[group.root];
        if (!row)
            row = makeRunningRow();
        row->setProject(group, ProjectRows::running(group, m_projects.branches(), m_projects.containers(),
                                                    m_projects.ports(), now));
        place(m_runningRows, row, index++);
    }
    m_running = std::move(rows);
}

void ProjectsView::syncParked() {
    const auto& parked = m_projects.parked();
    std::vector<std::pair<std::string, ParkedRow*>> rows;
    for (const auto& project : parked) {
        auto found =
            std::ranges::find_if(m_parked, [&](const auto& entry) { return entry.first == project.root; });
        if (found != m_parked.end()) {
            rows.push_back(*found);
            m_parked.erase(found);
        } else {
            rows.emplace_back(project.root, nullptr);
        }
    }
    for (auto& [root, row] : m_parked)
        drop(m_parkedRows, row);

    if (!parked.empty())
        setLabelText(m_parkedFooter,
                     ProjectRows::parkedFooter(m_projects.projectLog(parked.front().root).parent_path(),
                                               m_lines.home()));
    const Date now = m_lines.now();
    for (std::size_t i = 0; i < parked.size(); ++i) {
        ParkedRow*& row = rows[i].second;
        if (!row)
            row = makeParkedRow();
        row->setProject(parked[i], ProjectRows::parked(parked[i], now),
                        m_projects.projectLog(parked[i].root));
        place(m_parkedRows, row, static_cast<int>(i));
    }
    m_parked = std::move(rows);
}

ProjectRow* ProjectsView::makeRunningRow() {
    auto* row = new ProjectRow(m_runningBox);
    // Each asks about the project as the row shows it at that moment.
    connect(row, &ProjectRow::parkRequested, this, [this, row] { askToPark(row->project()); });
    connect(row, &ProjectRow::stopRequested, this, [this, row] { askToStop(row->project()); });
    connect(row, &ProjectRow::showFolderRequested, this,
            [this, row] { m_desktop.showInFileManager(row->project().root); });
    return row;
}

ParkedRow* ProjectsView::makeParkedRow() {
    auto* row = new ParkedRow(m_parkedBox);
    // Not tied to the page: leaving the section lets the start finish.
    connect(row, &ParkedRow::startRequested, this, [this, row] { m_projects.startAgain(row->project()); });
    connect(row, &ParkedRow::showLogRequested, this, [this, row] { m_desktop.openFile(row->log()); });
    connect(row, &ParkedRow::forgetRequested, this, [this, row] { forget(row->project().root); });
    return row;
}

void ProjectsView::askToStop(const ProjectGroup& group) {
    m_confirmStop = Pending{group, {}};
    for (const auto& container : Docker::containers(m_projects.containers(), group.root))
        m_confirmStop->containers.push_back(container.id);
    ask(m_confirmStop, m_stopBox, ProjectRows::stopTitle(group.root), ProjectRows::stopMessage,
        QStringLiteral("Stop All"), true, &ProjectsView::stop);
}

void ProjectsView::askToPark(const ProjectGroup& group) {
    m_confirmPark = Pending{group, {}};
    for (const auto& container : Docker::containers(m_projects.containers(), group.root))
        m_confirmPark->containers.push_back(container.id);
    auto message = ProjectRows::parkMessage(group, Projects::roots(group.rows, m_lines.world()),
                                            m_confirmPark->containers.size());
    ask(m_confirmPark, m_parkBox, ProjectRows::parkTitle(group.root), message, QStringLiteral("Park"), false,
        &ProjectsView::park);
}

void ProjectsView::ask(std::optional<Pending>& pending, QPointer<QMessageBox>& box, const std::string& title,
                       const std::string& message, const QString& action, bool destructive,
                       void (ProjectsView::*act)(Pending)) {
    // A question still open about another project gives way, acting on nothing.
    if (QMessageBox* earlier = std::exchange(box, nullptr))
        earlier->reject();

    auto* question = new QMessageBox(this);
    question->setWindowTitle(QStringLiteral("Pelmora"));
    question->setIcon(destructive ? QMessageBox::Warning : QMessageBox::Question);
    setPlainMessage(*question, qs(title), qs(message));
    // Wide enough that the message reads as a paragraph, not a narrow column.
    if (auto* informative = question->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setMinimumWidth(confirmationWidth);
    QPushButton* confirm =
        question->addButton(action, destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    QPushButton* cancel = question->addButton(QMessageBox::Cancel);
    question->setDefaultButton(destructive ? cancel : confirm);
    question->setEscapeButton(cancel);
    question->setWindowModality(Qt::WindowModal);
    question->setAttribute(Qt::WA_DeleteOnClose);
    box = question;
    connect(question, &QDialog::finished, this, [this, question, confirm, &pending, &box, act] {
        if (box != question)
            return;
        box = nullptr;
        auto asked = std::exchange(pending, std::nullopt);
        if (asked && question->clickedButton() == confirm)
            (this->*act)(std::move(*asked));
    });
    question->open();
}

// Neither task belongs to the page: leaving the section lets them finish.
void ProjectsView::stop(Pending pending) {
    m_projects.stop(std::move(pending.group), std::move(pending.containers));
}

void ProjectsView::park(Pending pending) {
    m_projects.park(std::move(pending.group), std::move(pending.containers));
}

void ProjectsView::forget(const std::string& root) {
    auto parked = m_projects.parked();
    std::erase_if(parked, [&](const ParkedProject& project) { return project.root == root; });
    m_projects.setParked(std::move(parked));
}

} // namespace pelmora
