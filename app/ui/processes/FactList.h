#pragma once

#include "app/ui/common/ElidedLabel.h"
#include "app/ui/processes/ProcessRows.h"

#include <QWidget>

#include <vector>

class QGridLayout;
class QLabel;

namespace pelmora {

// Labels and values in two columns. Rows are kept and refilled, so a new sample changes texts without
// rebuilding the list or losing a selection of text in it; rows beyond the facts given go.
class FactList : public QWidget {
    Q_OBJECT

public:
    explicit FactList(QWidget* parent = nullptr);

    void setFacts(const std::vector<ProcessRows::Fact>& facts);
    int count() const { return static_cast<int>(m_labels.size()); }
    QLabel* label(int row) const { return m_labels.at(static_cast<std::size_t>(row)); }
    QLabel* value(int row) const { return m_values.at(static_cast<std::size_t>(row)); }
    // The value of the row with that label; none when absent.
    QLabel* value(const QString& label) const;

private:
    QGridLayout* m_grid;
    std::vector<QLabel*> m_labels;
    std::vector<ElidedLabel*> m_values;
};

} // namespace pelmora
