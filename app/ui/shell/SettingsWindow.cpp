#include "app/ui/shell/SettingsWindow.h"

#include "app/ui/common/Fonts.h"
#include "app/ui/common/Layouts.h"
#include "app/ui/common/PlainText.h"
#include "app/ui/common/Tone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>
#include <QWindow>

#include <QCoroTask>

#include <algorithm>
#include <array>
#include <functional>

namespace pelmora {

namespace {

constexpr int formWidth = 460;
// Lowered by the user, the window still shows this many lines of its form.
constexpr int leastLines = 12;

struct Interval {
    const char* title;
    int seconds;
};
constexpr std::array<Interval, 3> intervals{
    {{"Every 2 seconds", 2}, {"Every 5 seconds", 5}, {"Every 10 seconds", 10}}};

QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = plainLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// A smaller, quieter line under a control or under a group.
QLabel* noteLabel(const QString& text, QWidget* parent) {
    auto* label = wrappedLabel(text, parent);
    label->setFont(Fonts::callout(label->font()));
    setTone(label, Tone::secondary);
    return label;
}

QLabel* errorLabel(QWidget* parent) {
    auto* label = wrappedLabel(QString(), parent);
    setTone(label, Tone::red);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->hide();
    return label;
}

// A switch with a line that explains it.
QWidget* explained(QCheckBox* box, const QString& line, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    layout->addWidget(box);
    auto* note = noteLabel(line, row);
    note->setIndent(box->style()->pixelMetric(QStyle::PM_IndicatorWidth) +
                    box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing));
    layout->addWidget(note);
    return row;
}

// A group of rows in a frame, the grouped form's section, with its footer below.
QWidget* group(const std::vector<QWidget*>& rows, QLabel* footer, QWidget* parent) {
    auto* section = new QWidget(parent);
    auto* outer = new QVBoxLayout(section);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(4);
    auto* frame = new QFrame(section);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    inner->setSpacing(8);
    for (QWidget* row : rows) {
        row->setParent(frame);
        inner->addWidget(row);
    }
    outer->addWidget(frame);
    if (footer) {
        footer->setParent(section);
        outer->addWidget(footer);
    }
    return section;
}

// Hands what the model answers to the window, unless it is gone by then.
template <class T>
QCoro::Task<> answered(QPointer<QWidget> window, QCoro::Task<T> asking, std::function<void(T)> use) {
    auto answer = co_await std::move(asking);
    if (window)
        use(std::move(answer));
}

QCoro::Task<> done(QPointer<QWidget> window, QCoro::Task<> doing, std::function<void()> then) {
    co_await std::move(doing);
    if (window)
        then();
}

// The sync folder's own name, as the backup's texts call it.
QString syncFolderName(const std::optional<std::filesystem::path>& backup) {
    if (!backup)
        return QStringLiteral("your sync folder");
    return QFile::decodeName(backup->parent_path().parent_path().filename().c_str());
}

} // namespace

// A dialog to the window manager: on X11 only a dialog carries WM_TRANSIENT_FOR, which keeps it above the
// main window when that is activated.
SettingsWindow::SettingsWindow(Settings& settings, RulesBackup& backup, const FrontWatch& appInFront,
                               UserDesktop& desktop, QWidget* parent)
    : QWidget(parent, Qt::Dialog), m_settings(settings), m_rulesBackup(backup), m_appInFront(appInFront),
      m_desktop(desktop) {
    setWindowTitle(QStringLiteral("Pelmora Settings"));
    // On a low screen or in a large font the form scrolls within the window rather than reach past the
    // screen.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab goes to the controls in it, never to the area itself, which a screen reader would meet unnamed.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* form = new QWidget(scroll);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);
    auto* layout = new QVBoxLayout(form);
    layout->setSpacing(16);
    layout->addWidget(buildStartup());
    layout->addWidget(buildSampling());
    layout->addWidget(buildBackup());
    m_saveError = errorLabel(nullptr);
    layout->addWidget(m_saveError);
    layout->addStretch();
    scroll->setWidget(form);
    m_form = form;
    // As wide as the form, wider where a large font needs it beside the scroll bar; as tall as the form
    // at that width (fitHeight), unless the screen is lower.
    int width =
        std::max(formWidth, form->minimumSizeHint().width() +
                                scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll));
    resize(width, height());

    connect(&m_rulesBackup, &RulesBackup::backupToICloudChanged, this,
            [this] { m_backup->setChecked(m_rulesBackup.backupToICloud()); });
    connect(&m_rulesBackup, &RulesBackup::backupErrorChanged, this, &SettingsWindow::showBackupError);
    connect(&m_appInFront, &FrontWatch::appInFrontUnknownChanged, this,
            &SettingsWindow::showAppInFrontUnknown);
    connect(&m_settings, &Settings::saveErrorChanged, this, &SettingsWindow::showSaveError);
    for (auto changed :
         {&Settings::showInMenuBarChanged, &Settings::openIntervalChanged, &Settings::notifyOnActionChanged,
          &Settings::notifyAboutSuggestionsChanged, &Settings::warnSwapGrowthChanged})
        connect(&m_settings, changed, this, &SettingsWindow::showSettings);
    setFixedWidth(width);
    // Closed as a settings window is on this desktop.
    for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &QWidget::close);
    showSaveError();
    showSettings();
    refresh();
}

QWidget* SettingsWindow::buildStartup() {
    m_openAtLogin = new QCheckBox(QStringLiteral("Open at login"));
    connect(m_openAtLogin, &QCheckBox::clicked, this, &SettingsWindow::setLogin);
    m_loginError = errorLabel(nullptr);
    m_showInMenuBar = new QCheckBox(QStringLiteral("Show in tray"));
    connect(m_showInMenuBar, &QCheckBox::clicked, this, [this](bool on) { m_settings.setShowInMenuBar(on); });
    QWidget* tray = explained(m_showInMenuBar,
                              QStringLiteral("The desktop has no tray yet. The icon appears once one starts; "
                                             "until then, closing Pelmora's window quits it."),
                              nullptr);
    m_noTray = tray->findChild<QLabel*>();
    m_noTray->hide();
    return group({m_openAtLogin, m_loginError, tray},
                 noteLabel(QStringLiteral("Rules only run while Pelmora is open."), nullptr), this);
}

QWidget* SettingsWindow::buildSampling() {
    auto* intervalRow = new QWidget;
    auto* row = new QHBoxLayout(intervalRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* text = new QVBoxLayout;
    text->setSpacing(1);
    auto* intervalLabel = wrappedLabel(QStringLiteral("Refresh while a window is open"), intervalRow);
    text->addWidget(intervalLabel);
    text->addWidget(noteLabel(
        QStringLiteral(
            "With no window open, Pelmora checks once a minute, and at once under memory pressure."),
        intervalRow));
    row->addLayout(text, 1);
    m_interval = new QComboBox(intervalRow);
    for (const Interval& interval : intervals)
        m_interval->addItem(QString::fromUtf8(interval.title), interval.seconds);
    connect(m_interval, &QComboBox::activated, this,
            [this](int index) { m_settings.setOpenInterval(m_interval->itemData(index).toInt()); });
    row->addWidget(m_interval, 0, Qt::AlignTop);
    // Read as the picker's label, as a form's label is.
    intervalLabel->setBuddy(m_interval);

    m_notifyOnAction = new QCheckBox(QStringLiteral("Notify me when a rule acts"));
    connect(m_notifyOnAction, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.setNotifyOnAction(on); });
    m_notifyAboutSuggestions = new QCheckBox(QStringLiteral("Notify me about suggestions"));
    connect(m_notifyAboutSuggestions, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.setNotifyAboutSuggestions(on); });
    m_warnSwapGrowth = new QCheckBox(QStringLiteral("Warn me when swap grows fast"));
    connect(m_warnSwapGrowth, &QCheckBox::clicked, this,
            [this](bool on) { m_settings.setWarnSwapGrowth(on); });

    m_appInFrontUnknown = noteLabel(QString(), nullptr);
    m_appInFrontUnknown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return group(
        {intervalRow, m_notifyOnAction,
         explained(m_notifyAboutSuggestions,
                   QStringLiteral(
                       "At most once a day, after 5 minutes of memory pressure, when they could free 1 GB."),
                   nullptr),
         explained(m_warnSwapGrowth,
                   QStringLiteral("At most once an hour, when swap grows by 512 MB in 15 minutes."),
                   nullptr)},
        m_appInFrontUnknown, this);
}

// Disabled, without a footer, until the sync folder is found (showBackup).
QWidget* SettingsWindow::buildBackup() {
    QString folder = syncFolderName(std::nullopt);
    m_backup = new QCheckBox(QStringLiteral("Back up rules to %1").arg(folder));
    m_backup->setChecked(m_rulesBackup.backupToICloud());
    m_backup->setEnabled(false);
    connect(m_backup, &QCheckBox::clicked, this, &SettingsWindow::backupClicked);
    m_restore = new QPushButton(QStringLiteral("Restore Rules from %1…").arg(folder));
    m_restore->setEnabled(false);
    connect(m_restore, &QPushButton::clicked, this, &SettingsWindow::confirmRestore);
    auto* restoreRow = new QWidget;
    auto* row = new QHBoxLayout(restoreRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_restore);
    row->addStretch();
    m_backupError = errorLabel(nullptr);
    m_backupFooter = noteLabel(QString(), nullptr);
    return group({m_backup, restoreRow, m_backupError}, m_backupFooter, this);
}

QMessageBox* SettingsWindow::question() const {
    return m_question;
}

bool SettingsWindow::event(QEvent* event) {
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
        refresh();
    return QWidget::event(event);
}

void SettingsWindow::refresh() {
    readLogin();
    answered<RulesBackup::BackupPlace>(
        this, m_rulesBackup.backupPlace(),
        [this](RulesBackup::BackupPlace place) { showBackup(std::move(place)); });
    showAppInFrontUnknown();
    // Fits the window to what it now shows.
    showBackupError();
}

void SettingsWindow::showBackup(RulesBackup::BackupPlace place) {
    m_backupFile = std::move(place.file);
    QString folder =
        place.hung ? QFile::decodeName(place.hung->filename().c_str()) : syncFolderName(m_backupFile);
    m_backup->setText(QStringLiteral("Back up rules to %1").arg(folder));
    m_backup->setChecked(m_rulesBackup.backupToICloud());
    m_backup->setEnabled(m_backupFile.has_value() && !m_backupChecking);
    m_restore->setText(QStringLiteral("Restore Rules from %1…").arg(folder));
    m_restore->setEnabled(m_backupFile.has_value());
    m_backupFooter->setText(
        m_backupFile
            ? QStringLiteral("Saved to Pelmora/Rules.pelmorarules in %1 whenever a rule changes. Restoring "
                             "replaces the rules on this computer.")
                  .arg(folder)
        : place.hung
            ? QStringLiteral("%1 does not answer. Your rules can be backed up there once it does.")
                  .arg(folder)
            : QStringLiteral("Set up Nextcloud or Dropbox in your home folder to back up your rules."));
    fitHeight();
}

void SettingsWindow::setTrayAvailable(bool available) {
    if (m_noTray->isHidden() == available)
        return;
    m_noTray->setVisible(!available);
    fitHeight();
}

void SettingsWindow::showAppInFrontUnknown() {
    // The desktop's answer changes while Pelmora runs: an extension enabled, a compositor gone.
    m_appInFrontUnknown->setText(QString::fromStdString(m_appInFront.appInFrontUnknown()));
    m_appInFrontUnknown->setVisible(!m_appInFrontUnknown->text().isEmpty());
    fitHeight();
}

void SettingsWindow::showSettings() {
    const Settings& settings = m_settings;
    m_showInMenuBar->setChecked(settings.showInMenuBar());
    // A value set elsewhere that is none of the three shows no choice.
    m_interval->setCurrentIndex(m_interval->findData(static_cast<int>(settings.openInterval())));
    m_notifyOnAction->setChecked(settings.notifyOnAction());
    m_notifyAboutSuggestions->setChecked(settings.notifyAboutSuggestions());
    m_warnSwapGrowth->setChecked(settings.warnSwapGrowth());
}

// Only the latest question's answer counts: an earlier read may come back after a change.
void SettingsWindow::readLogin() {
    if (m_loginChanging)
        return;
    answered<bool>(this, m_desktop.opensAtLogin(), [this, asked = ++m_loginAsked](bool opens) {
        if (asked == m_loginAsked)
            m_openAtLogin->setChecked(opens);
    });
}

// The switch waits for the desktop's answer, then shows what it will do, not what was asked for.
void SettingsWindow::setLogin(bool on) {
    m_openAtLogin->setEnabled(false);
    m_loginChanging = true;
    answered<UserDesktop::LoginChange>(
        this, m_desktop.setOpensAtLogin(on), [this, asked = ++m_loginAsked](UserDesktop::LoginChange change) {
            if (asked != m_loginAsked)
                return;
            m_loginChanging = false;
            m_loginError->setText(change.error ? QString::fromStdString(*change.error) : QString());
            m_loginError->setVisible(change.error.has_value());
            m_openAtLogin->setChecked(change.opens);
            m_openAtLogin->setEnabled(true);
            fitHeight();
        });
}

// The backup is read before anything is written over it; the switch waits for that.
void SettingsWindow::backupClicked(bool on) {
    if (!on) {
        m_rulesBackup.setBackupToICloud(false);
        m_backup->setChecked(m_rulesBackup.backupToICloud());
        return;
    }
    m_backup->setChecked(false);
    m_backup->setEnabled(false);
    m_backupChecking = true;
    answered<std::optional<bool>>(this, m_rulesBackup.backupHoldsOtherRules(),
                                  [this](std::optional<bool> other) {
                                      m_backupChecking = false;
                                      m_backup->setEnabled(m_backupFile.has_value());
                                      // A sync folder that did not answer leaves the backup off; the error
                                      // line says why.
                                      if (other && !*other)
                                          m_rulesBackup.setBackupToICloud(true);
                                      m_backup->setChecked(m_rulesBackup.backupToICloud());
                                      if (other && *other)
                                          askAboutOtherRules();
                                  });
}

// Someone's other rules are there: they are not written over unasked.
void SettingsWindow::askAboutOtherRules() {
    QString folder = syncFolderName(m_backupFile);
    m_question = new QMessageBox(QMessageBox::Warning, windowTitle(), {}, QMessageBox::NoButton, this);
    setPlainMessage(
        *m_question,
        QStringLiteral("%1 already holds a backup of other rules. Replace it with the rules on this "
                       "computer, or restore the rules from it?")
            .arg(folder));
    auto* replace = m_question->addButton(QStringLiteral("Replace Backup"), QMessageBox::DestructiveRole);
    auto* restore = m_question->addButton(QStringLiteral("Restore Rules"), QMessageBox::AcceptRole);
    m_question->addButton(QMessageBox::Cancel);
    m_question->setWindowModality(Qt::WindowModal);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QDialog::finished, this, [this, box = m_question.data(), replace, restore] {
        if (box->clickedButton() == replace) {
            m_rulesBackup.setBackupToICloud(true);
            m_backup->setChecked(m_rulesBackup.backupToICloud());
        } else if (box->clickedButton() == restore) {
            done(this, m_rulesBackup.restoreFromICloud(), [this] {
                // A backup that could not be read is not one to keep writing over.
                if (!m_rulesBackup.backupError())
                    m_rulesBackup.setBackupToICloud(true);
                m_backup->setChecked(m_rulesBackup.backupToICloud());
            });
        }
    });
    m_question->open();
}

void SettingsWindow::confirmRestore() {
    QString folder = syncFolderName(m_backupFile);
    m_question = new QMessageBox(QMessageBox::Question, windowTitle(), {}, QMessageBox::NoButton, this);
    setPlainMessage(*m_question,
                    QStringLiteral("Replace the rules on this computer with the %1 backup?").arg(folder));
    auto* replace = m_question->addButton(QStringLiteral("Replace Rules"), QMessageBox::DestructiveRole);
    m_question->addButton(QMessageBox::Cancel);
    m_question->setWindowModality(Qt::WindowModal);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_question, &QDialog::finished, this, [this, box = m_question.data(), replace] {
        if (box->clickedButton() == replace)
            m_rulesBackup.restoreFromICloud();
    });
    m_question->open();
}

void SettingsWindow::showBackupError() {
    const auto& error = m_rulesBackup.backupError();
    m_backupError->setText(error ? QString::fromStdString(*error) : QString());
    m_backupError->setVisible(error.has_value());
    fitHeight();
}

void SettingsWindow::showSaveError() {
    const auto& error = m_settings.saveError();
    m_saveError->setText(
        error ? QStringLiteral("Settings could not be saved: %1. They hold until Pelmora quits.")
                    .arg(QString::fromStdString(*error))
              : QString());
    m_saveError->setVisible(error.has_value());
    fitHeight();
}

int SettingsWindow::contentHeight() const {
    QLayout* form = m_form->layout();
    return form->hasHeightForWidth() ? form->totalHeightForWidth(width()) : form->totalSizeHint().height();
}

int SettingsWindow::roomOnScreen() const {
    QScreen* shown = screen();
    if (!shown)
        return QWIDGETSIZE_MAX;
    // The frame is known once the window manager has framed the window; before, the frame of the window it
    // belongs to stands in, as for Qt's dialogs.
    QMargins frame;
    if (QWindow* own = windowHandle()) {
        frame = own->frameMargins();
        if (frame.isNull() && own->transientParent())
            frame = own->transientParent()->frameMargins();
    }
    return shown->availableGeometry().height() - frame.top() - frame.bottom();
}

void SettingsWindow::fitHeight() {
    // The width is the form's; the height follows what it shows, rows that came or went included, also
    // before the window is shown, when it is placed by its size.
    Layouts::settle(this);
    int content = contentHeight();
    int most = std::max(1, std::min(content, roomOnScreen()));
    int least = std::min({most, content, leastLines * fontMetrics().height()});
    // Showing all it held, it goes on showing all it holds; made lower by the user, it stays so.
    bool whole = m_fitted == 0 || height() >= std::min(m_fitted, maximumHeight());
    m_fitted = content;
    setMinimumHeight(least);
    setMaximumHeight(most);
    resize(width(), std::clamp(whole ? content : height(), least, most));
    keepOnScreen();
}

// Placed before its frame was known, the window can stand out of the screen by its frame, its title bar
// out of reach: once framed, it is moved back in. The frame Qt knows can miss a pixel of the window
// manager's border: one is spared where there is room for it.
void SettingsWindow::keepOnScreen() {
    QScreen* shown = screen();
    QWindow* own = windowHandle();
    if (!isVisible() || !shown || !own || own->frameMargins().isNull())
        return;
    const QRect room = shown->availableGeometry();
    const QRect framed(own->framePosition(), QSize(width(), height()).grownBy(own->frameMargins()));
    constexpr int spare = 1;
    const QPoint to(
        std::clamp(framed.x(), room.left(), std::max(room.left(), room.right() - framed.width() - spare + 1)),
        std::clamp(framed.y(), room.top(),
                   std::max(room.top(), room.bottom() - framed.height() - spare + 1)));
    if (to != framed.topLeft())
        own->setFramePosition(to);
}

} // namespace pelmora
