#include "app/ui/activity/ActivityView.h"
#include "app/model/text/Format.h"
#include "app/support/ControlledWorld.h"
#include "app/support/LongLog.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/Ink.h"
#include "app/ui/shell/SectionViews.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace pelmora {
namespace {

namespace fs = std::filesystem;

// A log of three entries in the store, the middle one written by a rule in Log Only.
class ActivityViewTest : public ::testing::Test, public testing::ControlledWorld {
protected:
    ActivityViewTest() {
        const Date t = h.clock->now();
        h.store().append(ActivityEntry(t - 300, "Stop idle servers", "node", "Terminated", 300 * MiB, false));
        h.store().append(
            ActivityEntry(t - 200, "Restart Editor", "Editor", "Would relaunch", 900 * MiB, true));
        h.store().append(
            ActivityEntry(t - 100, "Stop idle servers", "builder", "Terminated", 400 * MiB, false));
    }
    ~ActivityViewTest() override { view.reset(); }

    void open() {
        view = std::make_unique<ActivityView>(h.model->activityLog(), h.model->settings());
        view->resize(800, 400);
        view->show();
    }
    QAbstractItemModel* rows() const { return view->table()->model(); }
    QString cell(int row, int column) const { return rows()->index(row, column).data().toString(); }
    std::vector<QString> subjects() const {
        std::vector<QString> out;
        for (int row = 0; row < rows()->rowCount(); ++row)
            out.push_back(cell(row, 2));
        return out;
    }
    fs::path logFile() const { return h.paths.store() / "activity.jsonl"; }
    std::string logText() const {
        std::ifstream in(logFile());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<ActivityView> view;
};

TEST_F(ActivityViewTest, TheDemoWorldsLogThroughEachFilter) {
    h.start(processes, machine, true);
    open();
    const auto& log = h.model->activityLog().entries();
    ASSERT_EQ(log.size(), 5u);
    std::vector<QString> headers;
    for (int column = 0; column < rows()->columnCount(); ++column)
        headers.push_back(rows()->headerData(column, Qt::Horizontal).toString());
    EXPECT_EQ(headers, (std::vector<QString>{"Time", "What Happened", "Process or App", "Memory", "Rule"}));
    EXPECT_EQ(view->filter(), ActivityFilter::all);
    EXPECT_TRUE(view->filterButton(ActivityFilter::all)->isChecked());

    struct Case {
        ActivityFilter filter;
        const char* stored;
        std::size_t rows;
    };
    const Case cases[] = {
        {ActivityFilter::actions, "actions", 4},
        {ActivityFilter::logOnly, "logOnly", 1},
        {ActivityFilter::all, "all", 5},
    };
    for (const auto& c : cases) {
        view->filterButton(c.filter)->click();
        EXPECT_EQ(h.model->settings().activityFilter(), c.stored);
        EXPECT_EQ(view->filter(), c.filter);
        ASSERT_EQ(static_cast<std::size_t>(rows()->rowCount()), c.rows) << c.stored;
        std::size_t at = 0;
        for (const auto& entry : log) {
            if (!ActivityFilters::passes(c.filter, entry))
                continue;
            int row = static_cast<int>(at++);
            EXPECT_EQ(cell(row, 1).toStdString(), entry.outcome) << c.stored << " " << row;
            EXPECT_EQ(cell(row, 2).toStdString(), entry.subject);
            EXPECT_EQ(cell(row, 3).toStdString(), Format::bytes(entry.memory));
            EXPECT_EQ(cell(row, 4).toStdString(), entry.ruleName);
            EXPECT_EQ(cell(row, 0).toStdString(), Format::date(entry.date, Format::DateForm::dateTime));
            // Only what a rule would have done is dimmed, and only in its outcome.
            QVariant outcomeColour = rows()->index(row, 1).data(Qt::ForegroundRole);
            EXPECT_EQ(outcomeColour.isValid(), entry.dryRun) << entry.outcome;
            if (entry.dryRun) {
                EXPECT_LT(outcomeColour.value<QColor>().alphaF(), 1.0);
            }
            EXPECT_FALSE(rows()->index(row, 2).data(Qt::ForegroundRole).isValid());
            EXPECT_TRUE(rows()->index(row, 3).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight);
        }
    }
    EXPECT_FALSE(view->showsEmptyState());
}

// Each column's title stands where its cells' text does: flush left over left-aligned cells, flush right
// over the memory figures.
TEST_F(ActivityViewTest, EachTitleStandsOverItsCells) {
    start();
    open();
    ASSERT_EQ(rows()->rowCount(), 3);
    QTableView* table = view->table();
    QHeaderView* header = table->horizontalHeader();
    QImage titles = testing::pictureOf(*header->viewport());
    QImage cells = testing::pictureOf(*table->viewport());
    // From the header's and the rows' own pictures to the table's place.
    int headerX = header->viewport()->mapTo(table, QPoint(0, 0)).x();
    int cellsX = table->viewport()->mapTo(table, QPoint(0, 0)).x();
    for (int column = 0; column < rows()->columnCount(); ++column) {
        std::string title = rows()->headerData(column, Qt::Horizontal).toString().toStdString();
        // Inside the section's dividers and its lines above and below.
        QRect section(header->sectionViewportPosition(column) + 2, 3, header->sectionSize(column) - 4,
                      header->height() - 6);
        QRect titleInk = testing::inkIn(titles, section).translated(headerX, 0);
        QRect cellInk =
            testing::inkIn(cells, table->visualRect(rows()->index(0, column))).translated(cellsX, 0);
        ASSERT_FALSE(titleInk.isNull() || cellInk.isNull()) << title;
        bool right = rows()->index(0, column).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight;
        if (right)
            EXPECT_NEAR(titleInk.right(), cellInk.right(), 3) << title;
        else
            EXPECT_NEAR(titleInk.left(), cellInk.left(), 3) << title;
    }
}

// The list holds the newest 5,000 entries of a longer log: the page says so under each filter, follows
// each new entry at its top, and says nothing once everything is listed.
TEST_F(ActivityViewTest, ALongLogSaysHowMuchOfItIsListed) {
    Rule watch;
    watch.name = "Watch builder";
    watch.enabled = true;
    watch.dryRun = true;
    watch.target = RuleTarget::command({"builder"});
    watch.memoryMB = 100;
    h.store().saveRules({watch});
    h.home.write(".local/share/Pelmora/activity.jsonl", testing::LongLog::text(h.clock->now(), 6000));
    h.start(processes, machine);
    open();
    QLabel* note = view->newestNote();
    // Nothing is said while the log is being counted.
    EXPECT_FALSE(note->isVisibleTo(view.get()));
    ASSERT_TRUE(h.settle(1));
    ASSERT_TRUE(testing::spinUntil([&] { return h.model->activityLog().totals() != nullptr; }));

    // The builder, logged at the first sample, tops the list; 6,011 entries in all.
    ASSERT_EQ(rows()->rowCount(), 5000);
    EXPECT_EQ(cell(0, 2), "builder");
    ASSERT_TRUE(note->isVisibleTo(view.get()));
    EXPECT_EQ(note->text(), "Showing the newest 5,000 of 6,011 actions");
    EXPECT_LE(note->sizeHint().width(), view->width());

    struct Case {
        ActivityFilter filter;
        int rows;
        const char* note;
    };
    const Case cases[] = {
        // None of the ten real actions is among the newest: the table says where they are.
        {ActivityFilter::actions, 0, "Showing the newest 0 of 10 actions"},
        {ActivityFilter::logOnly, 5000, "Showing the newest 5,000 of 6,001 actions"},
        {ActivityFilter::all, 5000, "Showing the newest 5,000 of 6,011 actions"},
    };
    for (const auto& c : cases) {
        view->filterButton(c.filter)->click();
        EXPECT_EQ(rows()->rowCount(), c.rows) << c.note;
        EXPECT_FALSE(view->showsEmptyState()) << c.note;
        EXPECT_EQ(note->text(), c.note);
    }

    // A new incarnation of the builder goes on top, the oldest entry leaves: the table is the list.
    (*processes)[500].status.startTime = h.clock->now();
    ASSERT_TRUE(h.tickAfter(60));
    const auto& log = h.model->activityLog().entries();
    ASSERT_EQ(rows()->rowCount(), static_cast<int>(log.size()));
    for (int row = 0; row < rows()->rowCount(); ++row)
        ASSERT_EQ(cell(row, 2).toStdString(), log[static_cast<std::size_t>(row)].subject) << row;
    EXPECT_EQ(note->text(), "Showing the newest 5,000 of 6,012 actions");

    h.model->activityLog().clear();
    EXPECT_FALSE(note->isVisibleTo(view.get()));
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(rows()->rowCount(), 0);
}

TEST_F(ActivityViewTest, TheFilterSurvivesARestart) {
    start();
    open();
    ASSERT_EQ(subjects(), (std::vector<QString>{"builder", "Editor", "node"}));
    view->filterButton(ActivityFilter::actions)->click();
    EXPECT_EQ(subjects(), (std::vector<QString>{"builder", "node"}));
    EXPECT_EQ(h.storedDefaults().get(setting::activityFilter), "actions");
    view.reset();
    restart();
    open();
    EXPECT_EQ(view->filter(), ActivityFilter::actions);
    EXPECT_TRUE(view->filterButton(ActivityFilter::actions)->isChecked());
    EXPECT_EQ(subjects(), (std::vector<QString>{"builder", "node"}));

    // A stored value that names no filter lists everything.
    view.reset();
    h.stop();
    h.storedDefaults().set(setting::activityFilter, "dryRuns");
    h.snapshots = 0;
    start();
    open();
    EXPECT_EQ(view->filter(), ActivityFilter::all);
    EXPECT_TRUE(view->filterButton(ActivityFilter::all)->isChecked());
    EXPECT_EQ(subjects().size(), 3u);
}

TEST_F(ActivityViewTest, ClearingAsksFirstAndACancelChangesNothing) {
    start();
    open();
    const std::string stored = logText();
    ASSERT_FALSE(stored.empty());
    ASSERT_TRUE(view->clearAction()->isEnabled());

    view->clearAction()->trigger();
    QMessageBox* box = view->confirmation();
    ASSERT_TRUE(box);
    EXPECT_TRUE(testing::standsOver(box, view.get()));
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->text(), "Clear the activity log?");
    EXPECT_EQ(box->informativeText(), "Stats are counted from this log, so they start again from zero.");
    EXPECT_EQ(view->askToClear(), box) << "one question at a time";
    box->button(QMessageBox::Cancel)->click();
    testing::drainEvents();
    EXPECT_FALSE(view->confirmation());
    EXPECT_EQ(logText(), stored);
    EXPECT_EQ(h.model->activityLog().entries().size(), 3u);
    EXPECT_EQ(rows()->rowCount(), 3);

    view->clearAction()->trigger();
    box = view->confirmation();
    ASSERT_TRUE(box);
    QAbstractButton* clear = nullptr;
    for (auto* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole)
            clear = button;
    ASSERT_TRUE(clear);
    EXPECT_EQ(clear->text(), "Clear Activity");
    clear->click();
    testing::drainEvents();
    Saving::names(h.model->saving().flush());
    EXPECT_FALSE(fs::exists(logFile()));
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), "No Activity");
    EXPECT_FALSE(view->clearAction()->isEnabled());
    EXPECT_TRUE(view->filterButton(ActivityFilter::logOnly)->isEnabled());

    // The next start finds nothing to list.
    view.reset();
    restart();
    EXPECT_TRUE(h.model->activityLog().entries().empty());
}

// Confirms the open question with its destructive button.
void confirmClear(ActivityView& view) {
    view.clearAction()->trigger();
    QMessageBox* box = view.confirmation();
    ASSERT_TRUE(box);
    for (auto* button : box->buttons())
        if (box->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
            testing::drainEvents();
            return;
        }
    ADD_FAILURE() << "no destructive button";
}

TEST_F(ActivityViewTest, ClearingWithoutAFileStillEmptiesTheList) {
    start();
    open();
    fs::remove(logFile());
    confirmClear(*view);
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    EXPECT_EQ(view->emptyTitle(), "No Activity");
    EXPECT_FALSE(fs::exists(logFile()));
}

// The demo world's log is made up: clearing it leaves the user's own log on disk alone.
TEST_F(ActivityViewTest, ClearingTheDemoWorldsLogKeepsTheStoredOne) {
    const std::string stored = logText();
    h.start(processes, machine, true);
    open();
    ASSERT_EQ(h.model->activityLog().entries().size(), 5u);
    confirmClear(*view);
    EXPECT_TRUE(h.model->activityLog().entries().empty());
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), "No Activity");
    EXPECT_EQ(logText(), stored);
}

TEST_F(ActivityViewTest, EmptyStatesFollowTheFilter) {
    start();
    open();
    struct Case {
        std::vector<bool> dryRuns;
        ActivityFilter filter;
        // Empty while the table shows.
        QString title;
    };
    const Case cases[] = {
        {{}, ActivityFilter::all, "No Activity"},
        {{}, ActivityFilter::actions, "No Activity"},
        {{true, true}, ActivityFilter::actions, "No Actions"},
        {{true, true}, ActivityFilter::logOnly, ""},
        {{false}, ActivityFilter::logOnly, "Nothing Logged"},
        {{false}, ActivityFilter::all, ""},
    };
    for (const auto& c : cases) {
        std::vector<ActivityEntry> log;
        for (bool dryRun : c.dryRuns)
            log.emplace_back(h.clock->now(), "rule", "subject", "outcome", 1, dryRun);
        h.model->activityLog().set(log);
        view->filterButton(c.filter)->click();
        EXPECT_EQ(view->showsEmptyState(), !c.title.isEmpty()) << c.title.toStdString();
        if (!c.title.isEmpty()) {
            EXPECT_EQ(view->emptyTitle(), c.title);
        }
        EXPECT_EQ(view->clearAction()->isEnabled(), !c.dryRuns.empty());
    }
}

// Rows come and go one by one: the table is never reset under the reader.
TEST_F(ActivityViewTest, ANewEntryBecomesTheFirstRow) {
    start();
    open();
    QSignalSpy resets(rows(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(rows(), &QAbstractItemModel::rowsInserted);
    auto add = [&](const char* subject, bool dryRun) {
        auto log = h.model->activityLog().entries();
        log.insert(log.begin(), ActivityEntry(h.clock->now(), "rule", subject, "outcome", 1, dryRun));
        h.model->activityLog().set(log);
    };
    add("fresh", false);
    EXPECT_EQ(subjects().front(), "fresh");
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);

    view->filterButton(ActivityFilter::actions)->click();
    add("dry", true);
    EXPECT_EQ(subjects(), (std::vector<QString>{"fresh", "builder", "node"}))
        << "not one that fails the filter";
    view->filterButton(ActivityFilter::all)->click();
    EXPECT_EQ(subjects().front(), "dry");
    EXPECT_EQ(resets.count(), 0);

    // Hidden, the view waits to be shown.
    view->hide();
    add("while hidden", false);
    EXPECT_EQ(subjects().front(), "dry");
    view->show();
    EXPECT_EQ(subjects().front(), "while hidden");
}

TEST_F(ActivityViewTest, TheMainWindowShowsItForItsSection) {
    start();
    std::unique_ptr<QWidget> page(createSectionView(AppSection::activity, *h.model, nullptr));
    EXPECT_TRUE(qobject_cast<ActivityView*>(page.get()));
}

} // namespace
} // namespace pelmora
