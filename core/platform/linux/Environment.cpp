#include "core/platform/linux/Environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

extern char** environ;

namespace pelmora::linux_::environment {

std::optional<std::string> value(const char* name) {
    const char* found = std::getenv(name);
    if (!found)
        return std::nullopt;
    return std::string(found);
}

std::vector<std::string> all() {
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry)
        out.emplace_back(*entry);
    return out;
}

std::string home() {
    if (auto folder = value("HOME"); folder && !folder->empty())
        return *folder;
    // getpwuid_r: other threads may look users up meanwhile.
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return "/";
}

} // namespace pelmora::linux_::environment
