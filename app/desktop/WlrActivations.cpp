#include "app/desktop/WlrActivations.h"

#include "app/desktop/ActivationSource.h"
#include "app/desktop/SwayIpc.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <QString>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <wayland-client.h>

namespace pelmora {

namespace {

// The newest version whose events the listeners below handle.
constexpr std::uint32_t managerVersion = 3;

// A round trip that gives up at `deadline`: false when the compositor failed or did not answer in time,
// so that one that hangs does not hold the window's thread.
bool roundtrip(wl_display* display, std::chrono::steady_clock::time_point deadline) {
    bool done = false;
    static const wl_callback_listener listener{[](void* data, wl_callback* callback, std::uint32_t) {
        *static_cast<bool*>(data) = true;
        wl_callback_destroy(callback);
    }};
    wl_callback* callback = wl_display_sync(display);
    wl_callback_add_listener(callback, &listener, &done);
    auto fail = [&] {
        if (!done)
            wl_callback_destroy(callback);
        return false;
    };
    while (!done) {
        if (wl_display_prepare_read(display) != 0) {
            if (wl_display_dispatch_pending(display) < 0)
                return fail();
            continue;
        }
        wl_display_flush(display);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd{wl_display_get_fd(display), POLLIN, 0};
        int ready = left.count() > 0 ? ::poll(&fd, 1, static_cast<int>(left.count())) : 0;
        if (ready > 0) {
            if (wl_display_read_events(display) < 0)
                return fail();
        } else {
            wl_display_cancel_read(display);
            if (ready == 0 || errno != EINTR)
                return fail();
        }
        if (wl_display_dispatch_pending(display) < 0)
            return fail();
    }
    return true;
}

} // namespace

void WlrActivations::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                            std::uint32_t version) {
    auto* self = static_cast<WlrActivations*>(data);
    if (self->m_manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    static const zwlr_foreign_toplevel_manager_v1_listener listener{&WlrActivations::toplevelAdded,
                                                                    &WlrActivations::finished};
    self->m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, managerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->m_manager, &listener, self);
}

void WlrActivations::toplevelAdded(void* data, zwlr_foreign_toplevel_manager_v1*,
                                   zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<WlrActivations*>(data);
    static const zwlr_foreign_toplevel_handle_v1_listener listener{
        [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
        &WlrActivations::appIdChanged,
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
        &WlrActivations::stateChanged,
        &WlrActivations::done,
        &WlrActivations::closed,
        [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
    };
    Toplevel& toplevel = self->m_toplevels.emplace_back();
    toplevel.owner = self;
    toplevel.id = ++self->m_toplevelsMade;
    toplevel.handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, &toplevel);
}

void WlrActivations::finished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    // The compositor has let go of it: no more windows will be told.
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    static_cast<WlrActivations*>(data)->m_manager = nullptr;
}

void WlrActivations::appIdChanged(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
    static_cast<Toplevel*>(data)->pendingAppId = appId ? appId : "";
}

void WlrActivations::stateChanged(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* toplevel = static_cast<Toplevel*>(data);
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof(std::uint32_t);
    toplevel->pendingActivated =
        std::find(begin, end, std::uint32_t(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)) != end;
}

void WlrActivations::done(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->appId = toplevel->pendingAppId;
    if (toplevel->pendingActivated && !toplevel->activated)
        toplevel->activatedAt = ++toplevel->owner->m_activations;
    toplevel->activated = toplevel->pendingActivated;
}

void WlrActivations::closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* toplevel = static_cast<Toplevel*>(data);
    auto& toplevels = toplevel->owner->m_toplevels;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    toplevels.remove_if([&](const Toplevel& each) { return &each == toplevel; });
}

WlrActivations::WlrActivations(WindowApps apps, const std::string& display, std::string swaySocket,
                               std::shared_ptr<const Clock> clock)
    : ReportedActivations(ActivationSource::wlroots, std::move(apps), std::move(clock)),
      m_swaySocket(std::move(swaySocket)),
      m_display(wl_display_connect(display.empty() ? nullptr : display.c_str())) {
    if (!m_display) {
        qCWarning(activationsLog) << "No Wayland compositor to ask which app is in front";
        return;
    }
    static const wl_registry_listener listener{&WlrActivations::global,
                                               [](void*, wl_registry*, std::uint32_t) {}};
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &listener, this);
    // The first round trip brings the globals, the second the windows the manager tells of.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerMilliseconds);
    if (!roundtrip(m_display, deadline)) {
        qCWarning(activationsLog).noquote()
            << QStringLiteral(
                   "The Wayland compositor did not answer within %1 ms: the app in front is unknown")
                   .arg(answerMilliseconds);
        return;
    }
    if (!m_manager || !roundtrip(m_display, deadline) || !m_manager) {
        qCWarning(activationsLog) << "The Wayland compositor does not tell which window is active "
                                     "(no zwlr_foreign_toplevel_manager_v1)";
        return;
    }
    Front now = front();
    changed(now.toplevel ? std::optional(now.appId) : std::nullopt,
            now.toplevel ? pidOf(now.appId) : std::nullopt, this->now());
    m_watching = true;
    m_thread = std::thread([this, now] { watch(now); });
}

WlrActivations::~WlrActivations() {
    if (m_thread.joinable()) {
        m_stop.raise();
        m_thread.join();
    }
    // Reports still queued for the main thread die with their receiver.
    m_receiver.reset();
    if (!m_display)
        return;
    for (Toplevel& toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    wl_registry_destroy(m_registry);
    wl_display_disconnect(m_display);
}

WlrActivations::Front WlrActivations::front() const {
    const Toplevel* latest = nullptr;
    for (const Toplevel& toplevel : m_toplevels)
        if (toplevel.activated && (!latest || toplevel.activatedAt > latest->activatedAt))
            latest = &toplevel;
    return latest ? Front{latest->id, latest->appId} : Front{};
}

std::optional<std::int32_t> WlrActivations::pidOf(const std::string& appId) const {
    if (m_swaySocket.empty() || appId.empty())
        return std::nullopt;
    return swayFocusedPid(m_swaySocket, appId);
}

void WlrActivations::changed(const std::optional<std::string>& appId, std::optional<std::int32_t> pid,
                             Date at) {
    seen(appId ? std::optional(Window{pid, *appId}) : std::nullopt, at);
}

// Once the watch has ended there is nothing to ask: the loss it handed over is what is untold.
bool WlrActivations::askedSettled() {
    return !m_watching || m_question.ask();
}

void WlrActivations::watch(Front reported) {
    // A compositor may deactivate one window before it activates the next; when none stays active,
    // no window is in front (an empty workspace) and the app in front is unknown.
    constexpr int settleMilliseconds = 200;
    // Unless Pelmora ends it, the watch ends only when the compositor is gone or no longer tells.
    auto stopped = [this] {
        hand(m_receiver.get(),
             [this] { lose("the Wayland compositor stopped telling which window is active"); });
        m_watching = false;
    };
    auto report = [&](Front now) {
        // Dated before sway is asked, which takes a moment.
        Date at = clock()->now();
        reported = now;
        std::optional<std::string> appId;
        std::optional<std::int32_t> pid;
        if (now.toplevel) {
            appId = now.appId;
            pid = pidOf(now.appId);
        }
        hand(m_receiver.get(), [this, appId, pid, at] { changed(appId, pid, at); });
    };
    pollfd fds[3] = {
        {wl_display_get_fd(m_display), POLLIN, 0}, {m_stop.fd(), POLLIN, 0}, {m_question.fd(), POLLIN, 0}};
    bool cleared = false;
    for (;;) {
        while (wl_display_prepare_read(m_display) != 0)
            if (wl_display_dispatch_pending(m_display) < 0)
                return stopped();
        if (!m_manager) {
            wl_display_cancel_read(m_display);
            return stopped();
        }
        wl_display_flush(m_display);
        Front now = front();
        cleared = !now.toplevel && reported.toplevel;
        if (now.toplevel && now != reported)
            report(now);

        int ready = ::poll(fds, 3, cleared ? settleMilliseconds : -1);
        if ((ready < 0 && errno != EINTR) || (ready > 0 && fds[1].revents)) {
            wl_display_cancel_read(m_display);
            if (ready < 0)
                stopped();
            return;
        }
        if (ready > 0 && fds[0].revents) {
            if (wl_display_read_events(m_display) < 0)
                return stopped();
        } else {
            wl_display_cancel_read(m_display);
        }
        if (wl_display_dispatch_pending(m_display) < 0)
            return stopped();
        if (ready == 0 && cleared && !front().toplevel)
            report(Front{});
        // What the compositor sent before the round trip's answer has been read by its end: the front
        // it leaves is what holds. No window active is a change under way.
        if (ready > 0 && fds[2].revents) {
            auto asked = m_question.take();
            bool answered =
                roundtrip(m_display, std::chrono::steady_clock::now() + WatcherQuestion::patience);
            Front now = front();
            bool settled = answered && now == reported;
            if (!settled && now.toplevel && now != reported)
                report(now);
            m_question.answer(asked, settled);
        }
    }
}

} // namespace pelmora
