#pragma once

#include "core/model/ProcRow.h"
#include "core/platform/DesktopSession.h"

#include <cstdint>
#include <functional>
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
    // It belongs to another graphical session of the user's.
    otherSession,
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
    // The processes of the user's other graphical sessions, as otherSessionProcesses() finds them.
    std::set<std::int32_t> otherSession;

    Shield shield(const ProcSample& sample) const;
    // For a process known by its pid alone: what can be said without its sample.
    Shield shield(std::int32_t pid) const;
    bool mayActOn(const ProcSample& sample) const { return shield(sample) == Shield::none; }

    bool operator==(const Protection&) const = default;
};

// Completes "Left alone: …" and "… left out: …" for one reason.
std::string leftAloneBecause(Shield shield);

// The desktop session's own processes: this program, the anchors the platform found (the session
// leader, the session bus, the display servers, the compositor, the notification server) and every
// ancestor of any of them among the rows, since ending one of those ends the session or this program
// with it.
std::set<std::int32_t> sessionProcesses(const std::vector<ProcRow>& rows, std::int32_t selfPID,
                                        const std::vector<std::int32_t>& anchors);

// The processes of the user's other graphical sessions on this machine, of the rows of user `uid`:
// - the servers of displays other than this session's, and every ancestor of theirs among the rows,
//   since ending one of those ends that session;
// - processes started for one of those displays and for none of this session's;
// - processes without a display of their own in a login session whose processes run for those
//   displays only (its bus, its session leader), unless it is this program's login session.
// A process without a display in another login session (a server started over ssh) is none of them,
// and nor is a process for a display no server listens for any more: its session has ended.
// The user's services are none of them either: the user's service manager runs one set of services
// for all of the user's sessions, and hands them the display of whichever session told it last. An app
// it started in a scope of its own got the environment of the session that launched it, and counts.
// `sessionOf` gives what ties a row's process to a session; none where nothing is known.
std::set<std::int32_t>
otherSessionProcesses(const std::vector<ProcRow>& rows, std::uint32_t uid,
                      const platform::ProcessSession& own,
                      const std::vector<platform::DisplayServer>& otherDisplays,
                      const std::function<const platform::ProcessSession*(std::int32_t)>& sessionOf);

} // namespace pelmora
