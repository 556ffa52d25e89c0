#pragma once

#include "app/model/platform/RunningApps.h"

#include <algorithm>
#include <map>

namespace pelmora {

// Scripted running apps: the test lists the instances and decides when each ends and how opening goes.
// Every call is recorded.
class FakeRunningApps final : public RunningApps {
public:
    std::vector<RunningApp> instances;
    // Instances that have ended (matched by pid and start time).
    std::vector<RunningApp> ended;
    // End each instance as soon as it is asked to quit (politely or not).
    bool quitEndsAtOnce = false;
    // What open() answers for a bundle path; a path not listed opens.
    std::map<std::string, std::string> openErrors;
    std::map<std::string, std::string> bundleIDs;

    std::vector<RunningApp> terminated;
    std::vector<RunningApp> forceTerminated;
    std::vector<std::string> opened;

    std::vector<RunningApp> running(const std::string& bundleID) override {
        std::vector<RunningApp> out;
        for (const auto& instance : instances)
            if (instance.app.bundleID == bundleID && !isTerminated(instance))
                out.push_back(instance);
        return out;
    }
    void terminate(const RunningApp& instance) override {
        terminated.push_back(instance);
        if (quitEndsAtOnce)
            ended.push_back(instance);
    }
    void forceTerminate(const RunningApp& instance) override {
        forceTerminated.push_back(instance);
        if (quitEndsAtOnce)
            ended.push_back(instance);
    }
    bool isTerminated(const RunningApp& instance) override {
        return std::find(ended.begin(), ended.end(), instance) != ended.end();
    }
    std::optional<std::string> open(const std::string& bundlePath) override {
        opened.push_back(bundlePath);
        if (auto it = openErrors.find(bundlePath); it != openErrors.end())
            return it->second;
        return std::nullopt;
    }
    std::optional<std::string> bundleIdentifier(const std::string& bundlePath) override {
        if (auto it = bundleIDs.find(bundlePath); it != bundleIDs.end())
            return it->second;
        return std::nullopt;
    }
};

} // namespace pelmora
