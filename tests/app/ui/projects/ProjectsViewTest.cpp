/*
 * Drives the Projects section's widgets against a ProjectsWorld. That world supplies fake
 * processes, real git repositories, a scripted docker, a controlled clock and the model behind the
 * view. Tests start the world, open or show the view and wait for a numbered refresh. They then
 * read rows by object name through textOf and shownIn, click buttons or trigger menu actions, and
 * check both the widgets and what reached the fakes: docker calls, delivered signals, the parked
 * store and the file manager. The helpers find menu actions and message-box buttons by their
 * visible text, and OpenedFiles catches file URLs sent to Qt's desktop services. The moc include
 * at the end is what makes OpenedFiles' slot work.
 */
#include "app/ui/projects/ProjectsView.h"
#include "app/model/text/Format.h"
#include "app/ui/DialogCheck.h"
#include "app/ui/Ink.h"
#include "app/ui/Rendered.h"
#include "app/ui/common/ElidedLabel.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/projects/ProjectsWorld.h"
#include "app/ui/shell/SectionViews.h"
#include "support/Units.h"

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

// Returns null when no action has exactly that text, ellipsis included.
QAction* action(QMenu* menu, const QString& text) {
    for (auto* each : menu->actions())
        if (each->text() == text)
            return each;
    return nullptr;
}

QAbstractButton* button(QMessageBox* box, const QString& text) {
    // Ampersands are stripped before comparing, so a button whose text carries a mnemonic such as
    // "&Cancel" still matches "Cancel".
    for (auto* each : box->buttons())
        if (each->text().remove(QLatin1Char('&')) == text)
            return each;
    return nullptr;
}

bool onList(const ProjectsView& view) {
    auto* pages = view.findChild<QStackedWidget*>();
    // The view counts as showing its list only when the stacked widget's current page is the
    // scroll area named "list". Any other page gives false, as does a view with no stacked widget.
    return pages && pages->currentWidget() == view.findChild<QScrollArea*>(QStringLiteral("list"));
}

// Receives the files Qt's own opener is asked to open, instead of the user's viewer.
class OpenedFiles : public QObject {
    Q_OBJECT

public:
    // The handler is registered by slot name, so open must stay a slot of this Q_OBJECT class.
    // While an instance lives, file URLs passed to QDesktopServices::openUrl land in urls.
    OpenedFiles() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Unregistering on destruction restores normal file opening for whatever runs later in the
    // process.
    ~OpenedFiles() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }

    std::vector<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

TEST(ProjectsView, TheMainWindowShowsItForItsSection) {
    ProjectsWorld w;
    ASSERT_TRUE(w.start());
    // No parent is given, so the unique_ptr owns the page. The dynamic_cast proves the factory
    // builds a ProjectsView for this section.
    std::unique_ptr<QWidget> page(createSectionView(AppSection::projects, w.model(), nullptr));
    EXPECT_NE(dynamic_cast<ProjectsView*>(page.get()), nullptr);
}

// Real repositories: one whose upstream branch is gone, one detached, one whose checked-out branch was
// deleted, and a plain one, with a scripted docker and listening ports.
TEST(ProjectsView, RowsShowBranchDetailsBadgesAndFigures) {
    ProjectsWorld w;
    auto shop = repository(w.h.home, "code/shop");
    auto remote = w.h.home.mkdir("remote.git");
    // shop gets a bare remote, pushes topic with upstream tracking, then deletes topic on the
    // remote. Its upstream is therefore gone while the local branch remains.
    git(remote, {"init", "-q", "--bare", "-b", "main"});
    git(shop, {"remote", "add", "origin", remote.string()});
    git(shop, {"checkout", "-q", "-b", "topic"});
    git(shop, {"push", "-q", "-u", "origin", "topic"});
    git(shop, {"push", "-q", "origin", "--delete", "topic"});
    auto docs = repository(w.h.home, "code/docs");
    git(docs, {"checkout", "-q", "--detach"});
    auto old = repository(w.h.home, "code/old");
    // HEAD names a branch that does not exist, which is what a checked-out branch looks like after
    // it has been deleted.
    git(old, {"symbolic-ref", "HEAD", "refs/heads/vanished"});
    auto plain = repository(w.h.home, "code/plain");
    installDocker(w.h, {composeLine("c1", shop + "/db"), composeLine("c2", "/srv/other")});

    // Pid 601 is a child of 600 running in a subfolder, so both count under shop: 300 + 100 = 400
    // MiB. Their ports 3001, 3000 and 3000 collapse to 3000 and 3001.
    w.process(600, 1, "server", shop, 300 * MiB, {3001, 3000});
    w.process(601, 600, "worker", shop + "/lib", 100 * MiB, {3000});
    w.process(602, 1, "watcher", docs, 200 * MiB);
    w.process(603, 1, "rails", old, 150 * MiB);
    w.process(604, 1, "vite", plain, 50 * MiB);
    // Run by the user's service manager: only counted.
    w.process(605, 1, "helper", plain, 500 * MiB, {4000});
    // Pid 605 is marked as run by the service manager, so plain's row shows only 50 MiB and no
    // port 4000. The footer reports one process left out.
    w.h.launchd = {605};
    ASSERT_TRUE(w.start());
    w.open();
    ASSERT_TRUE(w.refreshed(1));

    struct Case {
        std::string root;
        const char* folder;
        std::optional<QString> branch;
        std::string details;
        std::optional<QString> badge;
        std::uint64_t memory;
    };
    // The cases are listed in the expected top-to-bottom order, largest memory first: 400, 200,
    // 150, then 50 MiB.
    const Case cases[] = {
        {shop, "shop", "topic", ProjectRows::details(2, {3000, 3001}, 1),
         "Remote branch gone, probably merged", 400 * MiB},
        {docs, "docs", std::nullopt, "1 process", std::nullopt, 200 * MiB},
        {old, "old", "vanished", "1 process", "Branch deleted, safe to stop", 150 * MiB},
        {plain, "plain", "main", "1 process", std::nullopt, 50 * MiB},
    };
    // Starting below zero lets the first row sit at y 0 and still pass the strictly-greater check.
    int above = -1;
    for (const auto& c : cases) {
        ProjectRow* row = w.running(c.root);
        ASSERT_NE(row, nullptr) << c.folder;
        EXPECT_EQ(textOf(row, "folder"), QString::fromLatin1(c.folder));
        EXPECT_EQ(shownIn(row, "branch"), c.branch.has_value()) << c.folder;
        if (c.branch) {
            EXPECT_EQ(textOf(row, "branch"), *c.branch);
        }
        EXPECT_EQ(textOf(row, "details"), qt(c.details)) << c.folder;
        EXPECT_EQ(shownIn(row, "badge"), c.badge.has_value()) << c.folder;
        if (c.badge) {
            bool found = false;
            // The badge is a container widget, so its text is searched for among its child labels.
            for (auto* label : row->findChild<QWidget*>(QStringLiteral("badge"))->findChildren<QLabel*>())
                found = found || label->text() == *c.badge;
            EXPECT_TRUE(found) << c.folder;
        }
        EXPECT_EQ(textOf(row, "memory"), qt(Format::bytes(c.memory)));
        EXPECT_EQ(textOf(row, "cpu"), QStringLiteral("Idle"));
        // Largest first.
        EXPECT_GT(row->y(), above) << c.folder;
        above = row->y();
    }
    EXPECT_EQ(w.view->subtitle(), QStringLiteral("4 projects running"));
    EXPECT_TRUE(onList(*w.view));
    EXPECT_TRUE(shownIn(w.view.get(), "runningFooter"));
    EXPECT_EQ(textOf(w.view.get(), "runningFooter"), qt(ProjectRows::leftOut(1)));
    // With nothing parked, the parked header stays hidden.
    EXPECT_FALSE(shownIn(w.view.get(), "parkedHeader"));

    // The park button's menu and the row's own context menu.
    ProjectRow* row = w.running(plain);
    EXPECT_EQ(row->parkButton()->text(), QStringLiteral("Park…"));
    EXPECT_EQ(row->parkButton()->toolTip(),
              QStringLiteral("Stop everything in this project and remember how to start it again"));
    QStringList menu, context;
    for (auto* each : row->parkMenu()->actions())
        menu << (each->isSeparator() ? QStringLiteral("-") : each->text());
    for (auto* each : row->actions())
        context << (each->isSeparator() ? QStringLiteral("-") : each->text());
    // The context menu is the park button's menu with Park… added at its head.
    EXPECT_EQ(menu, (QStringList{"Stop All…", "-", "Show in File Manager"}));
    EXPECT_EQ(context, (QStringList{"Park…", "Stop All…", "-", "Show in File Manager"}));
    action(row->parkMenu(), QStringLiteral("Show in File Manager"))->trigger();
    // The fake file manager records the folder it was asked to show.
    EXPECT_EQ(w.h.fileManager->shown, std::vector<fs::path>{plain});
}

// A badge makes the row taller; each figure and its caption are still drawn where they are in a row
// without one: the value at the top, the caption right under it.
TEST(ProjectRow, EachCaptionStandsRightUnderItsValueWhateverTheBadge) {
    using ProjectRows::Badge;
    // For each caption, the top of its value's text and how far below that text its own begins.
    auto drawn = [](Badge badge) {
        ProjectRow row;
        row.setProject(
            {}, ProjectRows::Running{"shop", "topic", "2 processes", badge, "400 MB", "Idle", "5 min"});
        // The row takes its own size hint as its height, so any extra height a badge adds would
        // move the labels measured below.
        row.resize(700, row.sizeHint().height());
        row.show();
        drainEvents();
        QImage picture = pictureOf(row);
        std::map<std::string, std::pair<int, int>> places;
        // Values are found by object name and captions by their text. If either is missing, the
        // lambda returns an empty map, which fails the size check below instead of touching a null
        // label.
        for (auto [value, caption] : {std::pair{"memory", "Memory"}, {"cpu", "CPU"}, {"unused", "Unused"}}) {
            auto* shown = row.findChild<QLabel*>(QLatin1String(value));
            QLabel* below = nullptr;
            for (auto* label : row.findChildren<QLabel*>())
                if (label->text() == QLatin1String(caption))
                    below = label;
            if (!shown || !below)
                return std::map<std::string, std::pair<int, int>>{};
            QRect valueInk = inkIn(picture, shown->geometry());
            QRect captionInk = inkIn(picture, below->geometry());
            // Each place pairs the top of the value's drawn text with the gap from that text's
            // bottom to the caption's top, both measured in the rendered picture.
            places[caption] = {valueInk.top(), captionInk.top() - valueInk.bottom()};
        }
        return places;
    };
    auto plain = drawn(Badge::none);
    ASSERT_EQ(plain.size(), 3u);
    // A gap of at most 12 pixels keeps each caption right under its value.
    for (const auto& [caption, place] : plain)
        EXPECT_LE(place.second, 12) << caption;
    // A badge may make the row taller, but every value's top and every gap must match the
    // badgeless row exactly.
    for (Badge badge : {Badge::branchDeleted, Badge::remoteGone})
        EXPECT_EQ(drawn(badge), plain) << badgeText(badge);
}

TEST(ProjectsView, EmptyStateParkedProjectsShowLogAndForget) {
    ProjectsWorld w;
    ASSERT_TRUE(w.start());
    w.open();
    // With nothing running or parked, the view shows its empty state instead of the list.
    EXPECT_FALSE(onList(*w.view));
    auto* empty = w.view->findChild<EmptyState*>(QStringLiteral("empty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->title(), QStringLiteral("No Projects Running"));
    EXPECT_EQ(
        empty->description(),
        QStringLiteral("A project shows up here when a process runs in a folder inside a git repository."));
    EXPECT_EQ(w.view->subtitle(), QString());

    ParkedProject shop;
    shop.root = w.h.home.str() + "/code/shop";
    shop.date = w.model().processLines().now() - 300;
    ParkedCommand vite;
    vite.args = {"/usr/bin/node", "node_modules/.bin/vite", "--port", "5173", "--host"};
    ParkedCommand worker;
    worker.args = {"node", "worker.js"};
    shop.commands = {vite, worker};
    shop.containers = {"c1", "c2"};
    // again shares shop's root, is dated 60 seconds earlier and holds only the worker, so that
    // folder has two parked entries. docs has shop's date but no commands or containers.
    ParkedProject again = shop;
    again.date = shop.date - 60;
    again.commands = {worker};
    again.containers = {};
    ParkedProject docs;
    docs.root = w.h.home.str() + "/code/docs";
    docs.date = shop.date;
    w.model().projects().setParked({shop, docs, again});
    drainEvents();

    // Parked projects but none running: only the parked section, and no subtitle.
    EXPECT_TRUE(onList(*w.view));
    EXPECT_FALSE(shownIn(w.view.get(), "runningHeader"));
    EXPECT_TRUE(shownIn(w.view.get(), "parkedHeader"));
    EXPECT_EQ(
        textOf(w.view.get(), "parkedFooter"),
        QStringLiteral("Start Again runs each command with the folder and environment it had, and writes "
                       "its output to ~/.local/state/Pelmora/logs."));
    EXPECT_EQ(w.view->subtitle(), QString());
    ParkedRow* row = w.parked(shop.root);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(textOf(row, "folder"), QStringLiteral("shop"));
    EXPECT_EQ(row->commands(),
              (QStringList{"/usr/bin/node node_modules/.bin/vite --port 5173 --host", "node worker.js"}));
    EXPECT_EQ(textOf(row, "containers"), QStringLiteral("2 containers"));
    EXPECT_TRUE(shownIn(row, "containers"));
    // docs has no containers, so its containers label is hidden.
    EXPECT_FALSE(shownIn(w.parked(docs.root), "containers"));
    EXPECT_EQ(textOf(row, "parked"),
              qt("Parked " + Format::relative(shop.date, w.model().processLines().now())));

    // No log yet: Show Log is offered once the file exists, from the next redraw on.
    QStringList menu;
    for (auto* each : row->startMenu()->actions())
        menu << (each->isSeparator() ? QStringLiteral("-") : each->text());
    EXPECT_EQ(menu, (QStringList{"Show Log", "-", "Forget"}));
    EXPECT_FALSE(row->showLogAction()->isEnabled());
    const fs::path log = w.model().projects().projectLog(shop.root);
    // The log path comes from the model and is written relative to the test home, which is where
    // the fixture's write helper creates files.
    w.h.home.write(fs::relative(log, w.h.home.path()).string(), "port 5173\n");
    // Show Log's enabled state only changes after this tick redraws the rows.
    ASSERT_TRUE(w.tick());
    drainEvents();
    ASSERT_TRUE(row->showLogAction()->isEnabled());
    {
        // Qt's own opener would hand the viewer Pelmora's raised limits.
        OpenedFiles opened;
        row->showLogAction()->trigger();
        // The log reaches the fake file manager, and the URL handler receives nothing.
        EXPECT_EQ(w.h.fileManager->opened, std::vector<fs::path>{log});
        EXPECT_TRUE(opened.urls.empty());
    }

    // Forget drops both entries of that folder at once, saves the list and leaves the log alone.
    action(row->startMenu(), QStringLiteral("Forget"))->trigger();
    // Forget on shop removes both shop entries at once, and the store on disk holds the same list
    // as the model.
    EXPECT_EQ(w.model().projects().parked(), std::vector<ParkedProject>{docs});
    EXPECT_EQ(w.h.store().loadParked(), std::vector<ParkedProject>{docs});
    EXPECT_TRUE(fs::exists(log));
    drainEvents();
    EXPECT_EQ(w.parked(shop.root), nullptr);
    ASSERT_NE(w.parked(docs.root), nullptr);

    action(w.parked(docs.root)->startMenu(), QStringLiteral("Forget"))->trigger();
    drainEvents();
    // With the last parked entry forgotten and nothing running, the view goes back to the empty
    // state.
    EXPECT_FALSE(onList(*w.view));
}

// A long command gives up its middle: both the program and its last arguments stay readable, and the
// whole command is the tooltip, as it is.
TEST(ProjectsView, ALongCommandKeepsBothEnds) {
    ParkedRow row;
    ProjectRows::Parked figures;
    figures.folder = "shop";
    // The tag checks that the text is kept literally. The 200 x's make the command far wider than
    // the 300-pixel row, so it must be elided.
    const std::string command = "/usr/bin/node <b>" + std::string(200, 'x') + " --port 5173 --host";
    figures.commands = {command, "node worker.js"};
    row.setProject({}, figures, {});
    row.resize(300, 100);
    row.show();
    QApplication::processEvents();
    auto lines = row.findChildren<ElidedLabel*>();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(row.commands(), (QStringList{qt(command), "node worker.js"}));
    // The two ElidedLabels may come in either order, so the long one is picked by its full text.
    ElidedLabel* line = lines[0]->fullText() == qt(command) ? lines[0] : lines[1];
    ASSERT_LE(line->width(), 300);
    // The shown text keeps the program's start and the last argument, and the ellipsis character
    // marks what was dropped.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("/usr/bin/")));
    EXPECT_TRUE(line->text().endsWith(QStringLiteral("--host")));
    EXPECT_TRUE(line->text().contains(QChar(0x2026)));
    EXPECT_EQ(testing::shownToolTip(*line), qt(command));
}

// A process's name and command reach the Park question and a branch its tooltip as they are, never as
// markup nor as escaped text.
TEST(ProjectsView, ProcessTextIsNeverMarkup) {
    // The name mixes tags, a link, quotes, && and a newline, so any reading as markup, or any
    // escaping, would change the shown text.
    const std::string odd = "<b>srv</b> && \"q\" <a href='https://example.com'>x</a>\nnext";
    ProjectsWorld w;
    auto shop = w.folder("code/shop");
    w.process(600, 1, odd, shop, 100 * MiB);
    ASSERT_TRUE(w.start());
    w.open();
    ASSERT_TRUE(w.refreshed(1));
    ProjectRow* row = w.running(shop);
    ASSERT_NE(row, nullptr);
    row->parkButton()->click();
    QMessageBox* box = w.view->parkConfirmation();
    ASSERT_NE(box, nullptr);
    auto shown = shownMessage(*box);
    // The expected command is the home's bin folder followed by the process name unchanged.
    EXPECT_EQ(shown.informative, qt("Stops 1 process. Start Again runs " + w.h.home.str() + "/bin/" + odd +
                                    " in the same folder with the same environment."));
    EXPECT_FALSE(shown.anyMarkup);
    // Rejecting the box leaves the project running for the branch check below.
    box->reject();

    ProjectRows::Running figures;
    figures.folder = "shop";
    figures.branch = odd;
    ProjectRow branchRow;
    branchRow.setProject({}, figures);
    branchRow.show();
    auto labels = branchRow.findChildren<ElidedLabel*>();
    auto branch = std::find_if(labels.begin(), labels.end(),
                               [&](ElidedLabel* label) { return label->fullText() == qt(odd); });
    ASSERT_NE(branch, labels.end());
    // The branch label's tooltip carries the same text unchanged.
    EXPECT_EQ(shownToolTip(**branch), qt(odd));
}

// Between the question and the answer a new server took over a pid and a container started: the answer
// acts on what the question named.
TEST(ProjectsView, ConfirmationsActOnWhatTheyNamed) {
    struct Case {
        const char* name;
        bool park;
        QString title;
        QString message;
        QString button;
    };
    // The stop message is fixed. The park message is built from the project, so it is checked
    // inside the loop instead.
    const Case cases[] = {
        {"stop", false, "Stop everything in shop?",
         "Unsaved work in these processes will be lost. Park instead remembers how to start them again.",
         "Stop All"},
        {"park", true, "Park shop?", "", "Park"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectsWorld w;
        auto shop = w.folder("code/shop");
        installDocker(w.h, {composeLine("c1", shop + "/db")});
        w.process(600, 1, "server", shop, 100 * MiB, {3000});
        w.process(601, 600, "worker", shop, 80 * MiB);
        ASSERT_TRUE(w.start());
        w.open();
        ASSERT_TRUE(w.refreshed(1));
        ProjectRow* row = w.running(shop);
        ASSERT_NE(row, nullptr);
        // The signalled target below must carry this start time, 600 seconds before the world's
        // now.
        const Date started = w.h.clock->now() - 600;

        // Asked once and cancelled: nothing happens.
        for (int round = 0; round < 2; ++round) {
            if (c.park)
                row->parkButton()->click();
            else
                action(row->parkMenu(), QStringLiteral("Stop All…"))->trigger();
            QMessageBox* box = c.park ? w.view->parkConfirmation() : w.view->stopConfirmation();
            ASSERT_NE(box, nullptr);
            EXPECT_TRUE(testing::standsOver(box, w.view.get()));
            EXPECT_EQ(box->windowModality(), Qt::WindowModal);
            EXPECT_EQ(box->text(), c.title);
            EXPECT_EQ(box->informativeText(),
                      c.park ? qt("Stops 2 processes and 1 container. Start Again runs " + w.h.home.str() +
                                  "/bin/server in the same folder with the same environment.")
                             : c.message);
            ASSERT_NE(button(box, c.button), nullptr);
            // Round 0 cancels and checks that the box is gone. Round 1 leaves the box open while
            // the world changes.
            if (round == 0) {
                button(box, QStringLiteral("Cancel"))->click();
                drainEvents();
                EXPECT_EQ(c.park ? w.view->parkConfirmation() : w.view->stopConfirmation(), nullptr);
            }
        }
        // After the cancel, no signal was asked for and nothing was parked.
        EXPECT_TRUE(w.h.fakeSignals->asked.empty());
        EXPECT_TRUE(w.model().projects().parked().empty());

        // The world moves on while the question is open.
        fake::FakeProcess newcomer = (*w.processes)[600];
        newcomer.status.startTime = w.h.clock->now();
        w.processes->add(600, newcomer);
        installDocker(w.h, {composeLine("c1", shop + "/db"), composeLine("c3", shop)});
        w.h.clock->advance(15);
        ASSERT_TRUE(w.refreshed(2));
        ASSERT_TRUE(w.tick());
        drainEvents();
        // Two containers show that the model saw c3 before the answer is given.
        ASSERT_EQ(w.model().projects().containers().size(), 2u);

        QMessageBox* box = c.park ? w.view->parkConfirmation() : w.view->stopConfirmation();
        ASSERT_NE(box, nullptr);
        // Refreshes go on while the stop runs, so the stop need not be docker's last call.
        std::size_t before = dockerCalls(w.h).size();
        // Only docker calls made after the count taken above are searched for the stop.
        auto stopCall = [&]() -> std::optional<std::string> {
            auto calls = dockerCalls(w.h);
            for (std::size_t i = before; i < calls.size(); ++i)
                if (calls[i].starts_with("stop"))
                    return calls[i];
            return std::nullopt;
        };
        button(box, c.button)->click();
        ASSERT_TRUE(spinUntil([&] {
            // The clock moves a tenth of a second each round so that the stop's waits can elapse.
            w.h.clock->advance(0.1);
            return stopCall().has_value();
        }));
        EXPECT_EQ(stopCall(), "stop -- c1");
        std::vector<ProcessTarget> signalled;
        for (const auto& asked : w.h.fakeSignals->asked)
            if (asked.delivered)
                signalled.push_back(asked.target);
        // Only 601 with its original start time is signalled, so the new process on pid 600 does
        // not match what the question named. Likewise c3 is not stopped.
        EXPECT_EQ(signalled, (std::vector<ProcessTarget>{{601, started}}));
        EXPECT_TRUE(w.processes->status(600)) << "the newcomer runs on";
        if (c.park) {
            ASSERT_EQ(w.model().projects().parked().size(), 1u);
            EXPECT_EQ(w.model().projects().parked()[0].root, shop);
            EXPECT_EQ(w.model().projects().parked()[0].containers, std::vector<std::string>{"c1"});
            // The stored park list equals the model's.
            EXPECT_EQ(w.h.store().loadParked(), w.model().projects().parked());
        } else {
            EXPECT_TRUE(w.model().projects().parked().empty());
        }
    }
}

TEST(ProjectsView, RefreshesWhenShownThenFifteenSecondsAfterEachRefreshOnlyWhileShown) {
    ProjectsWorld w;
    auto shop = w.folder("code/shop");
    w.process(600, 1, "server", shop);
    ASSERT_TRUE(w.start());
    w.view =
        std::make_unique<ProjectsView>(w.model().projects(), w.model().processLines(), w.model().desktop());
    ASSERT_TRUE(w.tick());
    drainEvents();
    // A view that was created but never shown brings no refresh on a tick.
    EXPECT_EQ(w.refreshes(), 0) << "never shown";

    w.show();
    ASSERT_TRUE(w.refreshed(1));
    // 14.9 seconds after the first refresh, the next one is not yet due. The following tenth of a
    // second brings it.
    w.h.clock->advance(14.9);
    drainEvents();
    EXPECT_EQ(w.refreshes(), 1);
    w.h.clock->advance(0.1);
    ASSERT_TRUE(w.refreshed(2));
    // Measured from the end of the refresh, not its start.
    w.h.clock->advance(15);
    ASSERT_TRUE(w.refreshed(3));

    // Hidden: no refresh, and the page follows no tick.
    w.view->hide();
    EXPECT_FALSE(w.viewAsleep());
    auto docs = w.folder("code/docs");
    w.process(700, 1, "watcher", docs);
    // Three refresh periods, a sample at a time: time moved past a sample's deadline would race it.
    for (double passed = 0; passed < 45;) {
        // Each round advances by the model loop's own next deadline and then ticks, so time never
        // jumps past a sample. The loop ends once the summed deadlines reach 45 seconds.
        auto sleep = w.h.loopSleep();
        ASSERT_TRUE(sleep);
        ASSERT_TRUE(w.h.tickAfter(sleep->deadline));
        passed += sleep->deadline;
        drainEvents();
    }
    // The refresh count stays at 3 through the hidden time, and the new docs project is not drawn.
    EXPECT_EQ(w.refreshes(), 3);
    EXPECT_EQ(w.running(docs), nullptr);

    // Shown again: drawn at once, refreshed at once.
    w.show();
    // The docs row is there before refresh 4 is awaited, so showing the view draws at once from
    // what the model already sampled.
    EXPECT_NE(w.running(docs), nullptr);
    ASSERT_TRUE(w.refreshed(4));

    // Hidden while a refresh is under way: it finishes, and no sleep follows it.
    w.view->hide();
    w.show();
    w.view->hide();
    // Hide, show, hide: the show starts refresh 5, which still completes after the second hide.
    ASSERT_TRUE(spinUntil([&] { return w.refreshes() == 5; }));
    drainEvents();
    EXPECT_FALSE(w.viewAsleep());
    w.h.clock->advance(60);
    drainEvents();
    // With no sleep armed after refresh 5, sixty more seconds bring no sixth refresh.
    EXPECT_EQ(w.refreshes(), 5);
}

// A tick that reorders the projects moves rows, never replaces them, and leaves the scroll position.
TEST(ProjectsView, ATickUpdatesRowsInPlace) {
    ProjectsWorld w;
    std::vector<std::string> roots;
    // Memory of 10 + i MiB makes p7 the largest, so it is drawn first, as the assertion below
    // checks.
    for (int i = 0; i < 8; ++i) {
        roots.push_back(w.folder("code/p" + std::to_string(i)));
        w.process(600 + i, 1, "server", roots.back(), static_cast<std::uint64_t>(10 + i) * MiB);
    }
    ASSERT_TRUE(w.start());
    w.open();
    w.view->resize(500, 260);
    ASSERT_TRUE(w.refreshed(1));
    std::vector<ProjectRow*> rows;
    for (const auto& root : roots)
        rows.push_back(w.running(root));
    ASSERT_LT(rows[7]->y(), rows[0]->y());
    QScrollBar* scroll = w.view->findChild<QScrollArea*>(QStringLiteral("list"))->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    // Scrolling to the middle gives a position that rebuilt rows would lose.
    scroll->setValue(scroll->maximum() / 2);
    int position = scroll->value();

    // Reversed footprints of 100 - i MiB make p0 the largest after the tick.
    for (int i = 0; i < 8; ++i)
        (*w.processes)[600 + i].status.footprint = static_cast<std::uint64_t>(100 - i) * MiB;
    ASSERT_TRUE(w.tick());
    drainEvents();
    // Each root must keep the very same ProjectRow object after the reorder.
    for (std::size_t i = 0; i < roots.size(); ++i)
        EXPECT_EQ(w.running(roots[i]), rows[i]) << roots[i];
    EXPECT_LT(rows[0]->y(), rows[7]->y());
    EXPECT_EQ(textOf(rows[0], "memory"), qt(Format::bytes(100 * MiB)));
    EXPECT_EQ(scroll->value(), position);
}

// The demo world's projects; a refresh there changes nothing and runs no tool.
TEST(ProjectsView, TheDemoWorld) {
    ProjectsWorld w;
    // Passing true starts the demo world.
    ASSERT_TRUE(w.start(true));
    w.open();
    drainEvents();
    const std::string developer = w.h.home.str() + "/Developer/";
    ProjectRow* atlas = w.running(developer + "atlas-web");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(textOf(atlas, "branch"), QStringLiteral("feature/checkout"));
    EXPECT_FALSE(shownIn(atlas, "badge"));
    ProjectRow* billing = w.running(developer + "billing-api");
    ASSERT_NE(billing, nullptr);
    EXPECT_TRUE(textOf(billing, "details").contains(QStringLiteral("1 container")));
    ParkedRow* parked =
        w.model().projects().parked().empty() ? nullptr : w.parked(w.model().projects().parked()[0].root);
    ASSERT_NE(parked, nullptr);
    EXPECT_EQ(parked->commands(), QStringList{"npm run dev"});
    EXPECT_EQ(textOf(parked, "parked"), qt("Parked " + Format::relative(w.model().projects().parked()[0].date,
                                                                        w.model().processLines().now())));

    auto branches = w.model().projects().branches();
    // Two 15-second periods pass, each of which would bring a refresh outside the demo world.
    w.h.clock->advance(15);
    w.h.clock->advance(15);
    drainEvents();
    EXPECT_EQ(w.model().projects().branches(), branches);
    EXPECT_EQ(w.refreshes(), 0);
    // No refresh ran and the service manager was never read, and the branches stayed as they were.
    EXPECT_EQ(w.h.launchdReads, 0);
}

} // namespace
} // namespace pelmora

#include "ProjectsViewTest.moc"
