#include "app/desktop/PsiPressureEvents.h"

#include <QMetaObject>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pelmora {

namespace {

// Without CAP_SYS_RESOURCE the kernel accepts only windows that are whole multiples of 2 s.
constexpr char trigger[] = "some 150000 2000000";

} // namespace

PsiPressureEvents::PsiPressureEvents(std::function<Pressure()> level, std::filesystem::path file,
                                     std::chrono::milliseconds interval)
    : m_level(std::move(level)), m_file(std::move(file)), m_interval(interval) {}

PsiPressureEvents::~PsiPressureEvents() {
    if (m_thread.joinable()) {
        m_stop.raise();
        m_thread.join();
    }
    m_receiver.reset();
}

void PsiPressureEvents::activate() {
    if (m_thread.joinable())
        return;
    io::UniqueFd fd(::open(m_file.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    // The kernel wants the terminating NUL with the trigger.
    if (fd && ::write(fd.get(), trigger, sizeof trigger) < 0)
        fd.reset();
    if (fd)
        m_thread = std::thread([this, fd = std::move(fd)]() mutable { pollTrigger(std::move(fd)); });
    else
        m_thread = std::thread([this] { pollLevel(); });
}

void PsiPressureEvents::pollTrigger(io::UniqueFd fd) {
    pollfd fds[2] = {{fd.get(), POLLPRI, 0}, {m_stop.fd(), POLLIN, 0}};
    bool lost = false;
    while (!lost) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            lost = true;
        } else if (fds[1].revents) {
            break;
        } else if (fds[0].revents & (POLLERR | POLLNVAL)) {
            lost = true;
        } else if (fds[0].revents & POLLPRI) {
            post();
        }
    }
    fd.reset();
    if (lost)
        pollLevel();
}

void PsiPressureEvents::pollLevel() {
    Pressure previous = Pressure::normal;
    pollfd stop{m_stop.fd(), POLLIN, 0};
    for (;;) {
        int ready = ::poll(&stop, 1, static_cast<int>(m_interval.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready != 0)
            return;
        Pressure now = m_level ? m_level() : Pressure::normal;
        if (now != Pressure::normal && rawValue(now) > rawValue(previous))
            post();
        previous = now;
    }
}

void PsiPressureEvents::post() {
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [this] {
            if (m_handler)
                m_handler();
        },
        Qt::QueuedConnection);
}

} // namespace pelmora
