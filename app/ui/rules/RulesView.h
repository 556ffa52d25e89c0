#pragma once

#include "app/model/processes/TargetKind.h"
#include "app/ui/common/RefreshOnShow.h"
#include "core/store/Uuid.h"

#include <QPointer>
#include <QWidget>

#include <set>

class QAction;
class QListView;
class QMenu;
class QStackedWidget;

namespace pelmora {

class MachineHistory;
class ProcessLines;
class RuleBook;
class UserDesktop;
class NewRuleSheet;
class RuleEditor;
class RuleListModel;

// The Rules section: the rules with their mode and what each matches now on the left, the editor of the
// selected rule or an empty state on the right, and a toolbar to share and add rules. The selection,
// the rules and the export and import requests all live in the model. While hidden it does nothing per
// sample and catches up when shown.
class RulesView : public QWidget {
    Q_OBJECT

public:
    RulesView(RuleBook& ruleBook, ProcessLines& lines, MachineHistory& machine, UserDesktop& desktop,
              QWidget* parent = nullptr);

    // The least width of the list beside the editor, in the style of that window.
    static int leastWidth(const QWidget& window);

    // Shows the New Rule sheet on that kind, window-modal; the one already open when there is one. It is
    // deleted when it closes.
    NewRuleSheet* openNewRuleSheet(TargetKind kind = TargetKind::app);
    NewRuleSheet* newRuleSheet() const;
    // The editor of the selected rule; none while the empty state shows.
    RuleEditor* editor() const;
    // The menu of rows for those rules, deleted when it closes. No rule at all when it was opened away
    // from any row.
    QMenu* contextMenu(const std::set<Uuid>& ids);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void refreshRows();
    void refreshSelection();
    void showDetail();
    void selectionChosen();

    RuleBook& m_ruleBook;
    ProcessLines& m_lines;
    MachineHistory& m_machine;
    UserDesktop& m_desktop;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    // The list's selection is being set from the model's.
    bool m_syncing = false;

    RuleListModel* m_rows;
    QListView* m_list;
    QStackedWidget* m_detail;
    QWidget* m_empty;
    QPointer<RuleEditor> m_editor;
    QAction* m_exportAll;
    QPointer<NewRuleSheet> m_sheet;
};

} // namespace pelmora
