#include "app/model/jobs/Background.h"

#include <QThreadPool>

#include <algorithm>

namespace pelmora {

jobs::Kind& backgroundJobs() {
    // Never destroyed: the pool's threads may still run its jobs while the program ends.
    static auto* kind = new jobs::Kind(
        "background", jobs::Threads::shared,
        {.atOnce = std::max(2, QThreadPool::globalInstance()->maxThreadCount() / 2), .waiting = 1024});
    return *kind;
}

} // namespace pelmora
