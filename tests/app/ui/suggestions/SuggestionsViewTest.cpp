#include "app/ui/suggestions/SuggestionsView.h"
#include "app/model/text/Format.h"
#include "app/support/ControlledWorld.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/suggestions/SuggestionRow.h"
#include "support/Units.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using testing::GiB;

// Two copies of one server in a project, suggested as running twice from the first sample; the builder
// command and the Editor app sit idle with most of their memory compressed while the machine swaps, which
// makes them idle suggestions, each with a rule, after half an hour.
class SuggestionsViewTest : public ::testing::Test, public testing::ControlledWorld {
protected:
    using Kind = Suggestion::Kind;

    SuggestionsViewTest() {
        h.home.mkdir("site/.git");
        for (std::int32_t pid : {600, 601}) {
            process(pid, "node", 300 * MiB, "/home/me/bin/node");
            auto& server = (*processes)[pid];
            server.args = {"node", "server.js"};
            server.cwd = (h.home.path() / "site").string();
            server.ports = {pid * 10};
        }
        (*processes)[601].status.startTime += 60;
        (*processes)[500].status.footprint = 1536 * MiB;
        (*processes)[500].status.compressed = 1 * GiB;
        (*processes)[401].status.footprint = 1 * GiB;
        (*processes)[401].status.compressed = 800 * MiB;
        machine->memoryReading.swap = platform::SwapUsage{64 * MiB, 8 * GiB};
        h.priority->threadsOf[500] = {500};
    }

    // Builds the model and a view on it, shown.
    void open() {
        view = std::make_unique<SuggestionsView>(h.model->suggestions(), h.model->processLines(),
                                                 h.model->ruleBook(), h.model->navigation());
        view->resize(900, 600);
        view->show();
    }
    // Half an hour of samples, a minute apart, before the view opens.
    void startIdle() {
        start();
        for (int minute = 0; minute < 30; ++minute)
            ASSERT_TRUE(h.tickAfter(60));
        open();
    }

    ~SuggestionsViewTest() override { view.reset(); }

    std::vector<std::string> listed() const {
        std::vector<std::string> ids;
        for (auto* row : view->rows())
            ids.push_back(row->suggestion().id);
        return ids;
    }
    bool isListed(const std::string& id) const {
        auto ids = listed();
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
    // The row of that kind about an app or about a command.
    SuggestionRow* row(Kind kind, bool app = false) const {
        for (auto* r : view->rows())
            if (r->suggestion().kind == kind && r->suggestion().bundlePath.has_value() == app)
                return r;
        return nullptr;
    }
    static QString text(SuggestionRow* r, const char* label) {
        return r->findChild<QLabel*>(QString::fromLatin1(label))->text();
    }
    static void choose(QMenu* menu, const QString& title) {
        for (auto* action : menu->actions())
            if (action->text() == title) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no item " << title.toStdString();
    }
    static QMenu* dropDown(SuggestionRow* r) {
        QMenu* menu = r->primaryButton()->menu();
        emit menu->aboutToShow();
        return menu;
    }

    std::unique_ptr<SuggestionsView> view;
};

TEST_F(SuggestionsViewTest, GroupsByKindAndActsOnWhatItShowed) {
    startIdle();
    EXPECT_EQ(view->headings(), (std::vector<QString>{"Running twice", "Idle"}));
    auto* duplicate = row(Kind::duplicate);
    auto* builder = row(Kind::idle);
    auto* editorRow = row(Kind::idle, true);
    ASSERT_TRUE(duplicate && builder && editorRow);
    const std::string duplicateId = duplicate->suggestion().id;
    const std::string editorId = editorRow->suggestion().id;
    // Within a group without CPU figures, the model's order: the larger first.
    EXPECT_EQ(view->rows(), (std::vector<SuggestionRow*>{duplicate, builder, editorRow}));
    EXPECT_EQ(view->subtitle().toStdString(),
              Format::bytes((300 + 1536 + 1024 + 50) * MiB) + " in 3 suggestions");

    struct Expected {
        SuggestionRow* row;
        const char* primary;
        std::string figure;
        bool makeRule;
    };
    const Expected expected[] = {
        {duplicate, "Stop Old Copy", Format::bytes(300 * MiB), false},
        {builder, "Stop", Format::bytes(1536 * MiB), true},
        {editorRow, "Restart", Format::bytes((1024 + 50) * MiB), true},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(e.row->primaryButton()->text(), e.primary);
        EXPECT_EQ(e.row->primaryButton()->accessibleName(),
                  QString(e.primary) + " " + QString::fromStdString(e.row->suggestion().title));
        EXPECT_EQ(text(e.row, "figure").toStdString(), e.figure);
        EXPECT_EQ(e.row->makeRuleButton() != nullptr, e.makeRule) << e.primary;
        EXPECT_EQ(e.row->findChild<QPushButton*>("makeRule")->isVisible(), e.makeRule) << e.primary;
        EXPECT_EQ(text(e.row, "evidence").toStdString(), e.row->suggestion().evidence);
    }
    EXPECT_EQ(text(editorRow, "title").toStdString(), editorRow->suggestion().title);

    // The older copy ends; the newer one is the one to keep.
    duplicate->primaryButton()->click();
    EXPECT_FALSE(isListed(duplicateId));
    EXPECT_EQ(view->rows().size(), 2u);
    ASSERT_TRUE(h.workDone());
    EXPECT_FALSE(processes->status(600));
    EXPECT_TRUE(processes->status(601));

    choose(editorRow->menu(true), "Quit " + text(editorRow, "title"));
    ASSERT_TRUE(h.workDone());
    EXPECT_EQ(h.runningApps->terminated, std::vector<RunningApp>{editorInstance});
    EXPECT_FALSE(isListed(editorId));

    choose(dropDown(builder), "Lower Priority");
    ASSERT_TRUE(h.workDone());
    EXPECT_TRUE(h.model->processControl().lowered().contains(500));
    EXPECT_TRUE(processes->status(500));
    EXPECT_TRUE(view->rows().empty());
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->subtitle(), "");
    EXPECT_TRUE(h.model->activityLog().entries().empty()) << "acting on a suggestion records nothing";
    testing::drainEvents();
}

// The row acts on the processes it was shown for: a newcomer under the same pid is spared.
TEST_F(SuggestionsViewTest, ActingSparesAProcessThatTookOverItsPid) {
    start();
    open();
    auto* copies = row(Kind::duplicate);
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->suggestion().pids, std::vector<std::int32_t>{600});
    const std::string id = copies->suggestion().id;
    reuse(600);
    copies->primaryButton()->click();
    testing::drainEvents();
    EXPECT_FALSE(isListed(id));
    ASSERT_TRUE(h.run(11));
    EXPECT_TRUE(processes->status(600));
    EXPECT_TRUE(h.fakeSignals->delivered().empty());
}

TEST_F(SuggestionsViewTest, MakeRuleAddsTheProposedRuleAndLeavesTheSuggestionListed) {
    startIdle();
    auto* builder = row(Kind::idle);
    ASSERT_TRUE(builder && builder->makeRuleButton());
    const Suggestion shown = builder->suggestion();
    ASSERT_TRUE(shown.rule);
    const auto rulesBefore = h.model->ruleBook().rules().size();

    builder->makeRuleButton()->click();
    ASSERT_EQ(h.model->ruleBook().rules().size(), rulesBefore + 1);
    EXPECT_EQ(h.model->ruleBook().rules().back(), *shown.rule) << "added as proposed: enabled, in Log Only";
    EXPECT_EQ(h.model->navigation().section(), AppSection::rules);
    EXPECT_EQ(h.model->ruleBook().selectedRule(), shown.rule->id);
    EXPECT_EQ(row(Kind::idle), builder);
    EXPECT_EQ(builder->suggestion(), shown);

    // Asked again before the next sample: that rule is there already, so it is shown, not added twice.
    h.model->navigation().setSection(AppSection::suggestions);
    h.model->ruleBook().setSelectedRule(std::nullopt);
    builder->makeRuleButton()->click();
    EXPECT_EQ(h.model->ruleBook().rules().size(), rulesBefore + 1);
    EXPECT_EQ(h.model->navigation().section(), AppSection::rules);
    EXPECT_EQ(h.model->ruleBook().selectedRule(), shown.rule->id);

    // A later sample proposes a rule of its own, which the context menu adds.
    ASSERT_TRUE(h.tickAfter(60));
    ASSERT_EQ(row(Kind::idle), builder);
    const Suggestion later = builder->suggestion();
    ASSERT_TRUE(later.rule && later.rule->id != shown.rule->id);
    choose(builder->menu(true), "Make Rule");
    ASSERT_EQ(h.model->ruleBook().rules().size(), rulesBefore + 2);
    EXPECT_EQ(h.model->ruleBook().rules().back(), *later.rule);
    EXPECT_EQ(h.store().loadRules(), h.model->ruleBook().rules());
}

// Hidden while the latest sample is dated up to a day after the click, listed from the first one after;
// the model is started again at each of those dates.
TEST_F(SuggestionsViewTest, ASnoozeHidesForExactlyADay) {
    start();
    open();
    EXPECT_FALSE(view->showHiddenAction()->isEnabled());
    auto* copies = row(Kind::duplicate);
    ASSERT_TRUE(copies);
    const std::string id = copies->suggestion().id;
    const Date sampled = h.model->processLines().snapshot().date;
    h.clock->advance(1);
    choose(dropDown(copies), "Snooze for a Day");
    EXPECT_FALSE(isListed(id));
    EXPECT_TRUE(view->showHiddenAction()->isEnabled());
    EXPECT_EQ(h.storedDefaults().get(setting::hiddenSuggestions),
              (std::map<std::string, Date>{{id, sampled + 86'401}}));

    struct Step {
        double after;
        bool listed;
    };
    const Step steps[] = {{86'400, false}, {86'401, false}, {86'402, true}};
    for (const auto& step : steps) {
        view.reset();
        h.stop();
        h.clock->advance(sampled + step.after - h.clock->now());
        h.snapshots = 0;
        start();
        open();
        ASSERT_EQ(h.model->processLines().snapshot().date, sampled + step.after);
        ASSERT_TRUE(std::any_of(h.model->suggestions().all().begin(), h.model->suggestions().all().end(),
                                [&](const Suggestion& s) { return s.id == id; }));
        EXPECT_EQ(isListed(id), step.listed) << step.after << " s after the sample";
    }
}

TEST_F(SuggestionsViewTest, IgnoredOnesComeBackOnlyWhenAskedFor) {
    startIdle();
    auto* builder = row(Kind::idle);
    ASSERT_TRUE(builder);
    const std::string id = builder->suggestion().id;
    choose(builder->menu(true), "Ignore");
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_FALSE(isListed(id));
    EXPECT_EQ(h.model->suggestions().hidden().at(id), Date::distantFuture());

    // Everything hidden: the empty state, no subtitle, and the way back.
    std::map<std::string, Date> all = h.model->suggestions().hidden();
    for (const auto& suggestion : h.model->suggestions().all())
        all[suggestion.id] = Date::distantFuture();
    h.model->suggestions().setHidden(all);
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_TRUE(view->headings().empty());
    EXPECT_EQ(view->subtitle(), "");
    ASSERT_TRUE(view->showHiddenAction()->isEnabled());
    view->showHiddenAction()->trigger();
    EXPECT_TRUE(isListed(id));
    EXPECT_FALSE(view->showsEmptyState());
    EXPECT_EQ(listed().size(), h.model->suggestions().all().size());
    EXPECT_TRUE(h.storedDefaults().get(setting::hiddenSuggestions).empty());
    EXPECT_FALSE(view->showHiddenAction()->isEnabled());

    // Hidings whose date has passed hide nothing, yet there is something to clear.
    h.model->suggestions().setHidden({{id, h.model->processLines().snapshot().date - 10}});
    EXPECT_TRUE(isListed(id));
    EXPECT_TRUE(view->showHiddenAction()->isEnabled());
}

TEST_F(SuggestionsViewTest, ASampleUpdatesRowsInPlace) {
    startIdle();
    view->resize(700, 160);
    testing::drainEvents();
    const auto rows = view->rows();
    auto* builder = row(Kind::idle);
    QScrollBar* bar = view->findChild<QScrollArea*>("suggestions")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 20);
    bar->setValue(20);

    (*processes)[500].status.footprint = 2 * GiB;
    ASSERT_TRUE(h.tickAfter(60));
    testing::drainEvents();
    EXPECT_EQ(view->rows(), rows);
    EXPECT_EQ(bar->value(), 20);
    EXPECT_EQ(text(builder, "figure").toStdString(), Format::bytes(2 * GiB));
}

TEST_F(SuggestionsViewTest, AHiddenViewCatchesUpWhenShown) {
    startIdle();
    auto* builder = row(Kind::idle);
    const QString before = text(builder, "figure");
    view->hide();
    (*processes)[500].status.footprint = 2 * GiB;
    ASSERT_TRUE(h.tickAfter(60));
    EXPECT_EQ(text(builder, "figure"), before) << "no work while hidden";
    view->show();
    EXPECT_EQ(text(builder, "figure").toStdString(), Format::bytes(2 * GiB));
}

// Demo mode takes no samples, so the advisor never runs: the page says there is nothing to suggest. What
// the user hid in real runs can be shown again there, for the demo's run only.
TEST_F(SuggestionsViewTest, TheDemoWorldHasNothingToSuggest) {
    const std::map<std::string, Date> hidden{{"idle:500", Date::distantFuture()}};
    h.storedDefaults().set(setting::hiddenSuggestions, hidden);
    h.start(processes, machine, true);
    open();
    EXPECT_TRUE(view->showsEmptyState());
    EXPECT_EQ(view->emptyTitle(), "Nothing to Suggest");
    EXPECT_TRUE(view->headings().empty());
    EXPECT_EQ(view->subtitle(), "");
    ASSERT_TRUE(view->showHiddenAction()->isEnabled());
    view->showHiddenAction()->trigger();
    EXPECT_TRUE(h.model->suggestions().hidden().empty());
    EXPECT_FALSE(view->showHiddenAction()->isEnabled());
    EXPECT_EQ(h.storedDefaults().get(setting::hiddenSuggestions), hidden);
}

TEST_F(SuggestionsViewTest, TheMainWindowShowsItForItsSection) {
    start();
    std::unique_ptr<QWidget> page(createSectionView(AppSection::suggestions, *h.model, nullptr));
    EXPECT_TRUE(qobject_cast<SuggestionsView*>(page.get()));
}

} // namespace
} // namespace pelmora
