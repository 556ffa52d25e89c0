#include "app/ui/processes/CellDelegate.h"
#include "app/ui/Ink.h"
#include "app/ui/Palettes.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTreeView>

namespace pelmora {
namespace {

// A table of figures as the Processes table shows them: right-aligned, one of them too long for its
// column, two rows selected, alternating rows.
std::unique_ptr<QTreeView> figuresTable(QStandardItemModel& model, bool ours) {
    const QStringList texts{"512 MB", "1,023 KB", "999.99 GB of 999.99 GB", "3h 59m", "12345", "Zero KB"};
    model.clear();
    model.setColumnCount(3);
    for (int row = 0; row < 6; ++row) {
        QList<QStandardItem*> cells;
        for (int column = 0; column < 3; ++column) {
            auto* cell = new QStandardItem(texts[(row + column) % texts.size()]);
            cell->setTextAlignment(column == 0 ? Qt::AlignLeft | Qt::AlignVCenter
                                               : Qt::AlignRight | Qt::AlignVCenter);
            cells << cell;
        }
        model.appendRow(cells);
    }
    auto view = std::make_unique<QTreeView>();
    view->setModel(&model);
    if (ours)
        view->setItemDelegate(new CellDelegate(view.get()));
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    view->setAlternatingRowColors(true);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->header()->resizeSection(0, 120);
    view->header()->resizeSection(1, 60);
    view->header()->resizeSection(2, 120);
    view->resize(340, 200);
    for (int row : {1, 4})
        view->selectionModel()->select(model.index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->show();
    return view;
}

// Cells drawn with their texts laid out once look as Qt's own delegate draws them: the same backgrounds,
// selected or not, the same texts in the same colours and places, shortened alike, light and dark.
TEST(CellDelegate, DrawsCellsAsQtsOwnDelegateDoes) {
    for (bool dark : {false, true}) {
        testing::ApplicationPalette palette(dark ? testing::darkPalette() : testing::lightPalette());
        QStandardItemModel qtModel, ourModel;
        auto qt = figuresTable(qtModel, false);
        auto ours = figuresTable(ourModel, true);
        QImage expected = testing::pictureOf(*qt->viewport());
        QImage drawn = testing::pictureOf(*ours->viewport());
        ASSERT_EQ(expected.size(), drawn.size());
        int differing = 0;
        QRect where;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x)
                if (expected.pixel(x, y) != drawn.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(differing, 0) << (dark ? "dark" : "light") << ", within " << where.x() << "," << where.y()
                                << " " << where.width() << "x" << where.height();
    }
}

} // namespace
} // namespace pelmora
