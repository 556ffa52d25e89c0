#pragma once

#include "app/model/platform/Reaper.h"
#include "core/io/UniqueFd.h"

#include <QSocketNotifier>

#include <map>
#include <memory>
#include <sys/types.h>

namespace pelmora {

// Each child is collected when its pidfd turns readable.
class PidfdReaper final : public Reaper {
public:
    PidfdReaper() = default;
    ~PidfdReaper() override;
    PidfdReaper(const PidfdReaper&) = delete;
    PidfdReaper& operator=(const PidfdReaper&) = delete;

    void watch(std::int32_t pid) override;

private:
    void reap(pid_t pid);

    // A pidfd of each child, which turns readable when the child ends, and the notifier watching it,
    // which goes first.
    struct Child {
        io::UniqueFd pidfd;
        std::unique_ptr<QSocketNotifier> notifier;
    };
    std::map<pid_t, Child> m_children;
};

} // namespace pelmora
