#pragma once

#include "app/ui/activity/ActivityFilter.h"
#include "app/ui/common/RefreshOnShow.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <optional>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QMessageBox;
class QStackedWidget;
class QTableView;
class QToolBar;

namespace pelmora {

class ActivityTableModel;
class ActivityLog;
class Settings;
class EmptyState;

// The Activity section: the log of what rules did and would have done, newest first, narrowed by the
// filter kept in the settings, and a Clear Activity that asks first. While hidden it does nothing and
// catches up when shown.
class ActivityView : public QWidget {
    Q_OBJECT

public:
    ActivityView(ActivityLog& activityLog, Settings& settings, QWidget* parent = nullptr);

    // The stored choice; a value that names none reads as all.
    ActivityFilter filter() const;
    QAbstractButton* filterButton(ActivityFilter filter) const;
    QAction* clearAction() const { return m_clear; }
    QTableView* table() const { return m_table; }
    // Says when the table lists only the newest entries of the log.
    QLabel* newestNote() const { return m_note; }
    bool showsEmptyState() const;
    QString emptyTitle() const;
    // The open confirmation of Clear Activity, window-modal; none while closed.
    QMessageBox* confirmation() const;
    // Asks before clearing; the confirmation already open when there is one.
    QMessageBox* askToClear();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    // Clear Activity shows its title where the toolbar has room for it, its icon alone where not, so that
    // it never goes behind the toolbar's overflow button.
    void fitToolbar();
    // Adds the entries new since the table was made and drops those gone from the end of the log.
    void update();
    // The page and the toolbar for the table as it is.
    void showState();

    ActivityLog& m_activityLog;
    Settings& m_settings;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    QToolBar* m_toolbar;
    QButtonGroup* m_filters;
    QAction* m_clear;
    QStackedWidget* m_pages;
    QTableView* m_table;
    ActivityTableModel* m_rows;
    EmptyState* m_empty;
    QLabel* m_note;
    QPointer<QMessageBox> m_confirmation;
    // The filter the table was made with, and the model's number of each row's entry (see
    // ActivityLog::top), top first.
    std::optional<ActivityFilter> m_listed;
    std::deque<std::uint64_t> m_numbers;
    std::uint64_t m_top = 0;
};

} // namespace pelmora
