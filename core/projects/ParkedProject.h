#pragma once

#include "core/projects/ParkedCommand.h"
#include "core/store/Date.h"
#include "core/store/Json.h"

#include <string>
#include <vector>

namespace pelmora {

// A project whose processes and containers were stopped, with what it takes to start them again.
struct ParkedProject {
    std::string root;
    Date date;
    std::vector<ParkedCommand> commands;
    // Docker container ids.
    std::vector<std::string> containers;

    // Lists tell entries apart by their root folder.
    const std::string& id() const { return root; }

    bool operator==(const ParkedProject&) const = default;

    static ParkedProject fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

} // namespace pelmora
