#pragma once

#include "app/model/DemoWorld.h"
#include "core/store/Date.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

// The made-up developer's machine that demo mode shows instead of the real one: apps, system processes,
// development servers in three git projects and two Claude Code sessions, with their histories, rules,
// activity, a parked project, a container, branches and ports.
namespace pelmora::Demo {

using State = DemoWorld;

// The world as it stands at `now` for a user with that home folder and user id. Reads and writes
// nothing; two calls with the same arguments give the same world but for the activity entries' ids.
State state(Date now, const std::filesystem::path& home, std::uint32_t uid);

// The desktop file id of one of the world's apps, from the path of its entry; none for any other path.
std::optional<std::string> appID(const std::string& bundlePath);

} // namespace pelmora::Demo
