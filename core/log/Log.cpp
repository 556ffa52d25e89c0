#include "core/log/Log.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace pelmora::log {

namespace {

std::mutex sinkMutex;
Sink installed;

} // namespace

Sink setSink(Sink sink) {
    std::lock_guard lock(sinkMutex);
    return std::exchange(installed, std::move(sink));
}

void warning(std::string_view message) {
    Sink sink;
    {
        std::lock_guard lock(sinkMutex);
        sink = installed;
    }
    if (sink)
        sink(message);
    else
        std::fprintf(stderr, "pelmora: %.*s\n", static_cast<int>(message.size()), message.data());
}

} // namespace pelmora::log
