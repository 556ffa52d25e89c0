#include "app/model/jobs/Kind.h"
#include "app/model/jobs/Outcome.h"
#include "app/model/platform/fake/VirtualClock.h"
#include "app/support/LoggedMessages.h"
#include "support/EventLoop.h"
#include "support/Poll.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmora {
namespace {

using jobs::Ending;

// What a job of the table does.
enum class Does {
    // Gives its number at once.
    answer,
    // Gives its number once the test lets it.
    hold,
    // Hands over a first result and half of its progress, then holds, then gives its number.
    report,
    // Throws.
    fail,
};

// Where held jobs wait until the test lets them go, counting those that run at once. Shared with the
// jobs, which may outlive a test that failed.
struct Floor {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    int running = 0;
    int most = 0;
    int holding = 0;

    void enter() {
        std::lock_guard lock(mutex);
        most = std::max(most, ++running);
    }
    void leave() {
        std::lock_guard lock(mutex);
        --running;
    }
    void hold() {
        std::unique_lock lock(mutex);
        ++holding;
        opened.wait(lock, [&] { return open; });
        --holding;
    }
    void letGo() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
    template <class Read>
    auto read(Read read) {
        std::lock_guard lock(mutex);
        return read(*this);
    }
};

// Lets the held jobs go however the case ends, so that none keeps a thread of the shared pool.
struct LetGo {
    std::shared_ptr<Floor> floor;
    ~LetGo() { floor->letGo(); }
};

QFuture<int> ask(jobs::Kind& kind, const std::shared_ptr<Floor>& floor, int number, Does does) {
    return kind.run<int>([floor, number, does](QPromise<int>& promise) {
        floor->enter();
        struct Leave {
            Floor& floor;
            ~Leave() { floor.leave(); }
        } leave{*floor};
        switch (does) {
        case Does::answer:
            break;
        case Does::hold:
            floor->hold();
            break;
        case Does::report:
            promise.setProgressRange(0, 100);
            promise.addResult(100 + number);
            promise.setProgressValue(50);
            floor->hold();
            break;
        case Does::fail:
            throw std::runtime_error("disk on fire");
        }
        promise.addResult(number);
    });
}

// What the caller was told, in the table's words.
std::string toldOf(const jobs::Outcome<int>& outcome, const QFuture<int>& future) {
    switch (outcome.ending) {
    case Ending::done:
        return "done " + std::to_string(*outcome.value);
    case Ending::failed:
        return "failed: " + outcome.why;
    case Ending::refused:
        return "refused";
    case Ending::gone:
        return "gone";
    case Ending::late:
        if (future.resultCount() == 0)
            return "late";
        return "late with " + std::to_string(future.resultCount()) + " handed over at " +
               std::to_string(future.progressValue()) + "%";
    }
    return "?";
}

// What each caller was told so far; shared with the callers, which may outlive a test that failed.
using Told = std::vector<std::optional<std::string>>;

QCoro::Task<> tell(QFuture<int> future, jobs::Wait wait, std::shared_ptr<Told> told, std::size_t index) {
    auto waiting = jobs::outcome(future, wait);
    auto outcome = co_await std::move(waiting);
    (*told)[index] = toldOf(outcome, future);
}

struct JobCase {
    std::string_view name;
    jobs::Threads threads;
    jobs::Limits limits;
    std::vector<Does> jobs;
    // Jobs held at once, and jobs ended, before the test goes on: the rest wait their turn.
    int holding = 0;
    int endedEarly = 0;
    // The caller's time limit on the clock, which then moves past it; none: the caller waits for the end.
    std::optional<double> limit = std::nullopt;
    // The receiver goes while the jobs are held.
    bool receiverGoes = false;
    // What each caller is told, in the order asked.
    std::vector<std::string> told;
    int mostAtOnce = 0;
};

void PrintTo(const JobCase& c, std::ostream* out) {
    *out << c.name;
}

class JobKinds : public ::testing::TestWithParam<JobCase> {};

// Every case also checks that the kind's jobs leave the shared pool room for other work while they are
// held, and that every job, given up or not, ends by itself once let go.
TEST_P(JobKinds, EachCallerIsToldWhatCameOfItsJob) {
    const JobCase& c = GetParam();
    ASSERT_GT(QThreadPool::globalInstance()->maxThreadCount(), c.limits.atOnce);
    testing::LoggedMessages log;
    auto clock = std::make_shared<VirtualClock>();
    auto floor = std::make_shared<Floor>();
    LetGo letGo{floor};
    auto receiver = std::make_unique<QObject>();
    jobs::Kind kind(std::string(c.name), c.threads, c.limits);

    std::vector<QFuture<int>> futures;
    auto told = std::make_shared<Told>(c.jobs.size());
    // The test reads the futures too, so that the results stay in them.
    jobs::Wait wait{receiver.get(), c.limit ? clock : nullptr, c.limit.value_or(0), true};
    for (std::size_t i = 0; i < c.jobs.size(); ++i) {
        futures.push_back(ask(kind, floor, static_cast<int>(i), c.jobs[i]));
        tell(futures.back(), wait, told, i);
    }
    ASSERT_TRUE(testing::spinUntil([&] {
        int ended = 0;
        for (std::size_t i = 0; i < futures.size(); ++i) {
            if (futures[i].isFinished() && !(*told)[i])
                return false;
            ended += futures[i].isFinished();
        }
        return ended == c.endedEarly && floor->read([](Floor& f) { return f.holding; }) == c.holding;
    }));

    std::atomic<bool> other = false;
    QThreadPool::globalInstance()->start([&other] { other = true; });
    EXPECT_TRUE(testing::eventually([&] { return other.load(); })) << "the shared pool is held";

    if (c.receiverGoes)
        receiver.reset();
    if (c.limit)
        clock->advance(*c.limit);
    floor->letGo();
    ASSERT_TRUE(testing::spinUntil(
        [&] { return std::ranges::all_of(*told, [](auto& t) { return t.has_value(); }); }));
    std::vector<std::string> said;
    for (const auto& t : *told)
        said.push_back(*t);
    EXPECT_EQ(said, c.told);

    EXPECT_TRUE(testing::eventually([&] {
        return floor->read([](Floor& f) { return f.running; }) == 0 &&
               std::ranges::all_of(futures, [](const QFuture<int>& f) { return f.isFinished(); });
    })) << "a job given up on ends by itself";
    EXPECT_EQ(floor->read([](Floor& f) { return f.most; }), c.mostAtOnce);
    for (std::size_t i = 0; i < c.jobs.size(); ++i) {
        if (c.jobs[i] == Does::report) {
            EXPECT_EQ(futures[i].results(), (QList<int>{100 + static_cast<int>(i), static_cast<int>(i)}));
        }
    }

    auto warnings = log.warnings("pelmora.model");
    auto logged = [&](const std::string& text) {
        return std::ranges::any_of(warnings, [&](const std::string& w) { return w.find(text) != w.npos; });
    };
    bool failed = std::ranges::find(c.jobs, Does::fail) != c.jobs.end();
    EXPECT_EQ(logged("A job of the kind \"" + std::string(c.name) + "\" failed: disk on fire"), failed);
    bool refused = std::ranges::find(c.told, "refused") != c.told.end();
    EXPECT_EQ(logged("was refused"), refused);
    testing::drainEvents();
}

const JobCase jobCases[] = {
    {.name = "apart, two at once",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 2, .waiting = 8},
     .jobs = {Does::hold, Does::hold, Does::hold, Does::hold, Does::hold},
     .holding = 2,
     .told = {"done 0", "done 1", "done 2", "done 3", "done 4"},
     .mostAtOnce = 2},
    {.name = "shared, two at once",
     .threads = jobs::Threads::shared,
     .limits = {.atOnce = 2, .waiting = 8},
     .jobs = {Does::hold, Does::hold, Does::hold},
     .holding = 2,
     .told = {"done 0", "done 1", "done 2"},
     .mostAtOnce = 2},
    // The one behind the hung job waits its turn and is given up on too.
    {.name = "past the time limit",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 1, .waiting = 8},
     .jobs = {Does::hold, Does::answer},
     .holding = 1,
     .limit = 10,
     .told = {"late", "late"},
     .mostAtOnce = 1},
    {.name = "within the time limit",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 1, .waiting = 8},
     .jobs = {Does::answer},
     .endedEarly = 1,
     .limit = 10,
     .told = {"done 0"},
     .mostAtOnce = 1},
    {.name = "too many waiting",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 1, .waiting = 2},
     .jobs = {Does::hold, Does::answer, Does::answer, Does::answer},
     .holding = 1,
     .endedEarly = 1,
     .told = {"done 0", "done 1", "done 2", "refused"},
     .mostAtOnce = 1},
    {.name = "receiver gone",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 1, .waiting = 8},
     .jobs = {Does::hold, Does::answer},
     .holding = 1,
     .receiverGoes = true,
     .told = {"gone", "gone"},
     .mostAtOnce = 1},
    {.name = "thrown",
     .threads = jobs::Threads::shared,
     .limits = {.atOnce = 1, .waiting = 8},
     .jobs = {Does::fail, Does::answer},
     .endedEarly = 2,
     .told = {"failed: disk on fire", "done 1"},
     .mostAtOnce = 1},
    {.name = "partial results",
     .threads = jobs::Threads::apart,
     .limits = {.atOnce = 1, .waiting = 8},
     .jobs = {Does::report},
     .holding = 1,
     .limit = 5,
     .told = {"late with 1 handed over at 50%"},
     .mostAtOnce = 1},
};

INSTANTIATE_TEST_SUITE_P(Table, JobKinds, ::testing::ValuesIn(jobCases), [](const auto& info) {
    std::string name(info.param.name);
    std::erase_if(name, [](char ch) { return !std::isalnum(static_cast<unsigned char>(ch)); });
    return name;
});

// A thread apart that lingers takes its kind's next job, and ends with its kind; one that does not linger
// ends once no job waits.
TEST(JobThreads, ALingeringThreadTakesTheNextJobAndEndsWithItsKind) {
    auto thread = [] { return static_cast<int>(::gettid()); };
    auto alive = [](int tid) { return std::filesystem::exists("/proc/self/task/" + std::to_string(tid)); };

    auto lingering = std::make_unique<jobs::Kind>(
        "lingering", jobs::Threads::apart,
        jobs::Limits{.linger = std::chrono::minutes(1), .atOnce = 1, .waiting = 8});
    int first = lingering->run(thread).result();
    EXPECT_EQ(lingering->run(thread).result(), first);
    lingering.reset();
    EXPECT_TRUE(testing::eventually([&] { return !alive(first); })) << "the thread outlived its kind";

    jobs::Kind brief("brief", jobs::Threads::apart, {.atOnce = 1, .waiting = 8});
    int once = brief.run(thread).result();
    EXPECT_TRUE(testing::eventually([&] { return !alive(once); })) << "the thread waited with no job";
}

} // namespace
} // namespace pelmora
