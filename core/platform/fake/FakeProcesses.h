#pragma once

#include "core/platform/Processes.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pelmora::fake {

// One process of the scripted table.
struct FakeProcess {
    platform::ProcessStatus status;
    std::optional<std::uint64_t> runTime;
    std::string path;
    std::optional<std::string> cwd;
    std::vector<std::string> args;
    std::vector<std::string> environment;
    std::vector<int> ports;
    platform::ProcessPlacement placement;
    std::optional<platform::ProportionalShare> share;
};

// A scripted process table. Any call can be made to fail, for one pid or for all; every call is counted.
// The calls may come from several threads (the sampler's, the workers'); the test changes the table
// while none is under way.
class FakeProcesses : public platform::Processes {
public:
    enum class Call {
        pids,
        runTime,
        status,
        executablePath,
        workingDirectory,
        arguments,
        environment,
        ports,
        placement,
        proportionalShare
    };

    // Listed in the order they were first added.
    void add(std::int32_t pid, FakeProcess process);
    void remove(std::int32_t pid);
    FakeProcess& operator[](std::int32_t pid);

    // Stands for every pid in fail() and heal().
    static constexpr std::int32_t everyPid = 0;
    // A failing call gives the empty value of its kind, as a refused or vanished process does.
    void fail(Call call, std::int32_t pid = everyPid);
    void heal(Call call, std::int32_t pid = everyPid);
    int calls(Call call, std::int32_t pid) const;

    std::vector<std::int32_t> pids() const override;
    double nanosPerTick() const override { return m_nanosPerTick; }
    std::optional<std::uint64_t> runTime(std::int32_t pid) const override;
    std::optional<platform::ProcessStatus> status(std::int32_t pid) const override;
    std::string executablePath(std::int32_t pid) const override;
    std::optional<std::string> workingDirectory(std::int32_t pid) const override;
    std::vector<std::string> arguments(std::int32_t pid) const override;
    std::vector<std::string> environment(std::int32_t pid) const override;
    std::vector<int> listeningPorts(std::int32_t pid) const override;
    platform::ProcessPlacement placement(std::int32_t pid) const override;
    std::optional<platform::ProportionalShare> proportionalShare(std::int32_t pid) const override;

    void setNanosPerTick(double nanos) { m_nanosPerTick = nanos; }
    // The thread that last asked for listening ports, which read many files of /proc.
    std::thread::id portsAskedOn() const { return m_portsAskedOn.load(); }

    // Off for a long run: the count of every pid ever asked about would grow without end.
    bool counting = true;

private:
    // The process when the call succeeds for it, counting the call.
    const FakeProcess* answer(Call call, std::int32_t pid) const;

    std::vector<std::int32_t> m_order;
    std::map<std::int32_t, FakeProcess> m_table;
    std::set<std::pair<Call, std::int32_t>> m_failing;
    mutable std::map<std::pair<Call, std::int32_t>, int> m_calls;
    double m_nanosPerTick = 1;
    mutable std::mutex m_mutex;
    mutable std::atomic<std::thread::id> m_portsAskedOn;
};

} // namespace pelmora::fake
