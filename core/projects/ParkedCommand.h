#pragma once

#include "core/store/Json.h"

#include <string>
#include <vector>

namespace pelmora {

// One process of a parked project, as it has to be started again.
struct ParkedCommand {
    // Used as it is: never looked up in PATH.
    std::string executable;
    // The whole argument list, the program name first; may be empty.
    std::vector<std::string> args;
    // "name=value" strings in the order read; the only environment the command gets.
    std::vector<std::string> env;
    std::string cwd;

    bool operator==(const ParkedCommand&) const = default;

    static ParkedCommand fromJson(const json::Value& value, const std::string& path);
    json::Value toJson() const;
};

} // namespace pelmora
