#pragma once

#include "app/model/jobs/Kind.h"

#include <QFuture>

#include <functional>
#include <string>

namespace pelmora {

// Work of one kind that may hang (a sync folder, the login item in the home folder, /proc of a process
// that may be stuck, a file the user named), kept off the shared pool so that it never holds up the
// work there: one job at a time on a thread apart, the others waiting their turn behind it, sixteen of
// them at most: one asked for beyond those is refused at once. A job that hangs holds up its own kind
// alone, and is left behind when its owner goes: nothing waits for it, quitting included, and what waits
// behind it is refused.
class Lane {
public:
    explicit Lane(std::string name = "work that may hang")
        : m_jobs(std::move(name), jobs::Threads::apart, {.atOnce = 1, .waiting = 16}) {}

    // Runs `work` after the jobs asked before it; the future finishes on the lane's thread, with work's
    // result, or without one when the job threw or was refused (jobs::settled tells which).
    template <class T>
    QFuture<T> run(std::function<T()> work) {
        return m_jobs.run(std::move(work));
    }

    // The same for work that hands over its results as it goes (jobs::Reporting).
    template <class T, jobs::Reporting<T> Work>
    QFuture<T> run(Work work) {
        return m_jobs.run<T>(std::move(work));
    }

private:
    jobs::Kind m_jobs;
};

} // namespace pelmora
