#include "app/desktop/LinuxClock.h"

#include "app/model/platform/Wakeup.h"
#include "core/io/UniqueFd.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/timerfd.h>
#include <unistd.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace pelmora {

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    ::clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

class TimerFd {
public:
    TimerFd() : m_fd(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {}

    int fd() const { return m_fd.get(); }
    bool arm(double at) {
        itimerspec spec{};
        double whole = std::floor(at);
        spec.it_value.tv_sec = static_cast<time_t>(whole);
        spec.it_value.tv_nsec = static_cast<long>((at - whole) * 1e9);
        // A zero value would disarm the timer instead of firing it at once.
        if (spec.it_value.tv_sec <= 0 && spec.it_value.tv_nsec <= 0)
            spec.it_value.tv_nsec = 1;
        return m_fd && ::timerfd_settime(m_fd.get(), TFD_TIMER_ABSTIME, &spec, nullptr) == 0;
    }

private:
    io::UniqueFd m_fd;
};

} // namespace

Date LinuxClock::now() const {
    return Date::fromUnix(seconds(CLOCK_REALTIME));
}

double LinuxClock::continuous() const {
    return seconds(CLOCK_BOOTTIME);
}

double LinuxClock::wakeTime(double deadline, double tolerance) {
    for (double grid : {60.0, 10.0, 1.0})
        if (tolerance >= grid)
            return std::ceil(deadline / grid) * grid;
    return deadline;
}

QCoro::Task<> LinuxClock::sleepUntil(double deadline, double tolerance, std::stop_token stop) {
    if (stop.stop_requested())
        co_return;
    double at = wakeTime(deadline, tolerance);
    auto wakeup = std::make_shared<Wakeup>();
    TimerFd timer;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer fallback;
    if (timer.arm(at)) {
        notifier = std::make_unique<QSocketNotifier>(timer.fd(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, [wakeup, raw = notifier.get()] {
            raw->setEnabled(false);
            wakeup->wakeLater();
        });
    } else {
        // Without a timer on the continuous clock, the monotonic one stands in for it.
        fallback.setSingleShot(true);
        fallback.setTimerType(Qt::PreciseTimer);
        QObject::connect(&fallback, &QTimer::timeout, [wakeup] { wakeup->wakeLater(); });
        fallback.start(static_cast<int>(std::ceil(std::max(0.0, at - continuous()) * 1000)));
    }
    auto waiting = Wakeup::wait(wakeup, std::move(stop));
    co_await std::move(waiting);
}

} // namespace pelmora
