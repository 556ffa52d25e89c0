#pragma once

#include <QFuture>
#include <QPromise>

#include <chrono>
#include <concepts>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

namespace pelmora::jobs {

// Where the jobs of a kind run.
enum class Threads {
    // The shared pool (QThreadPool::globalInstance()), for work that ends by itself: the application
    // waits for it when it quits.
    shared,
    // Threads apart from the shared pool that nothing ever waits for, for work that may hang on a folder
    // or a stuck process: a job that hangs keeps its thread and holds up its own kind alone. The thread
    // is made by the caller that found the kind idle, and lasts while its jobs wait.
    apart,
};

struct Limits {
    // How long a thread apart waits for its kind's next job once none waits, before it ends: a kind asked
    // for work at a steady pace keeps its thread rather than making one for each job. None: it ends at once.
    std::chrono::milliseconds linger{0};
    // How many jobs of the kind run at once.
    int atOnce = 1;
    // How many may wait their turn behind those; one asked for beyond them is refused at once, so that a
    // kind whose jobs hang does not gather work without end.
    std::size_t waiting = 16;
};

// Why a job gave no result without having failed itself, as its future's exception.
struct Refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs `work` and hands back what it threw, after logging it as a failure of `what`: a job that throws
// ends itself, never the program.
std::exception_ptr reported(std::string_view what, const std::function<void()>& work);
// What was thrown, as a sentence's end.
std::string describe(const std::exception_ptr& thrown);

// Work that hands over results as it goes and tells its progress through the promise (addResult,
// setProgressValue), as QtConcurrent's does.
// clang-format off
template <class Work, class T>
concept Reporting = std::invocable<Work&, QPromise<T>&>;
// clang-format on

// A named kind of work off the window's thread: its jobs run in the order asked, at most `atOnce` at a
// time, each finishing its future on the thread it ran on with its result, or with what it threw, or
// with Refused when the kind had too many waiting. Awaited through Outcome.h.
class Kind {
public:
    Kind(std::string name, Threads threads, Limits limits);
    // Refuses the jobs still waiting and lets the lingering threads go; those running are left to end by
    // themselves.
    ~Kind();
    Kind(const Kind&) = delete;
    Kind& operator=(const Kind&) = delete;

    const std::string& name() const;

    // Runs work() in its turn, for its result.
    template <std::invocable Work>
    QFuture<std::invoke_result_t<Work&>> run(Work work) {
        using T = std::invoke_result_t<Work&>;
        return run<T>([work = std::move(work)](QPromise<T>& promise) mutable {
            if constexpr (std::is_void_v<T>)
                work();
            else
                promise.addResult(work());
        });
    }

    // Runs work(promise) in its turn: what it handed over stays in the future when the caller stops
    // waiting for the rest.
    template <class T, Reporting<T> Work>
    QFuture<T> run(Work work) {
        auto promise = std::make_shared<QPromise<T>>();
        QFuture<T> future = promise->future();
        promise->start();
        post({[promise, work = std::move(work)]() mutable {
                  work(*promise);
                  promise->finish();
              },
              [promise](const std::exception_ptr& why) {
                  promise->setException(why);
                  promise->finish();
              }});
        return future;
    }

private:
    struct Job {
        // Runs the work and finishes its future.
        std::function<void()> run;
        // Finishes the future with why it did not run or did not end.
        std::function<void(const std::exception_ptr&)> fail;
    };
    struct State;

    void post(Job job);
    static void drain(const std::shared_ptr<State>& state, Job job);

    // Shared with the jobs under way, which may outlive the kind.
    std::shared_ptr<State> m_state;
};

} // namespace pelmora::jobs
