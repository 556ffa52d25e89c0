#include "ChartPixels.h"
#include "Ink.h"
#include "Palettes.h"
#include "UiWorld.h"

#include "app/ui/activity/ActivityView.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/MemorySummary.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/Tone.h"
#include "app/ui/history/HistoryView.h"
#include "app/ui/processes/InspectorView.h"
#include "app/ui/processes/ProcessesView.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include <string>
#include <vector>

namespace pelmora {
namespace {

// What tells a series from the others, as seen, and the ground it is seen on.
struct SeriesSeen {
    std::string series;
    QColor fill;
    QColor ground;
};

// How far a mark stands apart from what it is drawn on, next to or over.
struct Apart {
    std::string mark;
    double contrast;
};

std::string themeOf(bool dark) {
    return dark ? "dark" : "light";
}

// Each legend mark of History's legends (a swatch before its text), and the gap after it, which shows the
// legend's ground.
void historyMarks(QWidget* legend, const QImage& window, std::vector<SeriesSeen>& seen) {
    auto labels = legend->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (int i = 0; i + 1 < labels.size(); i += 2) {
        QLabel* mark = labels[i];
        QRect at(mark->mapTo(legend->window(), QPoint()), mark->size());
        seen.push_back({"History's mark of " + labels[i + 1]->text().toStdString(),
                        window.pixelColor(at.center()), window.pixelColor(at.right() + 3, at.center().y())});
    }
}

// The chart's line layers.
std::vector<const charts::LineSeries*> linesOf(const charts::Chart& chart) {
    std::vector<const charts::LineSeries*> lines;
    for (const auto& layer : chart.layers)
        if (auto* line = std::get_if<charts::LineSeries>(&layer))
            lines.push_back(line);
    return lines;
}

// A point of the line half-way along it, away from the focus line at the newest moment.
std::size_t middleOf(const charts::LineSeries& line) {
    return line.xs.size() / 2;
}

// The demo's windows, each as a user sees it in a theme: History, the CPU and memory blocks, Processes with
// its inspector on the selected project, and the main window on Activity.
struct Shown {
    explicit Shown(testing::UiWorld& world)
        : history(world.model().processLines(), world.model().machineHistory(), world.model().activityLog(),
                  world.model().settings()),
          cpu(world.model().processLines()),
          memory(world.model().processLines(), world.model().machineHistory()),
          processes(world.model().processLines(), world.model().processControl(),
                    world.model().machineHistory(), world.model().ruleBook(), world.model().desktop(),
                    world.model().navigation(), world.model().settings()) {
        history.resize(1000, 900);
        history.show();
        cpu.resize(340, cpu.sizeHint().height());
        cpu.show();
        memory.resize(340, memory.sizeHint().height());
        memory.show();
        // Tall enough for the inspector's charts under its facts.
        processes.resize(1280, 1800);
        processes.show();
        // The inspector on a line with a history to chart.
        for (const Line& line : processes.lines()) {
            world.model().processLines().setSelectedLines({line.id});
            testing::drainEvents();
            if (processes.inspector()->chartsSection()->isVisible())
                break;
        }
        testing::drainEvents();
    }
    charts::ChartView* inspectorMemory() const { return processes.inspector()->memoryChart(); }
    charts::ChartView* inspectorCpu() const { return processes.inspector()->cpuChart(); }

    HistoryView history;
    CpuSummary cpu;
    MemorySummary memory;
    ProcessesView processes;
};

// Every area and legend mark that tells one series from another, in History, in the CPU block and in the
// inspector, and the stripes that mark pressure in History, on the ground around them, in a light and a
// dark theme: each stands 3 to 1 apart from its ground, the least for a shape to be seen.
TEST(SeriesFills, EveryAreaAndLegendMarkStandsApartFromItsGround) {
    for (bool dark : {false, true}) {
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        testing::UiWorld world;
        // The demo machine has performance and efficiency cores.
        ASSERT_TRUE(world.start(true));
        Shown shown(world);
        std::vector<SeriesSeen> seen;

        HistoryView& history = shown.history;
        ASSERT_FALSE(history.showsEmptyState());
        QImage historyPicture = testing::pictureOf(history);
        QColor historyGround = history.palette().color(QPalette::Window);
        // Away from the pressure bands, which tint the ground.
        auto outsideBands = [&](double x) {
            for (const auto& band : history.figures().bands)
                if (x >= band.start.seconds - 120 && x <= band.end.seconds + 120)
                    return false;
            return true;
        };
        struct Area {
            std::string series;
            charts::ChartView* chart;
            std::size_t layer;
        };
        for (const Area& area : {Area{"History's Used area", history.memoryChart(), 0},
                                 Area{"History's efficiency area", history.cpuChart(), 0},
                                 Area{"History's performance area", history.cpuChart(), 1}}) {
            auto span = testing::thickest(area.chart->chart(), area.layer, outsideBands);
            ASSERT_TRUE(span) << area.series;
            seen.push_back(
                {area.series, testing::areaSeen(historyPicture, *area.chart, *span), historyGround});
        }
        historyMarks(history.memoryLegend(), historyPicture, seen);
        historyMarks(history.cpuLegend(), historyPicture, seen);
        // The demo's last twenty minutes were under pressure: their stripe along the top of the plot.
        ASSERT_FALSE(history.figures().bands.empty());
        const auto& band = history.figures().bands.front();
        seen.push_back({"History's stripe of pressure",
                        testing::stripeSeen(historyPicture, *history.memoryChart(),
                                            (band.start.seconds + band.end.seconds) / 2),
                        testing::groundAbove(historyPicture, *history.memoryChart())});

        CpuSummary& cpu = shown.cpu;
        ASSERT_TRUE(cpu.chart()->isVisibleTo(&cpu));
        QImage cpuPicture = testing::pictureOf(cpu);
        QColor cpuGround = cpu.palette().color(QPalette::Window);
        for (std::size_t layer : {0u, 1u}) {
            auto span = testing::thickest(cpu.chart()->chart(), layer);
            ASSERT_TRUE(span);
            seen.push_back(
                {layer == 0 ? "the CPU block's efficiency area" : "the CPU block's performance area",
                 testing::areaSeen(cpuPicture, *cpu.chart(), *span), cpuGround});
        }
        for (int row = 0; row < cpu.grid()->rowCount(); ++row) {
            PressureLabel* label = cpu.grid()->cells(row).label;
            if (!label->markShown())
                continue;
            QRect title(label->title()->mapTo(&cpu, QPoint()), label->title()->size());
            // The mark stands before the title, as tall as two thirds of its line.
            QPoint mark(label->mapTo(&cpu, QPoint()).x() + 3, title.center().y());
            seen.push_back({"the CPU block's mark of " + label->text().toStdString(),
                            cpuPicture.pixelColor(mark),
                            cpuPicture.pixelColor(title.left() - 2, title.center().y())});
        }

        ASSERT_TRUE(shown.processes.inspector()->chartsSection()->isVisible());
        QImage processesPicture = testing::pictureOf(shown.processes);
        for (charts::ChartView* chart : {shown.inspectorMemory(), shown.inspectorCpu()}) {
            auto span = testing::thickest(chart->chart(), 0);
            ASSERT_TRUE(span);
            seen.push_back({"the inspector's " + chart->accessibleName().toStdString(),
                            testing::areaSeen(processesPicture, *chart, *span),
                            testing::groundAbove(processesPicture, *chart)});
        }

        for (const auto& s : seen) {
            EXPECT_GE(contrast(s.fill, s.ground), 3)
                << s.series << ", " << themeOf(dark) << ": " << s.fill.name().toStdString() << " on "
                << s.ground.name().toStdString();
        }
    }
}

// Where marks differ in hue alone, something that stands 3 to 1 apart from each runs between them: the
// Compressed and Swap lines where they cross History's Used area and the inspector's memory area, and the
// efficiency and performance areas stacked in History and in the CPU block.
TEST(SeriesFills, LinesAndStackedAreasStandApartFromWhatTheyCross) {
    for (bool dark : {false, true}) {
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        testing::UiWorld world;
        ASSERT_TRUE(world.start(true));
        Shown shown(world);
        std::vector<Apart> apart;

        QImage historyPicture = testing::pictureOf(shown.history);
        QImage processesPicture = testing::pictureOf(shown.processes);
        QImage cpuPicture = testing::pictureOf(shown.cpu);
        struct Crossing {
            std::string chart;
            charts::ChartView* view;
            const QImage& picture;
        };
        for (const Crossing& crossing :
             {Crossing{"History's memory", shown.history.memoryChart(), historyPicture},
              Crossing{"the inspector's memory", shown.inspectorMemory(), processesPicture}}) {
            auto lines = linesOf(crossing.view->chart());
            ASSERT_FALSE(lines.empty()) << crossing.chart;
            auto area = testing::thickest(crossing.view->chart(), 0);
            ASSERT_TRUE(area);
            for (const charts::LineSeries* line : lines) {
                std::size_t at = middleOf(*line);
                // Inside the area, so that what the line is drawn over is the area's fill.
                ASSERT_LT(line->ys[at], area->high) << crossing.chart;
                auto seen = testing::lineSeen(crossing.picture, *crossing.view, *line, at);
                apart.push_back({crossing.chart + " chart's line in " + line->color.name().toStdString() +
                                     ", what lies above it",
                                 seen.above});
                apart.push_back({crossing.chart + " chart's line in " + line->color.name().toStdString() +
                                     ", what lies below it",
                                 seen.below});
            }
        }
        for (auto [chart, picture, name] :
             {std::tuple{shown.history.cpuChart(), &historyPicture, "History's CPU chart"},
              std::tuple{shown.cpu.chart(), &cpuPicture, "the CPU block's chart"}})
            apart.push_back({std::string(name) + ": efficiency and performance areas",
                             testing::layersApart(*picture, *chart)});

        for (const auto& a : apart)
            EXPECT_GE(a.contrast, 3) << a.mark << ", " << themeOf(dark);
    }
}

// Text reads 4.5 to 1 on the ground it is drawn on, light and dark, as rendered: the sidebar's headings,
// the memory block's labels and figures with the swap growth in orange, the CPU block's labels, History's
// legends and its notes.
TEST(SeriesFills, TextBesideTheChartsAndInTheSidebarReadsOnItsGround) {
    for (bool dark : {false, true}) {
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        testing::UiWorld world;
        ASSERT_TRUE(world.start(true));
        ASSERT_TRUE(world.model().machineHistory().memoryTight());
        Shown shown(world);
        std::vector<Apart> read;

        for (QWidget* view : std::initializer_list<QWidget*>{&shown.memory, &shown.cpu, &shown.history}) {
            QImage picture = testing::pictureOf(*view);
            for (QLabel* label : view->findChildren<QLabel*>()) {
                // Scrolled out of sight, a label is not drawn.
                if (!label->isVisible() || label->text().isEmpty() ||
                    label->visibleRegion() != QRegion(label->rect()))
                    continue;
                QRect at(label->mapTo(view, QPoint()), label->size());
                read.push_back(
                    {"\"" + label->text().toStdString() + "\"", testing::strongestInk(picture, at)});
            }
        }
        QLabel* growth = shown.memory.grid()->cells(2).note;
        ASSERT_TRUE(growth->isVisible());
        ASSERT_TRUE(growth->text().startsWith(QStringLiteral("up "))) << growth->text().toStdString();

        MainWindow window(world.model());
        window.resize(1280, 760);
        window.show();
        testing::drainEvents();
        Sidebar* sidebar = window.sidebar();
        QImage picture = testing::pictureOf(window);
        for (int i = 0; i < sidebar->topLevelItemCount(); ++i) {
            QTreeWidgetItem* heading = sidebar->topLevelItem(i);
            QRect at(sidebar->viewport()->mapTo(&window, QPoint()) +
                         sidebar->visualItemRect(heading).topLeft(),
                     sidebar->visualItemRect(heading).size());
            read.push_back({"the sidebar's heading \"" + heading->text(0).toStdString() + "\"",
                            testing::strongestInk(picture, at)});
        }

        for (const auto& text : read)
            EXPECT_GE(text.contrast, 4.5) << text.mark << ", " << themeOf(dark);
    }
}

// A toolbar too narrow for its items puts them behind its overflow button, whose arrows stand 3 to 1 apart
// from the button in a light and a dark theme.
TEST(SeriesFills, TheToolbarsOverflowButtonStandsOutOfItsGround) {
    for (bool dark : {false, true}) {
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        testing::UiWorld world;
        ASSERT_TRUE(world.start(true));
        ActivityView activity(world.model().activityLog(), world.model().settings());
        activity.resize(200, 300);
        activity.show();
        testing::drainEvents();
        auto* toolbar = activity.findChild<QToolBar*>();
        ASSERT_NE(toolbar, nullptr);
        QToolButton* overflow = nullptr;
        for (auto* button : toolbar->findChildren<QToolButton*>())
            if (button->objectName() == QStringLiteral("qt_toolbar_ext_button") && button->isVisible())
                overflow = button;
        ASSERT_NE(overflow, nullptr) << "the toolbar overflows";
        QImage picture = testing::pictureOf(activity);
        QRect at(overflow->mapTo(&activity, QPoint()), overflow->size());
        EXPECT_GE(testing::strongestInk(picture, at), 3) << themeOf(dark);
    }
}

} // namespace
} // namespace pelmora
