#pragma once

#include <string>

namespace pelmora {

// The locale that a sentence is worded in, by its ICU or BCP 47 name ("en_US", "de-DE"). The app passes
// the user's; the core never reads it from the environment.
struct Locale {
    std::string identifier;

    bool operator==(const Locale&) const = default;
};

} // namespace pelmora
