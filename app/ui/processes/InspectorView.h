#pragma once

#include "app/model/processes/Line.h"
#include "core/model/ProcessTarget.h"

#include <QWidget>

#include <optional>
#include <vector>

class QLabel;
class QPushButton;

namespace pelmora {

class FactList;
class ProcessControl;
class ProcessLines;
namespace charts {
struct Chart;
class ChartView;
} // namespace charts

// What is known of the one selected line: its figures, its recent memory and CPU, the facts of its
// process and what can be done to it. Built afresh from each sample's line; the listening ports are read
// once per selected process, away from the main thread.
class InspectorView : public QWidget {
    Q_OBJECT

public:
    InspectorView(const ProcessLines& lines, ProcessControl& control, QWidget* parent = nullptr);

    void setLine(const Line& line);
    const Line& line() const { return m_line; }
    const std::vector<int>& ports() const { return m_ports; }

    QLabel* header() const { return m_header; }
    FactList* facts() const { return m_facts; }
    FactList* processFacts() const { return m_processFacts; }
    QWidget* processSection() const { return m_processSection; }
    QWidget* chartsSection() const { return m_chartsSection; }
    charts::ChartView* memoryChart() const { return m_memoryChart; }
    charts::ChartView* cpuChart() const { return m_cpuChart; }
    QPushButton* quitButton() const { return m_quit; }
    QPushButton* relaunchButton() const { return m_relaunch; }
    QPushButton* terminateButton() const { return m_terminate; }
    QPushButton* forceQuitButton() const { return m_forceQuit; }
    QPushButton* priorityButton() const { return m_priority; }
    // Says why the buttons are missing when nothing may act on the line.
    QLabel* leftAloneLabel() const { return m_leftAlone; }
    // Says why the line is still in the background after a refused restore.
    QLabel* priorityNote() const { return m_priorityNote; }

signals:
    // The user asked to force quit the line: the table asks first.
    void forceQuitRequested(const pelmora::Line& line);

private:
    void refresh();
    void placeCharts(charts::Chart memory, charts::Chart cpu);
    void readPorts();
    void portsRead(const ProcessTarget& target, std::vector<int> ports);

    const ProcessLines& m_lines;
    ProcessControl& m_control;
    Line m_line;
    std::optional<ProcessTarget> m_portsOf;
    std::vector<int> m_ports;

    QLabel* m_header;
    FactList* m_facts;
    QWidget* m_chartsSection;
    QLabel* m_memoryTitle;
    charts::ChartView* m_memoryChart;
    charts::ChartView* m_cpuChart;
    QWidget* m_processSection;
    FactList* m_processFacts;
    QPushButton* m_quit;
    QPushButton* m_relaunch;
    QPushButton* m_terminate;
    QPushButton* m_forceQuit;
    QPushButton* m_priority;
    QLabel* m_leftAlone;
    QLabel* m_priorityNote;
};

} // namespace pelmora
