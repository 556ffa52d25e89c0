#pragma once

#include <sys/fanotify.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelmora::testing {

// A folder whose files cannot be opened until the hold is released, as on a network or FUSE folder that
// stopped answering: every open of a file in it, by any thread, waits. It takes fanotify's permission
// events (CAP_SYS_ADMIN); where the system refuses them, available() is false and why() says so.
// Never open a file of the folder on the thread that releases it. With `itself`, opening the folder
// itself waits too, and so does opening a folder in it.
class FolderHold {
public:
    explicit FolderHold(const std::filesystem::path& folder, bool itself = false)
        : m_fd(::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC | FAN_NONBLOCK, O_RDONLY | O_CLOEXEC)) {
        if (m_fd < 0 || ::fanotify_mark(m_fd, FAN_MARK_ADD,
                                        FAN_OPEN_PERM | FAN_EVENT_ON_CHILD | (itself ? FAN_ONDIR : 0u),
                                        AT_FDCWD, folder.c_str()) != 0) {
            m_why =
                std::string("holding a folder takes fanotify's permission events: ") + std::strerror(errno);
            return;
        }
        m_thread = std::thread([this] { answer(); });
    }
    ~FolderHold() {
        release();
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FolderHold(const FolderHold&) = delete;
    FolderHold& operator=(const FolderHold&) = delete;

    bool available() const { return m_thread.joinable(); }
    const std::string& why() const { return m_why; }
    // Opens that wait now.
    int held() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_held.size());
    }
    // Lets every waiting open go on, and those to come.
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        for (int fd : m_held)
            allow(fd);
        m_held.clear();
    }

private:
    void allow(int fd) const {
        fanotify_response response{fd, FAN_ALLOW};
        [[maybe_unused]] auto written = ::write(m_fd, &response, sizeof response);
        ::close(fd);
    }
    void answer() {
        alignas(fanotify_event_metadata) char buffer[4096];
        while (!m_stop) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 20) <= 0)
                continue;
            ssize_t length = ::read(m_fd, buffer, sizeof buffer);
            auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
            for (; length > 0 && FAN_EVENT_OK(event, length); event = FAN_EVENT_NEXT(event, length)) {
                std::lock_guard lock(m_mutex);
                if (m_released)
                    allow(event->fd);
                else
                    m_held.push_back(event->fd);
            }
        }
    }

    int m_fd;
    std::string m_why;
    mutable std::mutex m_mutex;
    std::vector<int> m_held;
    bool m_released = false;
    std::atomic<bool> m_stop = false;
    std::thread m_thread;
};

} // namespace pelmora::testing
