#pragma once

#include "app/model/jobs/Kind.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
// Also for std::chrono's durations: moc cannot parse <chrono> itself.
#include <thread>

namespace pelmora {

// Runs the writes of files apart from the main thread, so that it never waits on a disk: one writer, a
// job of its own kind (jobs::Kind) on a thread apart for as long as writes wait. A write runs at most
// `delay` after it was asked for (or once the writer is free again), all of them in the order they were
// asked for. A write asked for under the name of one that still waits takes its place: a burst of
// changes to one file writes it once, with the last content. A write of a whole file that fails is kept
// and runs again with the next write asked for and at the next flush, until it succeeds or a newer one
// under its name replaces it; one that throws has failed, and is logged. The writer never holds up its
// owner for longer than asked: a write that hangs (a network folder that does not answer) is left to
// end by itself, so a write must own what it touches.
class WriteBehind {
public:
    // Whether the write reached its file.
    using Write = std::function<bool()>;
    using Clock = std::chrono::steady_clock;
    enum class Due {
        // Within the delay.
        later,
        // Without waiting out the delay, for a file that must follow a change closely; what waits
        // already is written with it.
        soon,
    };

    // `limit`: how long the destructor waits for the writes still asked for.
    explicit WriteBehind(std::chrono::milliseconds delay = std::chrono::seconds(1),
                         std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Runs what still waits and the failed writes once more; see stop().
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // A whole file under its name: replaces a waiting write of that name, kept while it fails.
    void post(const std::string& name, Write write, Due due = Due::later);
    // A write that runs once in its turn whatever comes of it, as a line appended to a log. When it
    // succeeds, a failed write under the same name is no longer tried.
    void add(const std::string& name, Write write, Due due = Due::later);
    // Runs everything asked for so far and the failed writes once more, without waiting out the delay;
    // true when all of that ran before `deadline`, false when it gave up waiting.
    bool flush(Clock::time_point deadline);
    // As the destructor: what still waits runs; waits for the writer until `deadline` at most, and not at
    // all when a flush gave up since the last writes ended, then leaves it to end by itself. Nothing
    // asked for later runs.
    void stop(Clock::time_point deadline);
    // What has not reached its file, by name, each once: the writes under way, waiting or failed.
    std::vector<std::string> unwritten() const;

private:
    struct Waiting {
        std::string name;
        // Replaces and is replaced under its name, and is kept while it fails.
        bool whole = true;
        Write write;
    };
    // Shared with the writer, which may outlive its owner.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable done;
        std::deque<Waiting> waiting;
        // Whole-file writes whose last run failed, in the order they were first asked for.
        std::deque<Waiting> failed;
        // The names of the writes under way.
        std::vector<std::string> running;
        // When the first write that waits is due.
        Clock::time_point due;
        // Writes asked for and run, counted without those replaced; a flush waits for its count.
        std::uint64_t asked = 0;
        std::uint64_t ran = 0;
        std::uint64_t hurry = 0;
        // Batches of writes run, and how many had run when a flush last gave up waiting.
        std::uint64_t batches = 0;
        std::optional<std::uint64_t> gaveUpOn;
        std::chrono::milliseconds delay{};
        bool stopping = false;
        // A writer job is asked for or runs; it ends once nothing waits.
        bool writing = false;

        void ask(Waiting waiting, Due due);
        // Puts the failed writes back among those that wait.
        void retry();
        // Whether a writer must be asked for to run what waits; it then counts as writing.
        bool claimWriter();
    };
    // The writer: runs the writes in batches while any wait.
    static void write(const std::shared_ptr<State>& state);
    void startWriter();

    const std::chrono::milliseconds m_limit;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    jobs::Kind m_writer;
};

} // namespace pelmora
