#pragma once

#include "app/ui/common/RefreshOnShow.h"
#include "app/ui/stats/StatsFigures.h"
#include "app/ui/stats/StatsPeriod.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace pelmora {

class ActivityLog;
class Navigation;
class ProcessLines;
class RuleBook;
class Settings;
class EmptyState;
class RuleBars;
class SegmentedPicker;
namespace charts {
class ChartView;
}

// The Stats section: how much memory the rules gave back over the chosen period, each day and each rule,
// and what the rules in Log Only would have given back. The period is a setting; a day picked in the
// chart lasts as long as the page. Works only when the activity, the rules or the period change, and
// only while shown.
class StatsView : public QWidget {
    Q_OBJECT

public:
    StatsView(ActivityLog& activityLog, RuleBook& ruleBook, const ProcessLines& lines, Navigation& navigation,
              Settings& settings, QWidget* parent = nullptr);

    StatsPeriod period() const { return m_period; }
    const std::optional<Date>& selectedDay() const { return m_selectedDay; }
    const StatsFigures& figures() const { return m_figures; }
    bool showsEmptyState() const;
    // The whole log is still being counted: the empty state says so.
    bool counting() const { return m_counting; }

    SegmentedPicker* periodPicker() const { return m_picker; }
    EmptyState* emptyState() const { return m_empty; }
    QLabel* heading() const { return m_heading; }
    QLabel* amount() const { return m_amount; }
    QLabel* detail() const { return m_detail; }
    charts::ChartView* dailyChart() const { return m_chart; }
    RuleBars* freedBars() const { return m_freed; }
    QWidget* logOnlyBlock() const { return m_logOnly; }
    RuleBars* logOnlyBars() const { return m_logOnlyBars; }
    QPushButton* showButton() const { return m_show; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildPage();
    void periodChanged();
    void pickDay(std::size_t index);
    // Moves the picked day for a key pressed on the chart; false for a key that does not move it.
    bool stepDay(int key);
    void showRule();
    void refresh();

    ActivityLog& m_activityLog;
    RuleBook& m_ruleBook;
    const ProcessLines& m_lines;
    Navigation& m_navigation;
    Settings& m_settings;
    StatsPeriod m_period;
    std::optional<Date> m_selectedDay;
    StatsFigures m_figures;
    bool m_counting = false;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    SegmentedPicker* m_picker = nullptr;
    QStackedWidget* m_pages = nullptr;
    EmptyState* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLabel* m_heading = nullptr;
    QLabel* m_amount = nullptr;
    QLabel* m_detail = nullptr;
    charts::ChartView* m_chart = nullptr;
    RuleBars* m_freed = nullptr;
    QWidget* m_logOnly = nullptr;
    RuleBars* m_logOnlyBars = nullptr;
    QPushButton* m_show = nullptr;
};

} // namespace pelmora
