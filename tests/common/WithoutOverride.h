#pragma once

// The tests run as root, whom a folder's permissions deny nothing: this
// thread gives up, while the guard lives, the powers that let root past
// them (reading, writing and searching any folder, acting on another
// user's file in a sticky folder), and is then a user like any other to the
// file system. Other threads keep theirs. Taken back as the guard ends.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

class WithoutOverride
{
public:
    WithoutOverride()
    {
        m_header.version = _LINUX_CAPABILITY_VERSION_3;
        m_header.pid = 0;
        if (::syscall(SYS_capget, &m_header, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        const __u32 powers = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        lowered[0].effective &= ~powers;
        m_lowered = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutOverride()
    {
        if (m_lowered)
            ::syscall(SYS_capset, &m_header, m_saved);
    }
    WithoutOverride(const WithoutOverride &) = delete;
    WithoutOverride &operator=(const WithoutOverride &) = delete;

    // False when the powers could not be given up (the test cannot show
    // what it is about then).
    bool lowered() const { return m_lowered; }

private:
    __user_cap_header_struct m_header{};
    __user_cap_data_struct m_saved[2]{};
    bool m_lowered = false;
};
