#pragma once

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace pelmora::testing {

// A dialog shown for a window stands over it: its parent lies in that window, and the window system knows
// the window as its transient parent, so that a compositor shows the dialog with the window (on its
// workspace, above it) rather than wherever a new window goes.
inline ::testing::AssertionResult standsOver(const QWidget* dialog, const QWidget* window) {
    if (!dialog || !dialog->isVisible())
        return ::testing::AssertionFailure() << "no dialog shown";
    if (!dialog->isWindow() || !dialog->parentWidget() || dialog->parentWidget()->window() != window)
        return ::testing::AssertionFailure() << "its parent is not in the window";
    if (!dialog->windowHandle() || !window->windowHandle() ||
        dialog->windowHandle()->transientParent() != window->windowHandle())
        return ::testing::AssertionFailure() << "the window system does not know it as the window's";
    return ::testing::AssertionSuccess();
}

} // namespace pelmora::testing
