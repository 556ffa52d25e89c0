#pragma once

#include "core/platform/AppResolver.h"

#include <map>
#include <mutex>

namespace pelmora::fake {

// Scripted apps: processes are placed by executable path, and every question is counted. The sampler's
// thread and the main thread may ask at once; set the maps up before either does.
class FakeAppResolver : public AppResolver {
public:
    // Executable path to bundle path.
    std::map<std::string, std::string> bundles;
    // Bundle path to the app there.
    std::map<std::string, AppInfo> apps;

    // What generation() tells.
    std::uint64_t indexed = 0;

    // Off for a long run: the count of every pid ever asked about would grow without end.
    bool counting = true;
    int passes = 0;
    std::map<std::int32_t, int> bundlePathAsked;
    std::map<std::string, int> appAsked;

    void beginPass() override {
        std::lock_guard lock(m_mutex);
        ++passes;
    }

    std::optional<std::string> bundlePath(const ProcSample& process) override {
        std::lock_guard lock(m_mutex);
        if (counting)
            ++bundlePathAsked[process.pid];
        auto it = bundles.find(process.path);
        return it == bundles.end() ? std::nullopt : std::optional(it->second);
    }

    std::optional<AppInfo> app(const std::string& bundlePath) override {
        std::lock_guard lock(m_mutex);
        if (counting)
            ++appAsked[bundlePath];
        auto it = apps.find(bundlePath);
        return it == apps.end() ? std::nullopt : std::optional(it->second);
    }

    std::uint64_t generation() const override { return indexed; }

private:
    std::mutex m_mutex;
};

} // namespace pelmora::fake
