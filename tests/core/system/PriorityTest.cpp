#include "core/system/Priority.h"
#include "core/platform/fake/FakePriorityControl.h"
#include "core/platform/linux/LinuxPriorityControl.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <grp.h>
#include <linux/ioprio.h>
#include <pthread.h>
#include <pwd.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pelmora {
namespace {

ProcRow row(std::int32_t pid, double start, double unusedSince) {
    ProcRow r;
    r.sample.pid = pid;
    r.sample.startTime = Date{start};
    r.unusedSince = Date{unusedSince};
    return r;
}

TEST(Priority, ReviewRestoresUsedProcessesAndForgetsEndedOnes) {
    struct Case {
        const char* what;
        std::map<std::int32_t, Lowered> lowered;
        std::vector<ProcRow> rows;
        Priority::Review expected;
    };
    const Case cases[] = {
        {"nothing lowered", {}, {row(5, 1, 500)}, {}},
        {"ended", {{5, {Date{1}, Date{100}, {}}}}, {row(6, 1, 500)}, {{}, {5}}},
        {"pid reused", {{5, {Date{1}, Date{100}, {}}}}, {row(5, 2, 500)}, {{}, {5}}},
        {"unused since it was lowered", {{5, {Date{1}, Date{100}, {}}}}, {row(5, 1, 100)}, {}},
        {"used a second later", {{5, {Date{1}, Date{100}, {}}}}, {row(5, 1, 101)}, {{5}, {}}},
        {"the first row of a pid counts",
         {{5, {Date{1}, Date{100}, {}}}},
         {row(5, 1, 101), row(5, 9, 0)},
         {{5}, {}}},
        {"ascending pids",
         {{300, {Date{1}, Date{100}, {}}},
          {12, {Date{1}, Date{100}, {}}},
          {4000, {Date{1}, Date{100}, {}}},
          {77, {Date{1}, Date{100}, {}}}},
         {row(4000, 1, 200), row(300, 1, 200), row(12, 1, 200)},
         {{12, 300, 4000}, {77}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Priority::review(c.lowered, c.rows), c.expected) << c.what;
}

TEST(Priority, LowersEveryThreadUpToARefusalAndRestoresEveryPartItMay) {
    enum Op { lower, restore };
    struct Case {
        const char* what;
        Op op;
        std::int32_t pid;
        std::set<std::int32_t> refusing;
        std::set<std::int32_t> vanished;
        bool result;
        std::set<std::int32_t> loweredAfter;
        std::size_t calls;
    };
    // Pid 50 has the threads 50, 51 and 52; before a restore all three are lowered.
    const Case cases[] = {
        {"lower", lower, 50, {}, {}, true, {50, 51, 52}, 3},
        {"the caller", lower, 0, {}, {}, false, {}, 0},
        {"init", lower, 1, {}, {}, false, {}, 0},
        {"negative", restore, -50, {}, {}, false, {50, 51, 52}, 0},
        {"not listed", lower, 60, {}, {}, false, {}, 0},
        {"a thread ended meanwhile", lower, 50, {}, {51}, true, {50, 52}, 3},
        {"the main thread cannot be read", lower, 50, {}, {50}, false, {}, 0},
        {"another user's", lower, 50, {50, 51, 52}, {}, false, {}, 1},
        {"restore", restore, 50, {}, {}, true, {}, 3},
        {"every thread ended", restore, 50, {}, {50, 51, 52}, false, {50, 51, 52}, 3},
        {"refused restore goes on with the other threads", restore, 50, {51}, {}, false, {51}, 3},
    };
    const ThreadPriority original{0, 0, 3, 2, 6};
    for (const auto& c : cases) {
        fake::FakePriorityControl control;
        control.threadsOf = {{50, {50, 51, 52}}};
        control.refusing = c.refusing;
        control.vanished = c.vanished;
        control.before = original;
        bool result = false;
        if (c.op == lower) {
            auto lowered = Priority::lower(control, c.pid);
            result = lowered.has_value();
            if (lowered) {
                EXPECT_EQ(*lowered, original) << c.what;
            }
        } else {
            control.lowered = {50, 51, 52};
            result = Priority::restore(control, c.pid, original);
        }
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(control.lowered, c.loweredAfter) << c.what;
        EXPECT_EQ(control.calls, c.calls) << c.what;
    }
}

// The main thread gets its nice value back; the kernel kept the others', which may differ from it.
TEST(Priority, RestoreGivesTheNiceValueToTheMainThreadOnly) {
    fake::FakePriorityControl control;
    control.threadsOf = {{50, {50, 51}}};
    ThreadPriority original{0, 0, 3, 2, 6};
    ASSERT_TRUE(Priority::restore(control, 50, original));
    ThreadPriority withoutNice = original;
    withoutNice.nice.reset();
    EXPECT_EQ(control.restoredTo,
              (std::map<std::int32_t, ThreadPriority>{{50, original}, {51, withoutNice}}));
}

// Real processes. A child with extra threads, set up before they start; killed at the end.
class ThreadedChild {
public:
    ThreadedChild(int extraThreads, const std::function<bool()>& setup) {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            char ok = setup() ? '1' : '0';
            for (int i = 0; ok == '1' && i < extraThreads; ++i) {
                pthread_t thread;
                if (::pthread_create(
                        &thread, nullptr,
                        [](void*) -> void* {
                            for (;;)
                                ::pause();
                        },
                        nullptr) != 0)
                    ok = '0';
            }
            (void)!::write(ready[1], &ok, 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char ok = '0';
        m_ready = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
        ::close(ready[0]);
    }
    ~ThreadedChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    ThreadedChild(const ThreadedChild&) = delete;
    ThreadedChild& operator=(const ThreadedChild&) = delete;

    pid_t pid() const { return m_pid; }
    bool ready() const { return m_ready; }

    std::vector<pid_t> threads() const {
        std::vector<pid_t> tids;
        for (const auto& item :
             std::filesystem::directory_iterator("/proc/" + std::to_string(m_pid) + "/task"))
            tids.push_back(std::stoi(item.path().filename().string()));
        return tids;
    }

private:
    pid_t m_pid = -1;
    bool m_ready = false;
};

struct ThreadState {
    int policy;
    int ioClass;
    int ioLevel;
    int nice;

    bool operator==(const ThreadState&) const = default;
};

std::ostream& operator<<(std::ostream& out, const ThreadState& s) {
    return out << "policy " << s.policy << " io " << s.ioClass << "/" << s.ioLevel << " nice " << s.nice;
}

ThreadState stateOf(pid_t tid) {
    int io = static_cast<int>(::syscall(SYS_ioprio_get, IOPRIO_WHO_PROCESS, tid));
    return {::sched_getscheduler(tid), IOPRIO_PRIO_CLASS(io), static_cast<int>(IOPRIO_PRIO_DATA(io)),
            ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid))};
}

void expectEveryThread(const ThreadedChild& child, ThreadState expected, std::size_t threads) {
    auto tids = child.threads();
    EXPECT_EQ(tids.size(), threads);
    for (auto tid : tids)
        EXPECT_EQ(stateOf(tid), expected) << "thread " << tid;
}

const ThreadState background{SCHED_IDLE, IOPRIO_CLASS_IDLE, 0, 5};

// Nice 5 with an I/O level of its own, not the one the kernel derives from nice (5).
bool niceFive() {
    return ::setpriority(PRIO_PROCESS, 0, 5) == 0 &&
           ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, 0, IOPRIO_PRIO_VALUE(IOPRIO_CLASS_BE, 6)) == 0;
}

TEST(Priority, LowersEveryThreadOfARealProcess) {
    ThreadedChild child(3, niceFive);
    ASSERT_TRUE(child.ready());
    linux_::LinuxPriorityControl control;
    EXPECT_TRUE(Priority::lower(control, child.pid()));
    expectEveryThread(child, background, 4);
}

TEST(Priority, RestoresEveryThreadToWhatItHad) {
    // Leaving SCHED_IDLE takes CAP_SYS_NICE or an RLIMIT_NICE that allows the process's nice value.
    rlimit limit{};
    ::getrlimit(RLIMIT_NICE, &limit);
    if (::geteuid() != 0 && limit.rlim_max < 15)
        GTEST_SKIP() << "neither root nor an RLIMIT_NICE of 15";
    ThreadedChild child(3, [&] {
        limit.rlim_cur = limit.rlim_max;
        return niceFive() && ::setrlimit(RLIMIT_NICE, &limit) == 0;
    });
    ASSERT_TRUE(child.ready());
    linux_::LinuxPriorityControl control;
    auto original = Priority::lower(control, child.pid());
    ASSERT_TRUE(original);
    expectEveryThread(child, background, 4);
    EXPECT_TRUE(Priority::restore(control, child.pid(), *original));
    expectEveryThread(child, {SCHED_OTHER, IOPRIO_CLASS_BE, 6, 5}, 4);
}

// An unprivileged owner without RLIMIT_NICE may not leave SCHED_IDLE, but may give the I/O priority
// back. As root, both the process and the one restoring it run as nobody.
TEST(Priority, RefusedRestoreStillGivesEveryThreadItsIoPriorityBack) {
    bool root = ::geteuid() == 0;
    const passwd* nobody = ::getpwnam("nobody");
    uid_t uid = nobody ? nobody->pw_uid : 65534;
    gid_t gid = nobody ? nobody->pw_gid : 65534;
    auto becomeOwner = [&] {
        rlimit none{0, 0};
        if (::setrlimit(RLIMIT_NICE, &none) != 0)
            return false;
        return !root || (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                         ::setresuid(uid, uid, uid) == 0);
    };
    ThreadedChild child(3, [&] { return niceFive() && becomeOwner(); });
    if (!child.ready())
        GTEST_SKIP() << "cannot run a process as another user here";
    linux_::LinuxPriorityControl control;
    auto original = Priority::lower(control, child.pid());
    ASSERT_TRUE(original);

    pid_t restorer = ::fork();
    if (restorer == 0) {
        if (!becomeOwner())
            ::_exit(3);
        if (control.threads(child.pid()).size() != 4)
            ::_exit(4);
        ::_exit(Priority::restore(control, child.pid(), *original) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(restorer, &status, 0), restorer);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "1: restored, 3: could not become the owner, 4: could not list the threads";
    expectEveryThread(child, {SCHED_IDLE, IOPRIO_CLASS_BE, 6, 5}, 4);
}

} // namespace
} // namespace pelmora
