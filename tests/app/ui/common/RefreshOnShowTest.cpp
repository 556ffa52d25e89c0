#include "app/ui/common/RefreshOnShow.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QStackedWidget>

namespace pelmora {
namespace {

// A page of a stack, as the sections are, that counts its full refreshes and its narrower updates; a
// line edit's text plays the model.
struct ShownPage {
    QStackedWidget window;
    QWidget* other = new QWidget(&window);
    QWidget* view = new QWidget(&window);
    QLineEdit model;
    QLineEdit live;
    int refreshes = 0;
    int updates = 0;
    RefreshOnShow shown{view, [this] { ++refreshes; }};

    ShownPage() {
        window.addWidget(other);
        window.addWidget(view);
        shown.follow(&model, &QLineEdit::textChanged);
        shown.follow(&live, &QLineEdit::textChanged, [this] { ++updates; });
    }
};

TEST(RefreshOnShow, AHiddenViewWaitsAndCatchesUpOnceWhenShown) {
    ShownPage page;
    page.window.show();
    EXPECT_FALSE(page.view->isVisible());
    page.model.setText("a");
    page.live.setText("a");
    page.model.setText("b");
    EXPECT_EQ(page.refreshes, 0);
    EXPECT_EQ(page.updates, 0);
    EXPECT_TRUE(page.shown.stale());

    page.window.setCurrentWidget(page.view);
    EXPECT_EQ(page.refreshes, 1);
    EXPECT_FALSE(page.shown.stale());

    // Shown, every change lands at once, the narrower one as itself.
    page.model.setText("c");
    page.live.setText("b");
    EXPECT_EQ(page.refreshes, 2);
    EXPECT_EQ(page.updates, 1);

    // Shown again with nothing new: no work.
    page.window.setCurrentWidget(page.other);
    page.window.setCurrentWidget(page.view);
    EXPECT_EQ(page.refreshes, 2);

    // A narrower change while hidden still ends in a full refresh.
    page.window.setCurrentWidget(page.other);
    page.live.setText("c");
    page.window.setCurrentWidget(page.view);
    EXPECT_EQ(page.refreshes, 3);
    EXPECT_EQ(page.updates, 1);
}

// Whatever a view was built from may have moved on before it is first seen, signalled or not.
TEST(RefreshOnShow, AViewIsStaleUntilFirstShown) {
    ShownPage page;
    EXPECT_TRUE(page.shown.stale());
    page.window.setCurrentWidget(page.view);
    page.window.show();
    EXPECT_EQ(page.refreshes, 1);
    page.window.hide();
    page.window.show();
    EXPECT_EQ(page.refreshes, 1);
}

} // namespace
} // namespace pelmora
