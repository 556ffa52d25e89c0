#pragma once

#include "core/platform/Commands.h"
#include "core/projects/Container.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmora::Docker {

// The places where the docker command is looked for, in order.
std::vector<std::string> candidates(const std::string& home);

// The first candidate that is an executable file (links followed), looked up afresh on every call so
// that installing docker while the program runs is noticed.
std::optional<std::string> executable(const std::vector<std::string>& candidates);

// Every running container; empty when docker is missing or fails. Blocks the calling thread.
std::vector<Container> running(const platform::Commands& commands,
                               const std::vector<std::string>& candidates);

// The containers printed by `docker ps --format {{json .}}`, in line order; lines that are not JSON
// objects with a text "ID" are skipped.
std::vector<Container> parse(std::string_view output);

// The containers whose Compose working folder is root or lies below it, in their order.
std::vector<Container> containers(const std::vector<Container>& all, const std::string& root);

// Runs `docker VERB -- IDS...`; true when there is nothing to do or docker succeeded. Blocks the
// calling thread.
bool perform(const platform::Commands& commands, const std::string& verb, const std::vector<std::string>& ids,
             const std::vector<std::string>& candidates);

} // namespace pelmora::Docker
