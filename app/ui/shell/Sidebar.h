#pragma once

#include "app/model/AppSection.h"

#include <QTreeWidget>

#include <map>

namespace pelmora {

class BadgeDelegate;
class Navigation;
class ProcessLines;
class RuleBook;
class Suggestions;

// The main window's list of sections in their groups, with counts on Suggestions and Rules. Its
// selection is the navigation's section, both ways, and is never empty.
class Sidebar : public QTreeWidget {
    Q_OBJECT

public:
    Sidebar(Navigation& navigation, Suggestions& suggestions, RuleBook& ruleBook, ProcessLines& lines,
            QWidget* parent = nullptr);

    // The least width at which every title is whole beside its icon and count, or, compact, the icons and
    // counts alone.
    int leastWidth(bool compact = false) const;
    // In a window too narrow for the titles beside the page, the rows show only their icons and counts.
    void setCompact(bool compact);
    bool compact() const;
    // The count the section's row shows; 0 when it shows none.
    int badge(AppSection section) const;
    QTreeWidgetItem* row(AppSection section) const { return m_rows.at(section); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

private:
    void updateBadges();
    void selectSection();
    void rowChosen();

    Navigation& m_navigation;
    Suggestions& m_suggestions;
    RuleBook& m_ruleBook;
    ProcessLines& m_lines;
    std::map<AppSection, QTreeWidgetItem*> m_rows;
    BadgeDelegate* m_delegate = nullptr;
};

} // namespace pelmora
