#include "ChartPixels.h"
#include "Ink.h"
#include "Palettes.h"
#include "UiWorld.h"

#include "app/ui/blocks/CpuSummary.h"
#include "app/ui/blocks/FigureGrid.h"
#include "app/ui/blocks/PressureLabel.h"
#include "app/ui/charts/ChartView.h"
#include "app/ui/common/Tone.h"
#include "app/ui/history/HistoryView.h"

#include <gtest/gtest.h>

#include <QLabel>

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

// Every area and legend mark that tells one series from another, in History and in the CPU block, on the
// ground around it, in a light and a dark theme: each stands 3 to 1 apart from its ground, the least for
// a shape to be seen.
TEST(SeriesFills, EveryAreaAndLegendMarkStandsApartFromItsGround) {
    for (bool dark : {false, true}) {
        const std::string theme = dark ? "dark" : "light";
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        testing::UiWorld world;
        // The demo machine has performance and efficiency cores.
        ASSERT_TRUE(world.start(true));
        std::vector<SeriesSeen> seen;

        HistoryView history(world.model());
        history.resize(1000, 900);
        history.show();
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

        CpuSummary cpu(world.model());
        cpu.resize(340, cpu.sizeHint().height());
        cpu.show();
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

        for (const auto& s : seen) {
            EXPECT_GE(contrast(s.fill, s.ground), 3)
                << s.series << ", " << theme << ": " << s.fill.name().toStdString() << " on "
                << s.ground.name().toStdString();
        }
    }
}

} // namespace
} // namespace pelmora
