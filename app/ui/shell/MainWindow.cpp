#include "app/ui/shell/MainWindow.h"

#include "app/model/AppModel.h"
#include "app/model/jobs/Outcome.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/rules/RulesView.h"
#include "app/ui/shell/FileChooser.h"
#include "app/ui/shell/RulesFiles.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/Sidebar.h"

#include <QAction>
#include <QFile>
#include <QFutureWatcher>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace pelmora {

namespace {

constexpr int leastHeight = 480;
// Room for every column of the process table beside the inspector.
constexpr QSize defaultSize(1280, 760);
constexpr QSize frameAllowance(48, 64);
constexpr int sidebarIdeal = 180;
constexpr int sidebarMaximum = 240;

// A message that only informs blocks nothing: a compositor may show it on another workspace than its
// window, which must not wait unseen for an answer. It stays the window's, above it.
void showInforming(QMessageBox& box) {
    box.setWindowModality(Qt::NonModal);
    box.setAttribute(Qt::WA_DeleteOnClose);
    box.show();
}

} // namespace

MainWindow::MainWindow(AppModel& model, FileChooser* chooser, QWidget* parent)
    : QMainWindow(parent), m_model(model), m_ruleBook(model.ruleBook()),
      m_chooser(chooser ? chooser : new DesktopFileChooser(QDBusConnection::sessionBus(), {})) {
    setWindowTitle(QStringLiteral("Pelmora"));
    m_chooser->setParent(this);
    connect(m_chooser, &FileChooser::answered, this, &MainWindow::chosen);
    connect(m_chooser, &FileChooser::failed, this, [this](const QString& reason) {
        chosen({});
        warn(QStringLiteral("Could not open the file dialog: %1").arg(reason));
    });

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setChildrenCollapsible(false);
    m_splitter = splitter;
    m_sidebar = new Sidebar(m_model.navigation(), m_model.suggestions(), m_model.ruleBook(),
                            m_model.processLines(), splitter);
    // The smallest window fits a small screen in a large font: the process table scrolls sideways and the
    // other sections' content down, and the rule list still stands beside the editor.
    m_pageLeast = std::max(ProcessesView::leastWidth(*this), RulesView::leastWidth(*this));
    useSidebarWidth(false);
    auto* detail = new QWidget(splitter);
    m_detail = new QVBoxLayout(detail);
    m_detail->setContentsMargins(0, 0, 0, 0);
    splitter->addWidget(m_sidebar);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({sidebarIdeal, defaultSize.width() - sidebarIdeal});
    // At its smallest, as a tile half a screen wide, the sidebar shows only its icons.
    splitter->setMinimumSize(m_sidebar->leastWidth(true) + splitter->handleWidth() + m_pageLeast,
                             leastHeight);
    setCentralWidget(splitter);
    buildMenus();
    // The search is reached from anywhere in the window, also from the sidebar, whose type-ahead would
    // otherwise take the letters and switch sections, and from the other sections.
    auto* find = new QAction(QStringLiteral("Find"), this);
    find->setShortcut(QKeySequence::Find);
    connect(find, &QAction::triggered, this, [this] {
        m_model.navigation().setSection(AppSection::processes);
        if (auto* processes = qobject_cast<ProcessesView*>(m_page))
            processes->find();
    });
    addAction(find);
    // A larger font than the usual asks for more room before the inspector folds away.
    QSize wanted(std::max(defaultSize.width(),
                          sidebarIdeal + splitter->handleWidth() + ProcessesView::leastWidth(*this, true)),
                 defaultSize.height() + menuBar()->sizeHint().height());
    // Within the screen with room for the window's frame; never below the minimum either, which
    // resize() keeps.
    if (QScreen* shown = screen())
        wanted = wanted.boundedTo(shown->availableGeometry().size() - frameAllowance);
    resize(wanted);

    showSection();
    connect(&m_model.navigation(), &Navigation::sectionChanged, this, &MainWindow::showSection);
    connect(&m_ruleBook, &RuleBook::importingChanged, this, &MainWindow::syncImporter);
    connect(&m_ruleBook, &RuleBook::exportingChanged, this, &MainWindow::syncExporter);
    connect(&m_ruleBook, &RuleBook::importMessageChanged, this, &MainWindow::syncAlert);
    connect(&m_ruleBook, &RuleBook::rulesChanged, this,
            [this] { m_export->setEnabled(!m_ruleBook.rules().empty()); });
    // What was asked for while the window was closed shows once it is open.
    QMetaObject::invokeMethod(
        this,
        [this] {
            syncImporter();
            syncExporter();
            syncAlert();
        },
        Qt::QueuedConnection);
}

QMessageBox* MainWindow::importAlert() const {
    return m_alert;
}

void MainWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Import Rules…"), this, [this] { m_ruleBook.setImporting(true); });
    m_export = file->addAction(QStringLiteral("Export Rules…"), this,
                               [this] { m_ruleBook.setExporting(m_ruleBook.rules()); });
    m_export->setEnabled(!m_ruleBook.rules().empty());
    file->addSeparator();
    file->addAction(QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma), this,
                    &MainWindow::settingsRequested);
    file->addSeparator();
    file->addAction(QStringLiteral("Close Window"), QKeySequence::Close, this, &QWidget::close);
    file->addAction(QStringLiteral("Quit"), QKeySequence::Quit, this, &MainWindow::quitRequested);
}

void MainWindow::showSection() {
    AppSection section = m_model.navigation().section();
    if (m_page && m_page->property("section").toInt() == static_cast<int>(section))
        return;
    if (m_page) {
        m_detail->removeWidget(m_page);
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = createSectionView(section, m_model, m_detail->parentWidget());
    m_page->setProperty("section", static_cast<int>(section));
    m_detail->addWidget(m_page);
    m_page->show();
}

void MainWindow::useSidebarWidth(bool compact) {
    m_sidebar->setCompact(compact);
    // The sidebar gives up what its titles do not need before it gives up its titles.
    int least = m_sidebar->leastWidth(compact);
    m_sidebar->setMinimumWidth(least);
    m_sidebar->setMaximumWidth(compact ? least : std::max(sidebarMaximum, least));
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    bool compact =
        m_splitter->width() < m_sidebar->leastWidth(false) + m_splitter->handleWidth() + m_pageLeast;
    if (compact == m_sidebar->compact())
        return;
    useSidebarWidth(compact);
    // The splitter keeps the sidebar's share as it was unless told.
    int sidebar = compact ? m_sidebar->leastWidth(true) : sidebarIdeal;
    m_splitter->setSizes({sidebar, m_splitter->width() - m_splitter->handleWidth() - sidebar});
}

void MainWindow::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    // The import alert belongs to the window like a sheet: it stays centred on it, also when the
    // window manager places the window only after the alert was put up.
    if (m_alert && m_alert->isVisible()) {
        QRect alert = m_alert->frameGeometry();
        alert.moveCenter(frameGeometry().center());
        m_alert->move(alert.topLeft());
    }
}

// One dialog at a time: what is asked for while another is open waits for it to close.
void MainWindow::syncImporter() {
    if (!m_ruleBook.importing()) {
        if (m_asked == Asked::importing) {
            m_asked = Asked::nothing;
            m_chooser->withdraw();
        }
        return;
    }
    if (m_asked != Asked::nothing)
        return;
    m_asked = Asked::importing;
    m_chooser->ask(RulesFiles::importing(), this);
}

void MainWindow::syncExporter() {
    if (!m_ruleBook.exporting()) {
        if (m_asked == Asked::exporting) {
            m_asked = Asked::nothing;
            m_chooser->withdraw();
        }
        return;
    }
    if (m_asked != Asked::nothing)
        return;
    m_asked = Asked::exporting;
    m_exported = *m_ruleBook.exporting();
    m_chooser->ask(RulesFiles::exporting(m_exported), this);
}

void MainWindow::chosen(const QStringList& files) {
    Asked asked = std::exchange(m_asked, Asked::nothing);
    if (asked == Asked::importing) {
        // Each file leaves its own message; the alert shows the last one.
        for (const QString& file : files)
            m_ruleBook.importRules(std::filesystem::path(QFile::encodeName(file).toStdString()));
        m_ruleBook.setImporting(false);
    } else if (asked == Asked::exporting) {
        m_ruleBook.setExporting(std::nullopt);
        if (!files.isEmpty()) {
            // Written apart, as a folder the user names may hang. The dialog closes as if all went well;
            // a file that was not written must not look saved.
            auto* writing = new QFutureWatcher<std::optional<QString>>(this);
            connect(writing, &QFutureWatcherBase::finished, this, [this, writing] {
                writing->deleteLater();
                auto written = jobs::settled(writing->future(), false);
                auto error =
                    written.value ? *written.value : std::optional(QString::fromStdString(written.why));
                if (error)
                    warn(QStringLiteral("Could not export the rules: %1").arg(*error));
            });
            writing->setFuture(
                m_exports.run<std::optional<QString>>([file = files.front(), rules = std::move(m_exported)] {
                    return RulesFiles::write(file, rules);
                }));
        }
    }
    m_exported.clear();
    syncImporter();
    syncExporter();
}

void MainWindow::warn(const QString& message) {
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Pelmora"), {}, QMessageBox::Ok, this);
    setPlainMessage(*box, message);
    showInforming(*box);
}

void MainWindow::syncAlert() {
    const auto& message = m_ruleBook.importMessage();
    if (!message) {
        if (m_alert)
            m_alert->done(QMessageBox::Ok);
        return;
    }
    if (m_alert) {
        m_alert->setText(QString::fromStdString(*message));
        return;
    }
    m_alert = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("Pelmora"), {}, QMessageBox::Ok, this);
    setPlainMessage(*m_alert, QString::fromStdString(*message));
    // However it is dismissed, the message has been seen.
    connect(m_alert, &QDialog::finished, this, [this] { m_ruleBook.setImportMessage(std::nullopt); });
    showInforming(*m_alert);
}

} // namespace pelmora
