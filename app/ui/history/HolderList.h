#pragma once

#include "app/ui/history/MomentFigures.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace pelmora {

class AppIcons;
class ElidedLabel;

// A titled list of holders of memory, each with its icon and a value, or a line saying why it is empty.
// Rows are kept and refilled, so that a new moment does not rebuild the list.
class HolderList : public QWidget {
    Q_OBJECT

public:
    HolderList(const QString& title, AppIcons& icons, QWidget* parent = nullptr);

    void setRows(const std::vector<MomentFigures::HolderRow>& rows, const QString& empty);

    struct Row {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        ElidedLabel* title = nullptr;
        QLabel* value = nullptr;
    };
    // The rows in use come first; those after them are hidden.
    const std::vector<Row>& rows() const { return m_rows; }
    std::size_t shownRows() const { return m_shown; }
    QLabel* emptyLabel() const { return m_empty; }

private:
    Row& rowAt(std::size_t index);

    AppIcons& m_icons;
    QVBoxLayout* m_layout;
    QLabel* m_empty;
    std::vector<Row> m_rows;
    std::size_t m_shown = 0;
};

} // namespace pelmora
