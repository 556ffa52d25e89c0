#pragma once

#include <optional>
#include <string>

namespace pelmora {

// A running Docker container, identified by its id.
struct Container {
    std::string id;
    std::string name;
    // The working folder of the Compose project that started it.
    std::optional<std::string> workingDir;

    bool operator==(const Container&) const = default;
};

} // namespace pelmora
