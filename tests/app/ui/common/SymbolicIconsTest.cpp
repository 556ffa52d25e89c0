#include "app/model/AppModel.h"
#include "app/ui/Palettes.h"
#include "app/ui/common/EmptyState.h"
#include "app/ui/panel/MenuBarPanel.h"
#include "app/ui/shell/MainWindow.h"
#include "app/ui/shell/SectionViews.h"
#include "app/ui/shell/ShellTesting.h"
#include "app/ui/shell/Sidebar.h"

#include <QIcon>
#include <QStandardPaths>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace pelmora {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// An icon theme whose symbolic folder is a full square in the gray that symbolic icons are drawn in,
// beside a full-colour yellow folder: only the first may show, and only in the text's colour.
class SymbolicTheme : public ::testing::Test {
protected:
    static constexpr const char* theme = "pelmora-symbolic-test";

    void SetUp() override {
        auto data =
            fs::path(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString());
        m_root = data / "icons" / theme;
        fs::create_directories(m_root / "scalable/places");
        writeSquare(m_root / "scalable/places/folder-symbolic.svg", "#bebebe");
        writeSquare(m_root / "scalable/places/folder.svg", "#f0c000");
        m_before = QIcon::themeName();
        QIcon::setThemeName(QString::fromLatin1(theme));
    }
    void TearDown() override {
        QIcon::setThemeName(m_before);
        fs::remove_all(m_root);
    }

    static void writeSquare(const fs::path& file, const char* color) {
        std::ofstream(file) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">"
                            << "<rect width=\"16\" height=\"16\" fill=\"" << color << "\"/></svg>";
    }

    fs::path m_root;
    QString m_before;
};

QImage drawnAt16(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(16, 16), 1.0, mode).toImage();
}

// The sidebar, the empty states and the panel's footer draw one family of symbols, the theme's symbolic
// ones or ours, in the text's colour: under a light and a dark palette each stands out from what it lies
// on, on a selected row too.
TEST_F(SymbolicTheme, SymbolsReadOnLightAndDark) {
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        ApplicationPalette applied(palette);
        QColor window = palette.color(QPalette::Window);
        std::string where = window.name().toStdString();
        ModelHarness h;
        startQuietModel(h);
        MainWindow main(*h.model);
        main.resize(1280, 760);
        main.show();
        h.model->navigation().setSection(AppSection::rules);
        drainEvents();

        Sidebar* sidebar = main.sidebar();
        int rows = 0;
        for (int group = 0; group < sidebar->topLevelItemCount(); ++group)
            for (int i = 0; i < sidebar->topLevelItem(group)->childCount(); ++i) {
                QTreeWidgetItem* row = sidebar->topLevelItem(group)->child(i);
                std::string name = where + " " + row->text(0).toStdString();
                ++rows;
                QImage normal = drawnAt16(row->icon(0));
                EXPECT_GE(drawnContrast(normal, window), 3) << name;
                EXPECT_GE(drawnContrast(drawnAt16(row->icon(0), QIcon::Selected),
                                        palette.color(QPalette::Highlight)),
                          3)
                    << name << " selected";
                // The theme's symbolic folder, not its yellow one and not ours.
                if (row->text(0) == "Projects") {
                    EXPECT_EQ(solidPixels(normal).size(), 256u) << name;
                }
            }
        EXPECT_EQ(rows, 7);

        EmptyState* empty = nullptr;
        for (EmptyState* state : main.findChildren<EmptyState*>())
            if (state->isVisible())
                empty = state;
        ASSERT_NE(empty, nullptr) << where;
        EXPECT_GE(drawnContrast(empty->symbol().toImage(), window), 3) << where << " empty state";

        MenuBarPanel panel(panelParts(*h.model));
        for (QToolButton* button : {panel.settingsButton(), panel.quitButton()})
            EXPECT_GE(drawnContrast(drawnAt16(button->icon()), window), 3)
                << where << " " << button->accessibleName().toStdString();
    }
}

} // namespace
} // namespace pelmora
