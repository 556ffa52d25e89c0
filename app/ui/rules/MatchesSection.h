#pragma once

#include "app/model/rules/RuleStatus.h"
#include "core/store/Date.h"

#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace pelmora {

// "Matches now": what the rule's target matches at the latest sample, the first dozen listed with
// whether each is past the rule's limits. Rows are reused from one sample to the next.
class MatchesSection : public QWidget {
    Q_OBJECT

public:
    explicit MatchesSection(QWidget* parent = nullptr);

    // Measured to `now`, the latest sample's date.
    void display(const RuleStatus& status, Date now);

private:
    struct Row {
        QWidget* widget;
        QLabel* title;
        QLabel* detail;
        QLabel* value;
    };
    Row& row(std::size_t index);

    QWidget* m_box;
    QVBoxLayout* m_rows;
    std::vector<Row> m_listed;
    QLabel* m_none;
    QLabel* m_more;
};

} // namespace pelmora
