#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace pelmora {

// Keeps a view current only while it is seen: a change refreshes a visible view at once and marks a
// hidden one stale, and a stale view refreshes as it is shown. A view is stale until it is first shown,
// so that one built early and shown later catches up with whatever happened in between.
class RefreshOnShow : public QObject {
public:
    RefreshOnShow(QWidget* view, std::function<void()> refresh);

    // Each emission of the signal is a change.
    template <class Sender, class Signal>
    void follow(const Sender* sender, Signal signal) {
        connect(sender, signal, this, [this] { changed(); });
    }

    // The same, with a narrower update for a view that is current; a stale one refreshes in full.
    template <class Sender, class Signal>
    void follow(const Sender* sender, Signal signal, std::function<void()> update) {
        connect(sender, signal, this, [this, update = std::move(update)] { changed(update); });
    }

    void changed();
    bool stale() const { return m_stale; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void changed(const std::function<void()>& update);
    void refresh();

    QWidget* m_view;
    std::function<void()> m_refresh;
    bool m_stale = true;
};

} // namespace pelmora
