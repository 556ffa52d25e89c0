#pragma once

#include "app/model/platform/RunningApps.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace pelmora {

// Scripted running apps: the test decides when each instance ends and how opening goes. Every call is
// recorded. The model calls it from its own threads: read what it recorded once the model has no work
// under way, or through the accessors, which lock.
class FakeRunningApps final : public RunningApps {
public:
    // Instances that have ended (matched by pid and start time).
    std::vector<RunningApp> ended;
    // End each instance as soon as it is asked to quit (politely or not).
    bool quitEndsAtOnce = false;
    // What open() answers for a bundle path; a path not listed opens.
    std::map<std::string, std::string> openErrors;

    std::vector<RunningApp> terminated;
    std::vector<RunningApp> forceTerminated;
    std::vector<std::string> opened;

    void terminate(const RunningApp& instance) override {
        std::lock_guard lock(m_mutex);
        terminated.push_back(instance);
        if (quitEndsAtOnce)
            ended.push_back(instance);
    }
    void forceTerminate(const RunningApp& instance) override {
        std::lock_guard lock(m_mutex);
        forceTerminated.push_back(instance);
        if (quitEndsAtOnce)
            ended.push_back(instance);
    }
    bool isTerminated(const RunningApp& instance) override {
        std::lock_guard lock(m_mutex);
        return std::find(ended.begin(), ended.end(), instance) != ended.end();
    }
    std::optional<std::string> open(const std::string& bundlePath) override {
        std::lock_guard lock(m_mutex);
        opened.push_back(bundlePath);
        if (auto it = openErrors.find(bundlePath); it != openErrors.end())
            return it->second;
        return std::nullopt;
    }

    // The instances asked to quit so far.
    std::vector<RunningApp> quitsAsked() const {
        std::lock_guard lock(m_mutex);
        return terminated;
    }
    // Ends the instance, as when it quits by itself.
    void end(const RunningApp& instance) {
        std::lock_guard lock(m_mutex);
        ended.push_back(instance);
    }

private:
    mutable std::mutex m_mutex;
};

} // namespace pelmora
