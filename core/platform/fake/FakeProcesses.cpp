#include "core/platform/fake/FakeProcesses.h"

#include <algorithm>

namespace pelmora::fake {

void FakeProcesses::add(std::int32_t pid, FakeProcess process) {
    std::lock_guard lock(m_mutex);
    if (!m_table.contains(pid))
        m_order.push_back(pid);
    m_table[pid] = std::move(process);
}

void FakeProcesses::remove(std::int32_t pid) {
    std::lock_guard lock(m_mutex);
    m_table.erase(pid);
    std::erase(m_order, pid);
}

FakeProcess& FakeProcesses::operator[](std::int32_t pid) {
    return m_table.at(pid);
}

void FakeProcesses::fail(Call call, std::int32_t pid) {
    m_failing.insert({call, pid});
}

void FakeProcesses::heal(Call call, std::int32_t pid) {
    m_failing.erase({call, pid});
}

int FakeProcesses::calls(Call call, std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto it = m_calls.find({call, pid});
    return it == m_calls.end() ? 0 : it->second;
}

const FakeProcess* FakeProcesses::answer(Call call, std::int32_t pid) const {
    if (counting)
        ++m_calls[{call, pid}];
    if (m_failing.contains({call, everyPid}) || m_failing.contains({call, pid}))
        return nullptr;
    auto it = m_table.find(pid);
    return it == m_table.end() ? nullptr : &it->second;
}

std::vector<std::int32_t> FakeProcesses::pids() const {
    std::lock_guard lock(m_mutex);
    if (m_failing.contains({Call::pids, everyPid}))
        return {};
    return m_order;
}

std::optional<std::uint64_t> FakeProcesses::runTime(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::runTime, pid);
    return p ? p->runTime : std::nullopt;
}

std::optional<platform::ProcessStatus> FakeProcesses::status(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::status, pid);
    return p ? std::optional(p->status) : std::nullopt;
}

std::string FakeProcesses::executablePath(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::executablePath, pid);
    return p ? p->path : std::string{};
}

std::optional<std::string> FakeProcesses::workingDirectory(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::workingDirectory, pid);
    return p ? p->cwd : std::nullopt;
}

std::vector<std::string> FakeProcesses::arguments(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::arguments, pid);
    return p ? p->args : std::vector<std::string>{};
}

std::vector<std::string> FakeProcesses::environment(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::environment, pid);
    return p ? p->environment : std::vector<std::string>{};
}

std::vector<int> FakeProcesses::listeningPorts(std::int32_t pid) const {
    m_portsAskedOn = std::this_thread::get_id();
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::ports, pid);
    return p ? p->ports : std::vector<int>{};
}

platform::ProcessPlacement FakeProcesses::placement(std::int32_t pid) const {
    std::lock_guard lock(m_mutex);
    auto* p = answer(Call::placement, pid);
    return p ? p->placement : platform::ProcessPlacement{};
}

std::optional<platform::ProportionalShare> FakeProcesses::proportionalShare(std::int32_t pid) const {
    auto* p = answer(Call::proportionalShare, pid);
    return p ? p->share : std::nullopt;
}

} // namespace pelmora::fake
