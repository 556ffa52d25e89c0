#include "app/ui/Rendered.h"
#include "app/ui/UiWorld.h"
#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/MemorySummary.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/charts/CapacityGauge.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/ElidedLabel.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>

namespace pelmora {
namespace {

using testing::GiB;

std::vector<std::string> shownLabels(const FigureGrid& grid) {
    std::vector<std::string> out;
    for (int i = 0; i < grid.rowCount(); ++i)
        out.push_back(grid.cells(i).label->text().toStdString());
    return out;
}

TEST(MemorySummary, ShowsTheLatestSample) {
    testing::UiWorld world;
    world.machine->memoryReading.pressureLevel = 2;
    ASSERT_TRUE(world.start());
    MemorySummary block(world.model().processLines(), world.model().machineHistory());
    block.show();

    auto expected = MemoryFigures::of({world.model().processLines().snapshot().memory,
                                       world.model().machineHistory().swapGrowth(),
                                       world.model().machineHistory().readBack(), true});
    EXPECT_EQ(block.pressureLabel()->text(), "Pressure elevated");
    EXPECT_EQ(block.pressureLabel()->color(), toneColor(Tone::yellow, block.palette()));
    EXPECT_EQ(block.gauge()->tint(), toneColor(Tone::yellow, block.palette()));
    EXPECT_DOUBLE_EQ(block.gauge()->fraction(), 0.5);
    EXPECT_EQ(block.gauge()->accessibleName(), "Memory used");
    EXPECT_EQ(block.gauge()->accessibleDescription().toStdString(), expected.gaugeAccessibleValue);
    ASSERT_EQ(shownLabels(*block.grid()), (std::vector<std::string>{"Used", "Compressed", "Swap"}));
    EXPECT_EQ(block.grid()->cells(0).value->fullText().toStdString(), expected.rows[0].value);
    // The machine compresses nothing: a word, whole, as swap says it has none, not a zero quantity.
    EXPECT_EQ(block.grid()->cells(1).value->text(), "None");
    EXPECT_EQ(testing::shownToolTip(*block.grid()->cells(0).valueCell).toStdString(), expected.rows[0].help);
    EXPECT_EQ(testing::shownToolTip(*block.pressureLabel()).toStdString(), expected.pressureHelp);
}

TEST(FigureGrid, RowsAreRefilledAndOnlyLegendsHaveAMark) {
    FigureGrid grid;
    FigureRow legend;
    legend.label = "Performance";
    legend.square = Tone::accent;
    legend.value = "2.3 of 8 cores";
    FigureRow swap;
    swap.label = "Swap";
    swap.value = "1 GB of 2 GB";
    swap.note = "up 64 MB in 15 min";
    swap.noteTone = Tone::orange;
    swap.help = "<b>help</b> & more";
    grid.setRows({legend, swap});
    grid.show();
    ASSERT_EQ(grid.rowCount(), 2);
    EXPECT_TRUE(grid.cells(0).label->markShown());
    // The mark is the fill of its series in the chart.
    EXPECT_EQ(grid.cells(0).label->color(),
              seriesFill(toneColor(Tone::accent, grid.palette()), grid.palette().color(QPalette::Window)));
    EXPECT_FALSE(grid.cells(1).label->markShown());
    EXPECT_TRUE(grid.cells(1).note->isVisible());
    EXPECT_EQ(grid.cells(1).note->text(), "up 64 MB in 15 min");
    EXPECT_EQ(grid.cells(1).note->palette().color(QPalette::WindowText),
              toneColor(Tone::orange, grid.palette()));
    EXPECT_EQ(testing::shownToolTip(*grid.cells(1).valueCell), "<b>help</b> & more");

    // Fewer rows later: the rest are hidden, not left showing old figures.
    auto* first = grid.cells(0).valueCell;
    grid.setRows({swap});
    EXPECT_EQ(grid.rowCount(), 1);
    EXPECT_EQ(grid.cells(0).valueCell, first);
    EXPECT_FALSE(grid.cells(0).label->markShown());
    EXPECT_FALSE(grid.cells(1).valueCell->isVisible());
}

// A figure never gets narrower than the widest it can read; its note stands beside it while the row has
// room for both, and under it, whole, where it has not.
TEST(FigureGrid, AFigureStaysWholeAndItsNoteGoesUnderItWhereTheRowIsNarrow) {
    FigureRow swap;
    swap.label = "Swap";
    swap.value = "1 GB of 2 GB";
    swap.widest = {"999.99 GB of 999.99 GB"};
    swap.note = "up 999.99 GB in 15 min";
    for (int width : {600, 260}) {
        QWidget window;
        auto* grid = new FigureGrid(&window);
        grid->setRows({swap});
        window.resize(width, 200);
        grid->setGeometry(0, 0, width, grid->heightForWidth(width));
        window.show();
        testing::drainEvents();
        const auto& cells = grid->cells(0);
        int widest =
            QFontMetrics(cells.value->font()).horizontalAdvance(QStringLiteral("999.99 GB of 999.99 GB"));
        EXPECT_GE(cells.value->width(), widest) << width;
        EXPECT_EQ(cells.value->text(), cells.value->fullText()) << width;
        QRect value = cells.value->geometry();
        QRect note = cells.note->geometry();
        EXPECT_GE(cells.note->width(), cells.note->sizeHint().width()) << width;
        EXPECT_LE(note.right(), cells.valueCell->width()) << width;
        EXPECT_LE(cells.valueCell->geometry().bottom(), grid->height()) << width;
        if (width == 600)
            EXPECT_EQ(note.top(), value.top()) << "beside";
        else
            EXPECT_GT(note.top(), value.bottom()) << "under";
    }
}

TEST(MemorySummary, HiddenItWaitsAndCatchesUpWhenShown) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    MemorySummary block(world.model().processLines(), world.model().machineHistory());
    block.show();
    EXPECT_EQ(block.pressureLabel()->text(), "Pressure normal");

    block.hide();
    world.machine->memoryReading.pressureLevel = 4;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(block.pressureLabel()->text(), "Pressure normal");
    EXPECT_EQ(block.figures().pressureTitle, "Pressure normal");

    block.show();
    EXPECT_EQ(block.pressureLabel()->text(), "Pressure critical");
    EXPECT_EQ(block.gauge()->tint(), toneColor(Tone::red, block.palette()));

    // Shown, it follows every sample.
    world.machine->memoryReading.pressureLevel = 1;
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(block.pressureLabel()->text(), "Pressure normal");
}

TEST(CpuSummary, ChartFromTheSecondSampleAndBusiestOnlyWhenGiven) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    CpuSummary block(world.model().processLines());
    block.show();
    // One point of load history: no chart, no peak.
    EXPECT_FALSE(block.chart()->isVisibleTo(&block));
    EXPECT_EQ(shownLabels(*block.grid()), (std::vector<std::string>{"User", "System"}));

    world.busy(0.5);
    ASSERT_TRUE(world.tick());
    EXPECT_TRUE(block.chart()->isVisibleTo(&block));
    EXPECT_EQ(shownLabels(*block.grid()), (std::vector<std::string>{"User", "System", "Peak"}));
    EXPECT_EQ(block.loadLabel()->text().toStdString(),
              CpuFigures::load(world.model().processLines().snapshot().cpu));
    EXPECT_EQ(block.loadLabel()->text().toStdString().substr(0, 3), "1.0");
    EXPECT_EQ(block.chart()->accessibleDescription(), block.loadLabel()->text() + " busy now");
    EXPECT_EQ(block.chart()->height(), 40);

    block.setBusiest(BusiestLine{"Builder", 150});
    ASSERT_EQ(block.grid()->rowCount(), 4);
    EXPECT_EQ(block.grid()->cells(3).label->text(), "Busiest");
    EXPECT_EQ(block.grid()->cells(3).value->fullText().toStdString(), "Builder, 1.5 cores");
    block.setBusiest(BusiestLine{"Builder", 9.99});
    EXPECT_EQ(block.grid()->rowCount(), 3);
    block.setBusiest(std::nullopt);
    EXPECT_EQ(block.grid()->rowCount(), 3);
}

TEST(CpuSummary, HiddenItDoesNoWorkPerSample) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start());
    CpuSummary block(world.model().processLines());
    auto before = block.figures().loadText;
    world.busy(1.0);
    ASSERT_TRUE(world.tick());
    EXPECT_EQ(block.figures().loadText, before);
    EXPECT_FALSE(block.figures().showsChart);
    block.show();
    EXPECT_EQ(block.figures().loadText.substr(0, 3), "2.0");
    EXPECT_TRUE(block.figures().showsChart);
}

TEST(Blocks, ShowTheDemoWorld) {
    testing::UiWorld world;
    ASSERT_TRUE(world.start(true));
    AppModel& model = world.model();
    MemorySummary memory(model.processLines(), model.machineHistory());
    CpuSummary cpu(model.processLines());
    memory.show();
    cpu.show();

    auto figures =
        MemoryFigures::of({model.processLines().snapshot().memory, model.machineHistory().swapGrowth(),
                           model.machineHistory().readBack(), true});
    EXPECT_GT(memory.gauge()->fraction(), 0);
    EXPECT_EQ(memory.pressureLabel()->text().toStdString(), figures.pressureTitle);
    ASSERT_EQ(memory.grid()->rowCount(), static_cast<int>(figures.rows.size()));
    // The demo's swap grows fast while memory is tight: the growth shows, in orange.
    const auto& swap = memory.grid()->cells(2);
    EXPECT_TRUE(swap.note->isVisible());
    EXPECT_EQ(swap.note->text().toStdString(), *figures.rows[2].note);
    EXPECT_EQ(swap.note->palette().color(QPalette::WindowText), toneColor(Tone::orange, memory.palette()));

    EXPECT_TRUE(cpu.chart()->isVisibleTo(&cpu));
    EXPECT_EQ(cpu.loadLabel()->text().toStdString(), CpuFigures::load(model.processLines().snapshot().cpu));
    EXPECT_EQ(shownLabels(*cpu.grid()).back(), "Peak");
}

} // namespace
} // namespace pelmora
