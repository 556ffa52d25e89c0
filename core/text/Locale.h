#pragma once

#include <string>

namespace pelmora {

// The user's locale, by its ICU or BCP 47 name ("en_US", "de-DE"): how figures are written, names sorted
// and apps named. Sentences stay English in every locale. The app passes the user's; the core never
// reads it from the environment.
struct Locale {
    std::string identifier;

    bool operator==(const Locale&) const = default;
};

} // namespace pelmora
