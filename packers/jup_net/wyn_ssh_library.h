// libssh2's process-wide state, which is not safe to make from several threads: made once,
// by the transport's first SSH connection, and ended when the transport goes.
#pragma once

namespace wyn::net::ssh {

class wyn_ssh_library {
public:
    wyn_ssh_library();
    ~wyn_ssh_library();
    wyn_ssh_library(const wyn_ssh_library&) = delete;
    wyn_ssh_library& operator=(const wyn_ssh_library&) = delete;
};

}  // namespace wyn::net::ssh
