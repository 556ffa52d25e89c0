#include "core/platform/linux/LinuxPriorityControl.h"

#include "core/platform/linux/Files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pelmora::linux_ {

namespace {

// From the kernel's ioprio interface.
constexpr int ioprioWhoProcess = 1;
constexpr int ioprioClassShift = 13;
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

std::optional<ThreadPriority> LinuxPriorityControl::priority(std::int32_t tid) {
    ThreadPriority priority;
    sched_param param{};
    priority.policy = ::sched_getscheduler(tid);
    if (priority.policy < 0 || ::sched_getparam(tid, &param) != 0)
        return std::nullopt;
    priority.rtPriority = param.sched_priority;
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
    if (nice == -1 && errno != 0)
        return std::nullopt;
    priority.nice = nice;
    long io = ::syscall(SYS_ioprio_get, ioprioWhoProcess, tid);
    if (io < 0)
        return std::nullopt;
    priority.ioClass = static_cast<int>(io >> ioprioClassShift);
    priority.ioLevel = static_cast<int>(io & ((1 << ioprioClassShift) - 1));
    return priority;
}

ThreadChange LinuxPriorityControl::lowerThread(std::int32_t tid) {
    sched_param param{};
    if (::sched_setscheduler(tid, SCHED_IDLE, &param) != 0)
        return failure();
    if (!setIoPriority(tid, ioprioClassIdle, 0))
        return failure();
    return ThreadChange::done;
}

ThreadChange LinuxPriorityControl::restoreThread(std::int32_t tid, const ThreadPriority& to) {
    return restoreThreadPriority(tid, to);
}

ThreadChange restoreThreadPriority(std::int32_t tid, const ThreadPriority& to) {
    int saved = errno;
    // The I/O part is tried also when the scheduling part is refused: an ordinary user may give the I/O
    // class back, not the CPU policy.
    ThreadChange result = ThreadChange::done;
    auto note = [&result] {
        if (result != ThreadChange::gone)
            result = failure();
    };
    sched_param param{};
    param.sched_priority = to.rtPriority;
    if (::sched_setscheduler(tid, to.policy, &param) != 0) {
        note();
    } else if (to.nice) {
        errno = 0;
        int nice = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
        if ((nice != -1 || errno == 0) && nice != *to.nice &&
            ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), *to.nice) != 0)
            note();
    }
    if (result != ThreadChange::gone && !setIoPriority(tid, to.ioClass, to.ioLevel))
        note();
    errno = saved;
    return result;
}

void restoreProcessPriority(std::int32_t pid, const ThreadPriority& original) {
    // "/proc/<pid>/task" built by hand: nothing that formats or allocates may run here.
    char path[32] = "/proc/";
    char digits[12];
    int count = 0;
    for (auto rest = static_cast<std::uint32_t>(pid); count == 0 || rest > 0; rest /= 10)
        digits[count++] = static_cast<char>('0' + rest % 10);
    std::size_t at = 6;
    while (count > 0)
        path[at++] = digits[--count];
    for (char c : {'/', 't', 'a', 's', 'k', '\0'})
        path[at++] = c;

    int saved = errno;
    int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        errno = saved;
        return;
    }
    ThreadPriority others = original;
    others.nice.reset();
    alignas(8) char buffer[4096];
    long read;
    while ((read = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer)) > 0) {
        for (long offset = 0; offset < read;) {
            // struct linux_dirent64: inode, offset, record length, type, then the name.
            unsigned short length;
            std::memcpy(&length, buffer + offset + 16, sizeof length);
            const char* name = buffer + offset + 19;
            std::int32_t tid = 0;
            bool number = *name != '\0';
            for (const char* c = name; *c && number; ++c) {
                number = *c >= '0' && *c <= '9';
                tid = tid * 10 + (*c - '0');
            }
            if (number && tid > 0)
                restoreThreadPriority(tid, tid == pid ? original : others);
            offset += length;
        }
    }
    ::close(folder);
    errno = saved;
}

} // namespace pelmora::linux_
