#pragma once

#include "app/ui/common/AppIcons.h"

#include <QRect>
#include <QWidget>

#include <array>
#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace pelmora {

class ActivityLog;
class CpuSummary;
class ElidedLabel;
class MachineHistory;
class MemorySummary;
class Navigation;
class ProcessLines;
class RuleBook;
class Suggestions;

// The tray's pop-up: memory and CPU at a glance, the largest apps, the first suggestions, the last rule
// activity and the ways on. A frameless pop-up 340 wide that closes when it loses focus or on Esc. It
// builds its rows when it opens and on every new sample while open, never while hidden. On a screen lower
// than its content it takes the screen's free height, its rows scrolling above the footer.
class MenuBarPanel : public QWidget {
    Q_OBJECT

public:
    // Its width in the usual font; a large one widens it as far as its fixed texts need.
    static constexpr int panelWidth = 340;

    // The parts the panel shows; it pauses the rules and opens sections.
    struct Parts {
        const ProcessLines& lines;
        const MachineHistory& machine;
        const Suggestions& suggestions;
        const ActivityLog& activityLog;
        RuleBook& ruleBook;
        Navigation& navigation;
    };
    explicit MenuBarPanel(Parts parts, QWidget* parent = nullptr);

    // Opens the panel at the tray icon's place on screen, an empty rectangle when that is unknown; then
    // at the pointer that clicked the icon, when known.
    void popUp(const QRect& icon, std::optional<QPoint> pointer = std::nullopt);

    // The panel's parts, for those who check what it shows.
    struct LargestRow {
        QWidget* row = nullptr;
        QLabel* icon = nullptr;
        ElidedLabel* title = nullptr;
        QLabel* unused = nullptr;
        QLabel* memory = nullptr;
    };
    struct SuggestionRow {
        QWidget* row = nullptr;
        ElidedLabel* title = nullptr;
        QLabel* kind = nullptr;
        QLabel* size = nullptr;
    };
    MemorySummary* memory() const { return m_memory; }
    CpuSummary* cpu() const { return m_cpu; }
    const std::array<LargestRow, 7>& largestRows() const { return m_largest; }
    QWidget* suggestionsBlock() const { return m_suggestions; }
    QPushButton* showButton() const { return m_show; }
    const std::array<SuggestionRow, 3>& suggestionRows() const { return m_suggestionRows; }
    QWidget* activityBlock() const { return m_activity; }
    QLabel* activityText() const { return m_activityText; }
    QLabel* activityDate() const { return m_activityDate; }
    QPushButton* openButton() const { return m_open; }
    QCheckBox* pauseBox() const { return m_pause; }
    QToolButton* settingsButton() const { return m_settings; }
    QToolButton* quitButton() const { return m_quit; }

signals:
    void mainWindowRequested();
    void settingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // The free area of the screen the panel opens on: that of the icon's screen, else the pointer's.
    virtual QRect freeArea() const;

private:
    QWidget* buildLargest();
    QWidget* buildSuggestions();
    QWidget* buildActivity();
    QWidget* buildFooter();
    void rebuild();
    void modelChanged();
    // As tall as its content, or the screen's free height with the content scrolling; then placed.
    void fit();
    void place();
    void openMainWindow();

    Parts m_parts;
    AppIcons m_icons;
    QRect m_icon;
    std::optional<QPoint> m_pointer;
    MemorySummary* m_memory;
    CpuSummary* m_cpu;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_body = nullptr;
    QWidget* m_bottom = nullptr;
    std::array<LargestRow, 7> m_largest;
    QWidget* m_suggestions = nullptr;
    QWidget* m_suggestionsDivider = nullptr;
    QPushButton* m_show = nullptr;
    std::array<SuggestionRow, 3> m_suggestionRows;
    QWidget* m_activity = nullptr;
    QWidget* m_activityDivider = nullptr;
    QLabel* m_activityText = nullptr;
    QLabel* m_activityDate = nullptr;
    QPushButton* m_open = nullptr;
    QCheckBox* m_pause = nullptr;
    QToolButton* m_settings = nullptr;
    QToolButton* m_quit = nullptr;
};

} // namespace pelmora
