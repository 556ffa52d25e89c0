#include "core/platform/linux/LinuxPriorityControl.h"

#include "core/platform/linux/Files.h"

#include <algorithm>
#include <cerrno>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

// From the kernel's ioprio interface.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassShift = 13;
constexpr int ioprioClassBestEffort = 2;
constexpr int ioprioClassIdle = 3;

ThreadChange failure() {
    return errno == ESRCH ? ThreadChange::gone : ThreadChange::refused;
}

bool setIoPriority(std::int32_t tid, int ioClass, int level) {
    return ::syscall(SYS_ioprio_set, ioprioWhoProcess, tid, (ioClass << ioprioClassShift) | level) == 0;
}

} // namespace

LinuxPriorityControl::LinuxPriorityControl(std::string procRoot) : m_procRoot(std::move(procRoot)) {}

std::vector<std::int32_t> LinuxPriorityControl::threads(std::int32_t pid) {
    std::vector<std::int32_t> tids;
    for (const auto& entry : folderEntries(m_procRoot + "/" + std::to_string(pid) + "/task")) {
        auto tid = parseNumber(entry.name);
        if (tid && *tid > 0 && *tid <= 0x7fffffff)
            tids.push_back(static_cast<std::int32_t>(*tid));
    }
    // The main thread first, so that a refusal is met before anything changed.
    std::sort(tids.begin(), tids.end());
    if (auto main = std::find(tids.begin(), tids.end(), pid); main != tids.end())
        std::rotate(tids.begin(), main, main + 1);
    return tids;
}

ThreadChange LinuxPriorityControl::lowerThread(std::int32_t tid) {
    sched_param param{};
    if (::sched_setscheduler(tid, SCHED_IDLE, &param) != 0)
        return failure();
    if (!setIoPriority(tid, ioprioClassIdle, 0))
        return failure();
    return ThreadChange::done;
}

ThreadChange LinuxPriorityControl::restoreThread(std::int32_t tid) {
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0)
        return failure();
    // The kernel kept the thread's nice value under SCHED_IDLE; SCHED_OTHER takes it up again.
    sched_param param{};
    if (::sched_setscheduler(tid, SCHED_OTHER, &param) != 0)
        return failure();
    // The level the kernel derives from nice for a thread that never set one.
    if (!setIoPriority(tid, ioprioClassBestEffort, std::clamp((nice + 20) / 5, 0, 7)))
        return failure();
    return ThreadChange::done;
}

} // namespace pelmora::linux_
