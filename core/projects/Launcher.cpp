#include "core/projects/Launcher.h"

#include "core/platform/linux/Spawn.h"

#include <fcntl.h>
#include <spawn.h>

#include <string>
#include <system_error>
#include <vector>

namespace pelmora::Launcher {

namespace {

// One posix_spawn object, destroyed with its scope.
template <class T, int (*init)(T*), int (*destroy)(T*)>
class Scoped {
public:
    Scoped() { m_ok = init(&m_value) == 0; }
    ~Scoped() {
        if (m_ok)
            destroy(&m_value);
    }
    Scoped(const Scoped&) = delete;
    Scoped& operator=(const Scoped&) = delete;

    bool ok() const { return m_ok; }
    T* get() { return &m_value; }

private:
    T m_value;
    bool m_ok = false;
};

using FileActions =
    Scoped<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;
using Attributes = Scoped<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;

// posix_spawn takes non-const pointers but never writes through them.
std::vector<char*> vectorOf(const std::vector<std::string>& strings) {
    std::vector<char*> out;
    out.reserve(strings.size() + 1);
    for (const auto& s : strings)
        out.push_back(const_cast<char*>(s.c_str()));
    out.push_back(nullptr);
    return out;
}

} // namespace

std::optional<std::int32_t> start(const ParkedCommand& command, const std::filesystem::path& log) {
    std::error_code ignored;
    std::filesystem::create_directories(log.parent_path(), ignored);

    FileActions actions;
    Attributes attributes;
    if (!actions.ok() || !attributes.ok())
        return std::nullopt;
    if (posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(actions.get(), 1, log.c_str(), O_WRONLY | O_APPEND | O_CREAT,
                                         0644) != 0 ||
        posix_spawn_file_actions_adddup2(actions.get(), 1, 2) != 0 ||
        posix_spawn_file_actions_addchdir_np(actions.get(), command.cwd.c_str()) != 0 ||
        linux_::setFlagsWithCleanSignals(attributes.get(), POSIX_SPAWN_SETSID) != 0)
        return std::nullopt;

    std::vector<std::string> programOnly;
    if (command.args.empty())
        programOnly.push_back(command.executable);
    auto argv = vectorOf(command.args.empty() ? programOnly : command.args);
    auto envp = vectorOf(command.env);

    pid_t pid = 0;
    if (posix_spawn(&pid, command.executable.c_str(), actions.get(), attributes.get(), argv.data(),
                    envp.data()) != 0)
        return std::nullopt;
    return pid;
}

} // namespace pelmora::Launcher
