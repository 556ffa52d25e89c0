#pragma once

#include "app/ui/activity/ActivityFilter.h"
#include "app/ui/common/RefreshOnShow.h"

#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QAction;
class QButtonGroup;
class QLabel;
class QMessageBox;
class QStackedWidget;
class QTableView;

namespace pelmora {

class ActivityTableModel;
class AppModel;
class EmptyState;

// The Activity section: the log of what rules did and would have done, newest first, narrowed by the
// filter kept in the settings, and a Clear Activity that asks first. While hidden it does nothing and
// catches up when shown.
class ActivityView : public QWidget {
    Q_OBJECT

public:
    explicit ActivityView(AppModel& model, QWidget* parent = nullptr);

    // The stored choice; a value that names none reads as all.
    ActivityFilter filter() const;
    QAbstractButton* filterButton(ActivityFilter filter) const;
    QAction* clearAction() const { return m_clear; }
    QTableView* table() const { return m_table; }
    bool showsEmptyState() const;
    QString emptyTitle() const;
    // The open confirmation of Clear Activity, window-modal; none while closed.
    QMessageBox* confirmation() const;
    // Asks before clearing; the confirmation already open when there is one.
    QMessageBox* askToClear();

private:
    void refresh();

    AppModel& m_model;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    QButtonGroup* m_filters;
    QAction* m_clear;
    QStackedWidget* m_pages;
    QTableView* m_table;
    ActivityTableModel* m_rows;
    EmptyState* m_empty;
    QPointer<QMessageBox> m_confirmation;
};

} // namespace pelmora
