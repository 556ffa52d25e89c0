#include "app/desktop/X11Activations.h"

#include "app/desktop/X11Display.h"

#include <QMetaObject>

#include <QString>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <poll.h>

namespace pelmora {

namespace {

constexpr const char* noWindowManagerTells = "no window manager tells which window is active";

} // namespace

X11Activations::X11Activations(AppLookup lookup, const std::string& display,
                               std::shared_ptr<const Clock> clock, std::shared_ptr<SessionWindows> windows,
                               std::shared_ptr<linux_::LinuxAppResolver> apps)
    : ReportedActivations(ActivationSource::x11, WindowApps(std::move(lookup), nullptr, std::move(apps)),
                          std::move(clock)),
      m_windows(std::move(windows)) {
    // The server is reached and asked on a thread of its own, and waited for a while only: one that
    // does not answer must not hold the window's thread. Given up on, that thread ends by itself once
    // the server answers, with the connection it made.
    struct Start {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        std::unique_ptr<X11Display> display;
        View now;
    };
    auto start = std::make_shared<Start>();
    std::thread([start, display] {
        auto reached = X11Display::connect(display);
        View now;
        if (reached) {
            reached->watchRoot();
            now = lookAt(*reached, reached->windowManagerTellsActiveWindow());
        }
        std::lock_guard lock(start->mutex);
        start->display = std::move(reached);
        start->now = now;
        start->finished = true;
        start->done.notify_all();
    }).detach();
    View now;
    {
        std::unique_lock lock(start->mutex);
        if (!start->done.wait_for(lock, std::chrono::milliseconds(answerMilliseconds),
                                  [&] { return start->finished; })) {
            qCWarning(activationsLog).noquote()
                << QStringLiteral("The X server did not answer within %1 ms: the app in front is unknown")
                       .arg(answerMilliseconds);
            return;
        }
        m_display = std::move(start->display);
        now = start->now;
    }
    if (!m_display) {
        qCWarning(activationsLog) << "No X server to ask which app is in front";
        return;
    }
    if (!now.told)
        qCWarning(activationsLog).noquote()
            << "The app in front is unknown until a window manager tells which window is active "
               "(_NET_ACTIVE_WINDOW)";
    changed(now, this->now());
    m_thread = std::thread([this, now] { watch(now); });
}

X11Activations::~X11Activations() {
    if (m_thread.joinable()) {
        m_stop.raise();
        m_thread.join();
    }
    // Reports still queued for the main thread die with their receiver.
    m_receiver.reset();
}

X11Activations::View X11Activations::look(bool told) {
    return lookAt(*m_display, told);
}

X11Activations::View X11Activations::lookAt(X11Display& display, bool told) {
    View view;
    view.told = told;
    if (auto window = told ? display.activeWindow() : std::nullopt) {
        view.active = true;
        view.pid = display.windowPid(*window);
        auto names = display.windowClass(*window);
        if (!names.empty())
            view.appClass = std::move(names.front());
    }
    return view;
}

void X11Activations::changed(const View& view, Date at) {
    if (!view.told) {
        lose(noWindowManagerTells, noWindowManager);
        return;
    }
    seen(view.active ? std::optional(Window{view.pid, view.appClass}) : std::nullopt, at);
}

void X11Activations::listWindows(bool told, Listed& listed) {
    if (!m_windows)
        return;
    if (!told) {
        listed.clear();
        m_windows->tell(nullptr);
        return;
    }
    Listed now;
    auto list = std::make_shared<std::vector<platform::ShownWindow>>();
    for (xcb_window_t id : m_display->clientList()) {
        auto known = listed.find(id);
        platform::ShownWindow window;
        if (known != listed.end()) {
            window = std::move(known->second);
        } else {
            window.pid = m_display->windowPid(id).value_or(0);
            window.appIds = m_display->windowClass(id);
        }
        if (window.pid > 0)
            list->push_back(window);
        now.emplace(id, std::move(window));
    }
    listed = std::move(now);
    m_windows->tell(std::move(list));
}

void X11Activations::watch(View reported) {
    // Window managers clear the property for an instant between two windows; when it stays clear, no
    // X window is in front (under XWayland: a Wayland window is) and the frontmost app is unknown.
    constexpr int settleMilliseconds = 200;
    auto report = [&](const View& view) {
        if (view == reported)
            return;
        reported = view;
        // Dated here: the main thread may be busy.
        QMetaObject::invokeMethod(
            m_receiver.get(), [this, view, at = clock()->now()] { changed(view, at); }, Qt::QueuedConnection);
    };
    Listed listed;
    listWindows(reported.told, listed);
    // Unless Pelmora ends it, the watch ends only when the X server stops answering.
    auto stopped = [this, &listed] {
        listWindows(false, listed);
        QMetaObject::invokeMethod(
            m_receiver.get(), [this] { lose("the connection to the X server is lost"); },
            Qt::QueuedConnection);
    };
    xcb_connection_t* connection = m_display->connection();
    pollfd fds[2] = {{xcb_get_file_descriptor(connection), POLLIN, 0}, {m_stop.fd(), POLLIN, 0}};
    bool cleared = false;
    for (;;) {
        bool windowManagerChanged = false;
        bool activeChanged = false;
        bool listChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            windowManagerChanged = m_display->concernsWindowManager(event) || windowManagerChanged;
            activeChanged = m_display->concernsActiveWindow(event) || activeChanged;
            listChanged = m_display->concernsClientList(event) || listChanged;
            std::free(event);
        }
        if (xcb_connection_has_error(connection))
            return stopped();
        if (windowManagerChanged || (activeChanged && reported.told)) {
            View now = look(windowManagerChanged ? m_display->windowManagerTellsActiveWindow() : true);
            // A window manager that starts, ends or is replaced is said at once, with or without a
            // window in front.
            cleared = now.told && !now.active && !windowManagerChanged;
            if (!cleared)
                report(now);
            if (windowManagerChanged || listChanged)
                listWindows(now.told, listed);
            // Those round trips may have queued further events that poll() would not see.
            continue;
        }
        if (listChanged) {
            listWindows(reported.told, listed);
            continue;
        }
        int ready = ::poll(fds, 2, cleared ? settleMilliseconds : -1);
        if (ready > 0 && fds[1].revents)
            return;
        if (ready < 0 && errno != EINTR)
            return stopped();
        if (ready == 0 && cleared) {
            cleared = false;
            report({true, false, std::nullopt, {}});
        }
    }
}

} // namespace pelmora
