#pragma once

#include "app/ui/history/MomentFigures.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QVBoxLayout;

namespace pelmora {

class AppIcons;
class ElidedLabel;
class HolderList;

// The block under the history charts that explains one moment: its time and figures, the largest
// holders then, what grew most before it and the rules that acted around it.
class MomentDetail : public QWidget {
    Q_OBJECT

public:
    // The apps' icons come from `icons`, which must outlive it.
    explicit MomentDetail(AppIcons& icons, QWidget* parent = nullptr);

    // `all` is the whole history, oldest first. Changes nothing on screen when the figures are the same.
    void setMoment(const Moment& moment, const std::vector<Moment>& all, bool isLatest,
                   const MachineTraits& machine);
    // The rule actions around the moment; none while they are read. The same: nothing changes.
    void setRules(const std::optional<ActivityAround>& around);

    const MomentFigures& figures() const { return m_figures; }
    QLabel* heading() const { return m_heading; }
    QLabel* sentence() const { return m_sentence; }
    QLabel* hint() const { return m_hint; }
    HolderList* largest() const { return m_largest; }
    HolderList* grew() const { return m_grew; }
    QWidget* rulesBlock() const { return m_rules; }
    struct RuleRow {
        QWidget* row = nullptr;
        ElidedLabel* text = nullptr;
        QLabel* time = nullptr;
    };
    const std::vector<RuleRow>& ruleRows() const { return m_ruleRows; }
    // "and 812 more" under the rows.
    QLabel* moreRules() const { return m_more; }

private:
    RuleRow& ruleRowAt(std::size_t index);

    MomentFigures m_figures;
    QLabel* m_heading;
    QLabel* m_sentence;
    QLabel* m_hint;
    HolderList* m_largest;
    HolderList* m_grew;
    QWidget* m_rules;
    QVBoxLayout* m_rulesLayout;
    std::vector<RuleRow> m_ruleRows;
    QLabel* m_more;
};

} // namespace pelmora
