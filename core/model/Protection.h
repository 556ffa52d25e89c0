#pragma once

#include "core/model/ProcRow.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace pelmora {

// Why nothing in the program may signal or reprioritise a process; none when it may.
enum class Shield {
    none,
    // Pid 0 or 1.
    kernel,
    // This program.
    self,
    otherUser,
    // The desktop session stands on it, or this program does.
    session,
    // Under a system path, or part of the desktop's service plumbing.
    system,
};

// The one judgement of which processes are the user's to act on: every menu, button, rule, suggestion
// and stop asks it.
struct Protection {
    std::int32_t selfPID = 0;
    std::uint32_t uid = 0;
    // The desktop session's own processes, as sessionProcesses() finds them.
    std::set<std::int32_t> session;

    Shield shield(const ProcSample& sample) const;
    // For a process known by its pid alone: what can be said without its sample.
    Shield shield(std::int32_t pid) const;
    bool mayActOn(const ProcSample& sample) const { return shield(sample) == Shield::none; }

    bool operator==(const Protection&) const = default;
};

// Completes "Left alone: …" and "… left out: …" for one reason.
std::string leftAloneBecause(Shield shield);

// The desktop session's own processes: this program, the anchors the platform found (the session
// leader, the session bus, the display servers, the compositor) and every ancestor of any of them among
// the rows, since ending one of those ends the session or this program with it.
std::set<std::int32_t> sessionProcesses(const std::vector<ProcRow>& rows, std::int32_t selfPID,
                                        const std::vector<std::int32_t>& anchors);

} // namespace pelmora
