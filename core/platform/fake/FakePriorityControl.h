#pragma once

#include "core/platform/PriorityControl.h"

#include <map>
#include <set>

namespace pelmora::fake {

// Scripted threads with failure injection; counts every change asked for.
class FakePriorityControl : public PriorityControl {
public:
    std::map<std::int32_t, std::vector<std::int32_t>> threadsOf;
    // Threads that refuse any change of their scheduling (their I/O priority still changes), and
    // threads that end before they are changed.
    std::set<std::int32_t> refusing;
    std::set<std::int32_t> vanished;
    // What every thread runs at before it is lowered.
    ThreadPriority before{0, 0, 0, 2, 4};
    // Threads whose scheduling is in the background, and what each restore asked for.
    std::set<std::int32_t> lowered;
    std::map<std::int32_t, ThreadPriority> restoredTo;
    std::size_t calls = 0;

    std::vector<std::int32_t> threads(std::int32_t pid) override {
        auto it = threadsOf.find(pid);
        return it == threadsOf.end() ? std::vector<std::int32_t>{} : it->second;
    }
    std::optional<ThreadPriority> priority(std::int32_t tid) override {
        return vanished.contains(tid) ? std::nullopt : std::optional(before);
    }
    ThreadChange lowerThread(std::int32_t tid) override { return change(tid, true); }
    ThreadChange restoreThread(std::int32_t tid, const ThreadPriority& to) override {
        if (!vanished.contains(tid))
            restoredTo[tid] = to;
        return change(tid, false);
    }

private:
    ThreadChange change(std::int32_t tid, bool lower) {
        ++calls;
        if (vanished.contains(tid))
            return ThreadChange::gone;
        if (refusing.contains(tid))
            return ThreadChange::refused;
        if (lower)
            lowered.insert(tid);
        else
            lowered.erase(tid);
        return ThreadChange::done;
    }
};

} // namespace pelmora::fake
