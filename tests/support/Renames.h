#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace pelmora::testing {

// Counts the files moved into a folder under one name from the moment it is made: each atomic write of
// that file is one.
class Renames {
public:
    Renames(const std::filesystem::path& folder, std::string name)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name)) {
        ::inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO);
    }
    ~Renames() { ::close(m_fd); }
    Renames(const Renames&) = delete;
    Renames& operator=(const Renames&) = delete;

    int count() {
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(at);
                if (event->len > 0 && m_name == event->name)
                    ++m_count;
                at += sizeof(inotify_event) + event->len;
            }
        return m_count;
    }

private:
    int m_fd;
    std::string m_name;
    int m_count = 0;
};

} // namespace pelmora::testing
