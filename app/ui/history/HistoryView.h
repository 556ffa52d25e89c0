#pragma once

#include "app/ui/common/AppIcons.h"
#include "app/ui/common/RefreshOnShow.h"
#include "app/ui/history/HistoryFigures.h"
#include "app/ui/history/HistoryRange.h"
#include "app/ui/history/MomentFigures.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;

namespace pelmora {

class ActivityLog;
class MachineHistory;
class ProcessLines;
class Settings;
class EmptyState;
class MomentDetail;
class SegmentedPicker;
namespace charts {
class ChartView;
}

// The History section: memory and CPU over the chosen look-back, the pressure bands, and the detail of
// the moment in focus, the newest one until the user clicks another in a chart. The look-back is a
// setting; the picked date lasts until the look-back changes. Follows the model while shown only.
class HistoryView : public QWidget {
    Q_OBJECT

public:
    HistoryView(const ProcessLines& lines, const MachineHistory& machine, ActivityLog& activityLog,
                Settings& settings, QWidget* parent = nullptr);

    HistoryRange range() const { return m_range; }
    const std::optional<Date>& selected() const { return m_selected; }
    const HistoryFigures& figures() const { return m_figures; }
    bool showsEmptyState() const;

    SegmentedPicker* rangePicker() const { return m_picker; }
    EmptyState* emptyState() const { return m_empty; }
    charts::ChartView* memoryChart() const { return m_memoryChart; }
    charts::ChartView* cpuChart() const { return m_cpuChart; }
    MomentDetail* detail() const { return m_detail; }
    // How much is recorded yet, while that is less than the look-back.
    QLabel* recordedNote() const { return m_recorded; }
    // What the colours of each chart stand for.
    QWidget* memoryLegend() const { return m_memoryLegend; }
    QWidget* cpuLegend() const { return m_cpuLegend; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildCharts();
    void rangeChanged();
    void pick(charts::ChartView* chart, std::size_t index);
    void refresh();
    void drawCharts();
    // The rule actions around the focused moment, which follow the log rather than the charts.
    void showRules();
    // What the latest sample tells of the machine, which the moments do not record.
    MachineTraits machine() const;

    const ProcessLines& m_lines;
    const MachineHistory& m_machine;
    ActivityLog& m_activityLog;
    Settings& m_settings;
    AppIcons m_icons;
    HistoryRange m_range;
    std::optional<Date> m_selected;
    HistoryFigures m_figures;
    RefreshOnShow m_shown{this, [this] { refresh(); }};
    SegmentedPicker* m_picker = nullptr;
    QStackedWidget* m_pages = nullptr;
    EmptyState* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    charts::ChartView* m_memoryChart = nullptr;
    charts::ChartView* m_cpuChart = nullptr;
    MomentDetail* m_detail = nullptr;
    QLabel* m_recorded = nullptr;
    QWidget* m_memoryLegend = nullptr;
    QWidget* m_cpuLegend = nullptr;
};

} // namespace pelmora
