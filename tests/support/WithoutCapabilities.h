#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <initializer_list>

namespace pelmora::testing {

// The calling thread without the given capabilities in its effective set, as an ordinary user's program
// runs; threads it starts meanwhile inherit that. Back when it goes. Nothing changes where the thread
// does not hold them.
class WithoutCapabilities {
public:
    explicit WithoutCapabilities(std::initializer_list<int> capabilities) {
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        for (int capability : capabilities)
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        m_ok = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutCapabilities() {
        if (m_ok)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutCapabilities(const WithoutCapabilities&) = delete;
    WithoutCapabilities& operator=(const WithoutCapabilities&) = delete;

    bool ok() const { return m_ok; }

private:
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
    bool m_ok = false;
};

// Without the capabilities that let root read any file.
inline WithoutCapabilities withoutReadingAnyFile() {
    return WithoutCapabilities({CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH});
}

} // namespace pelmora::testing
