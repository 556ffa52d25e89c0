#pragma once

#include "core/platform/Commands.h"

#include <map>
#include <mutex>

namespace pelmora::fake {

// Scripted tools and commands that start nothing, with a record of what was asked. The model asks from
// its background threads, so the record is kept under a lock.
class FakeCommands : public platform::Commands {
public:
    // A tool's output by its executable followed by its arguments; a call not listed fails.
    std::map<std::vector<std::string>, std::string> outputs;
    // The pid a command gets by its executable; a command not listed does not start.
    std::map<std::string, std::int32_t> pids;

    std::optional<std::string> run(const std::string& executable,
                                   const std::vector<std::string>& args) const override {
        std::vector<std::string> call{executable};
        call.insert(call.end(), args.begin(), args.end());
        std::lock_guard lock(m_mutex);
        m_ran.push_back(call);
        auto found = outputs.find(call);
        return found == outputs.end() ? std::nullopt : std::optional(found->second);
    }

    std::optional<std::int32_t> start(const ParkedCommand& command,
                                      const std::filesystem::path& log) const override {
        std::lock_guard lock(m_mutex);
        m_started.emplace_back(command, log);
        auto found = pids.find(command.executable);
        return found == pids.end() ? std::nullopt : std::optional(found->second);
    }

    // Each tool run so far, its executable first.
    std::vector<std::vector<std::string>> ran() const {
        std::lock_guard lock(m_mutex);
        return m_ran;
    }
    // Each command started so far, with its log.
    std::vector<std::pair<ParkedCommand, std::filesystem::path>> started() const {
        std::lock_guard lock(m_mutex);
        return m_started;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<std::vector<std::string>> m_ran;
    mutable std::vector<std::pair<ParkedCommand, std::filesystem::path>> m_started;
};

} // namespace pelmora::fake
