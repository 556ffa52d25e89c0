#pragma once

#include "app/model/processes/Grouping.h"
#include "app/model/processes/Line.h"
#include "app/ui/common/RefreshOnShow.h"

#include <QAbstractItemModel>
#include <QItemSelection>
#include <QWidget>

#include <set>
#include <string>
#include <vector>

class QComboBox;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QMessageBox;
class QSplitter;
class QStackedWidget;
class QResizeEvent;
class QScrollArea;
class QToolButton;
class QTreeView;

namespace pelmora {

class EmptyState;
class InspectorView;
class MachineHistory;
class Navigation;
class ProcessControl;
class ProcessLines;
class ProcessTableModel;
class RuleBook;
class SelectionInspector;
class Settings;
class SystemStrip;
class UserDesktop;

// The Processes section: every process of the latest sample in one outline table, grouped, searched and
// sorted, with an inspector pane for the selection and the machine's strip below. The selection is the
// model's; the search, sort order and pane visibility last while the section exists.
class ProcessesView : public QWidget {
    Q_OBJECT

public:
    ProcessesView(ProcessLines& lines, ProcessControl& control, const MachineHistory& machine,
                  RuleBook& rules, UserDesktop& desktop, Navigation& navigation, Settings& settings,
                  QWidget* parent = nullptr);
    ~ProcessesView() override;

    // The least width of the section in the style and fonts of that window: its table scrolling sideways,
    // or with every column in view beside the inspector.
    static int leastWidth(const QWidget& window, bool besideInspector = false);
    // Below this width the inspector folds away; its button then shows it beside the table, which scrolls
    // sideways.
    int besideWidth() const;
    // Below this width the table beside the inspector would be too narrow to be of use: the inspector gives
    // way, and its button cannot bring it back.
    int roomWidth() const;
    bool folded() const { return m_folded; }

    Grouping grouping() const { return m_grouping; }
    const std::vector<Line>& lines() const;

    QTreeView* table() const { return m_table; }
    ProcessTableModel* tableModel() const { return m_tableModel; }
    QLineEdit* searchField() const { return m_search; }
    QComboBox* groupPicker() const { return m_groupPicker; }
    QToolButton* inspectorButton() const { return m_inspectorButton; }
    // The inspector pane beside the table, shown or hidden by the Inspector button.
    QWidget* pane() const;
    EmptyState* placeholder() const { return m_placeholder; }
    InspectorView* inspector() const { return m_inspector; }
    SelectionInspector* selectionInspector() const { return m_selectionInspector; }
    SystemStrip* strip() const { return m_strip; }
    // The force-quit confirmation while it is up.
    QMessageBox* confirmation() const { return m_confirmation; }
    // What the pane shows now: the placeholder, the inspector or the selection inspector.
    QWidget* paneContent() const;

    // Puts the focus in the search field, what was typed there chosen whole to be typed over.
    void find();

    // The row menu for the rows with those ids, as a right-click opens it; the caller owns it.
    QMenu* menuFor(const std::set<std::string>& ids);
    // Asks whether to force quit the lines, as they are now.
    // A confirmed force quit from the table also empties the selection.
    void confirmForceQuit(const std::vector<Line>& lines, bool clearSelection = true);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The parts of the view, as the constructor puts them together.
    QHBoxLayout* makeToolbar();
    void setUpTable();
    void setUpPane();
    void connectParts();
    // Spreads the table's width over its columns.
    void fitColumns();
    // Hides the pane to give the table its room, or shows it again as it was before.
    void setFolded(bool folded);
    // Hides the inspector, and keeps its button from showing it, where the table beside it would be too
    // narrow for the pane at its least for what it shows.
    void fitPane();
    void rebuild();
    void setGrouping(Grouping grouping);
    void sortRequested(int column, Qt::SortOrder order);
    void tableSelectionChanged();
    void followModelSelection();
    void updatePane();
    void openMenu(const QPoint& position);
    // The first-column indexes of the rows in the table's selection; a row may come twice.
    QModelIndexList selectedRows() const;
    // The rows as ranges of whole rows, one for each run of neighbours under one parent.
    QItemSelection rowRanges(const QModelIndexList& rows) const;
    std::vector<Line> resolved(const std::set<std::string>& ids) const;

    ProcessLines& m_lines;
    ProcessControl& m_control;
    RuleBook& m_rules;
    UserDesktop& m_desktop;
    Settings& m_settings;
    Grouping m_grouping;
    std::string m_searchText;
    std::vector<LineComparator> m_order{{LineComparator::Key::memory, true}};
    int m_sortColumn;
    Qt::SortOrder m_sortDirection = Qt::DescendingOrder;
    RefreshOnShow m_shown{this, [this] { rebuild(); }};
    // Set while the table's selection is being made to follow the model's, which it must not write back.
    bool m_following = false;
    bool m_folded = false;
    // Whether the pane was shown beside the table when it folded away, to show it again on unfolding.
    bool m_shownBeside = true;

    QLineEdit* m_search;
    QComboBox* m_groupPicker;
    QToolButton* m_inspectorButton;
    QSplitter* m_splitter;
    QTreeView* m_table;
    ProcessTableModel* m_tableModel;
    QStackedWidget* m_pane;
    QScrollArea* m_paneArea;
    EmptyState* m_placeholder;
    InspectorView* m_inspector;
    SelectionInspector* m_selectionInspector;
    SystemStrip* m_strip;
    QMessageBox* m_confirmation = nullptr;
};

} // namespace pelmora
