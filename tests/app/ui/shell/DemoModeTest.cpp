#include "app/desktop/LinuxServices.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/panel/TrayIcon.h"
#include "app/ui/shell/Application.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SettingsWindow.h"
#include "app/ui/shell/ShellTesting.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>

#include <sys/stat.h>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// Every entry below a folder with what would show a write: its kind, mode and modification time, and
// a hash of a file's bytes or a link's target.
std::map<std::string, std::string> homeTree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0)
            continue;
        std::ostringstream entry;
        entry << std::oct << status.st_mode << std::dec << " " << status.st_mtim.tv_sec << "."
              << status.st_mtim.tv_nsec;
        if (S_ISREG(status.st_mode))
            entry << " "
                  << QCryptographicHash::hash(QByteArray::fromStdString(readFile(path)),
                                              QCryptographicHash::Sha256)
                         .toHex()
                         .toStdString();
        else if (S_ISLNK(status.st_mode))
            entry << " -> " << fs::read_symlink(path).string();
        out[fs::relative(path, root).string()] = entry.str();
    }
    return out;
}

std::string treeChanges(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::ostringstream out;
    for (const auto& [path, entry] : before) {
        auto now = after.find(path);
        if (now == after.end())
            out << "\n  removed " << path;
        else if (now->second != entry)
            out << "\n  changed " << path;
    }
    for (const auto& [path, entry] : after)
        if (!before.contains(path))
            out << "\n  added " << path;
    return out.str();
}

// Takes the addresses the desktop is asked to open instead of the user's programs.
class DemoOpenedUrls : public QObject {
    Q_OBJECT

public:
    DemoOpenedUrls() {
        for (const auto& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~DemoOpenedUrls() override {
        for (const auto& scheme : schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }

public slots:
    void open(const QUrl&) {}

private:
    const QStringList schemes{QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https")};
};

// A user who reaches for everything: every button, check box, choice, field, list row, context menu
// and menu item of a window, and yes to every question. File dialogs are cancelled: a file the user
// names is theirs to write.
class EverythingPresser {
public:
    void pressAll(QWidget* root, const QWidget* skip = nullptr) {
        std::vector<QPointer<QWidget>> widgets;
        for (QWidget* widget : root->findChildren<QWidget*>())
            if (!skip || (widget != skip && !skip->isAncestorOf(widget)))
                widgets.emplace_back(widget);
        for (const auto& widget : widgets) {
            if (!reachable(widget))
                continue;
            press(widget);
            if (reachable(widget) && widget->contextMenuPolicy() == Qt::CustomContextMenu)
                eachMenuItem(widget,
                             [&] { emit widget->customContextMenuRequested(widget->rect().center()); });
        }
        std::vector<QPointer<QAction>> actions;
        for (QAction* action : root->findChildren<QAction*>())
            actions.emplace_back(action);
        for (QAction* action : root->actions())
            if (action->parent() != root)
                actions.emplace_back(action);
        for (const auto& action : actions)
            if (action && action->isEnabled() && !action->menu()) {
                action->trigger();
                answer();
            }
    }

    // Answers what the last press brought up, until nothing more comes.
    void answer() {
        for (int round = 0; round < 8; ++round) {
            drainEvents();
            bool answered = false;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (!window->isVisible())
                    continue;
                if (auto* box = qobject_cast<QMessageBox*>(window)) {
                    QAbstractButton* yes = nullptr;
                    for (QAbstractButton* button : box->buttons())
                        if (!yes && box->buttonRole(button) != QMessageBox::RejectRole)
                            yes = button;
                    yes ? yes->click() : box->reject();
                    answered = true;
                } else if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
                    dialog->reject();
                    answered = true;
                } else if (auto* menu = qobject_cast<QMenu*>(window)) {
                    menu->close();
                    answered = true;
                }
            }
            if (!answered)
                return;
        }
    }

private:
    static bool reachable(const QWidget* widget) {
        return widget && widget->isVisible() && widget->isEnabled();
    }

    void press(QWidget* widget) {
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // A button with a menu would open it and wait; its items are chosen one by one instead.
            QMenu* menu = nullptr;
            if (auto* tool = qobject_cast<QToolButton*>(button))
                menu = tool->menu();
            if (auto* push = qobject_cast<QPushButton*>(button))
                menu = push->menu();
            if (menu) {
                QPointer<QMenu> guarded(menu);
                eachMenuItem(
                    nullptr,
                    [guarded] {
                        if (guarded)
                            emit guarded->aboutToShow();
                    },
                    guarded);
                return;
            }
            button->click();
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            for (int i = 0; combo && i < combo->count(); ++i) {
                combo->setCurrentIndex(i);
                emit combo->activated(i);
                answer();
            }
            return;
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QPointer<QAbstractItemView> guarded(view);
            for (int row = 0; guarded && guarded->model() && row < std::min(guarded->model()->rowCount(), 4);
                 ++row) {
                auto index = guarded->model()->index(row, 0);
                guarded->setCurrentIndex(index);
                guarded->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect |
                                                             QItemSelectionModel::Rows);
                answer();
                if (guarded && guarded->contextMenuPolicy() == Qt::CustomContextMenu)
                    eachMenuItem(guarded, [&] {
                        emit guarded->customContextMenuRequested(guarded->visualRect(index).center());
                    });
                if (guarded)
                    emit guarded->activated(index);
                answer();
            }
            if (guarded && guarded->selectionMode() == QAbstractItemView::ExtendedSelection) {
                guarded->selectAll();
                answer();
            }
            return;
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            if (field->isReadOnly())
                return;
            field->setText(field->text() + QStringLiteral(" demo"));
            emit field->editingFinished();
            emit field->returnPressed();
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            spin->stepUp();
        } else {
            return;
        }
        answer();
    }

    // Brings the menu up once per item and chooses that item, as a user would.
    void eachMenuItem(QWidget* owner, const std::function<void()>& show, QPointer<QMenu> given = {}) {
        for (int item = 0;; ++item) {
            if (owner && !reachable(owner))
                return;
            show();
            drainEvents();
            QMenu* menu = given ? given.data() : qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            auto actions = menu->actions();
            if (item >= actions.size()) {
                menu->close();
                return;
            }
            QPointer<QAction> action = actions[item];
            menu->close();
            if (action && action->isEnabled() && !action->isSeparator() && !action->menu())
                action->trigger();
            answer();
        }
    }
};

// Demo mode as the program assembles it on this machine, in a home of the test's: every setting
// toggled, every button, menu item and row the windows and the panel offer pressed, every question
// answered yes, and the home is the same to the byte. The log, the clock and the notifications are
// the test's, so that no line reaches the machine's log.
TEST(DemoMode, PressingEverythingWritesNothing) {
    ModelHarness h;
    // A home where each kind of write would show: settings, a rules backup, an autostart folder.
    h.home.write(".config/Pelmora/defaults.json", R"({"openInterval": 10, "demo": true})");
    h.home.write("Nextcloud/Pelmora/Rules.pelmorarules", RuleFile::encode({commandRule("backed-up")}));
    h.home.mkdir(".config/autostart");
    h.home.mkdir(".local/share");
    auto before = homeTree(h.home.path());

    DemoOpenedUrls urls;
    {
        AppModelServices machine = linuxServices(h.paths, std::make_shared<Defaults>(h.paths.defaultsFile()));
        machine.log = h.log;
        machine.clock = h.clock;
        machine.notifications = h.notifications;
        Application::Options options;
        options.demo = true;
        options.trayAvailable = true;
        // The Quit items end nothing here.
        options.quit = [] {};
        Application app(Demo::services(std::move(machine)), options);
        app.start({});
        app.showMainWindow();
        drainEvents();

        EverythingPresser user;
        QPointer<MainWindow> window = app.mainWindow();
        ASSERT_TRUE(window);
        for (AppSection section : allAppSections) {
            app.showMainWindow();
            window = app.mainWindow();
            app.model().navigation().setSection(section);
            drainEvents();
            if (window && window->page())
                user.pressAll(window->page());
        }
        app.showMainWindow();
        window = app.mainWindow();
        user.pressAll(window->menuBar());

        // Twice: each switch goes back to where it was.
        for (int round = 0; round < 2; ++round) {
            app.showSettings();
            drainEvents();
            ASSERT_TRUE(app.settingsWindow());
            user.pressAll(app.settingsWindow());
        }

        app.model().settings().setShowInMenuBar(true);
        ASSERT_TRUE(app.trayIcon());
        app.trayIcon()->togglePanel();
        drainEvents();
        if (app.trayIcon() && app.trayIcon()->panel())
            user.pressAll(app.trayIcon()->panel());
        if (app.trayIcon())
            user.pressAll(app.trayIcon()->menu());

        // Whatever the presses opened: sheets, editors, details.
        std::vector<QPointer<QWidget>> others;
        for (QWidget* other : QApplication::topLevelWidgets())
            if (other->isVisible() && other != window && other != app.settingsWindow())
                others.emplace_back(other);
        for (const auto& other : others)
            if (other && other->isVisible())
                user.pressAll(other);

        for (std::string_view refused :
             {"Demo mode refused to open Pelmora at login", "Demo mode refused to terminate process"}) {
            bool logged = std::ranges::any_of(
                h.log->lines, [&](const std::string& line) { return line.starts_with(refused); });
            EXPECT_TRUE(logged) << refused << ": the press did not reach it";
        }
    }
    drainEvents();
    EXPECT_EQ(treeChanges(before, homeTree(h.home.path())), "");
}

} // namespace
} // namespace pelmora

#include "DemoModeTest.moc"
