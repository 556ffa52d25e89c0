#pragma once

#include "core/platform/AppResolver.h"

#include <map>

namespace pelmora::fake {

// Scripted apps: processes are placed by executable path, and every question is counted.
class FakeAppResolver : public AppResolver {
public:
    // Executable path to bundle path.
    std::map<std::string, std::string> bundles;
    // Bundle path to the app there.
    std::map<std::string, AppInfo> apps;

    int passes = 0;
    std::map<std::int32_t, int> bundlePathAsked;
    std::map<std::string, int> appAsked;

    void beginPass() override { ++passes; }

    std::optional<std::string> bundlePath(const ProcSample& process) override {
        ++bundlePathAsked[process.pid];
        auto it = bundles.find(process.path);
        return it == bundles.end() ? std::nullopt : std::optional(it->second);
    }

    std::optional<AppInfo> app(const std::string& bundlePath) override {
        ++appAsked[bundlePath];
        auto it = apps.find(bundlePath);
        return it == apps.end() ? std::nullopt : std::optional(it->second);
    }
};

} // namespace pelmora::fake
