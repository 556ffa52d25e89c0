#pragma once

#include <QWidget>

class QPushButton;

namespace pelmora {

class CpuSummary;
class MachineHistory;
class MemorySummary;
class Navigation;
class ProcessLines;

// The bar under the process table: the machine's memory and CPU blocks and the way to the history.
class SystemStrip : public QWidget {
    Q_OBJECT

public:
    SystemStrip(const ProcessLines& lines, const MachineHistory& machine, Navigation& navigation,
                QWidget* parent = nullptr);

    MemorySummary* memory() const { return m_memory; }
    CpuSummary* cpu() const { return m_cpu; }
    QPushButton* historyButton() const { return m_history; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QWidget* m_content = nullptr;
    MemorySummary* m_memory;
    CpuSummary* m_cpu;
    QPushButton* m_history;
};

} // namespace pelmora
