// A private D-Bus session bus in a temporary home, with or without gnome-keyring serving the
// Secret Service on it, for tests of saved passwords.
//
// GLib keeps the first session bus a process meets, so a test runs its checks in a fresh
// child copy of its program that sees only the bus address the test gives it:
//   if (!in_bus_child()) { private_session s(true); EXPECT_EQ(run_child(s.address()), 0); return; }
//   ... checks, in the child ...
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "support/test_support.h"

namespace jup_test {

// True inside the child that `run_child` started.
bool in_bus_child();
// Whether an executable of that name is in /usr/bin, /bin or /usr/local/bin.
bool program_exists(const std::string& name);
// dbus-daemon, gnome-keyring-daemon and gdbus are all there.
bool secret_service_tools_installed();

// The bus has no activatable services: nothing starts behind the test's back.
class private_session {
public:
    explicit private_session(bool with_keyring);
    ~private_session();
    private_session(const private_session&) = delete;
    private_session& operator=(const private_session&) = delete;

    bool ready() const { return ready_; }
    // What the bus and the keyring said on standard error.
    std::string daemon_messages() const;
    const std::string& address() const { return address_; }

private:
    std::string daemon_log() const { return dir_ / "daemons.log"; }
    bool start_bus();

    temp_dir dir_;
    pid_t bus_pid_ = -1;
    pid_t keyring_pid_ = -1;
    std::string address_;
    bool ready_ = false;
};

// Runs the current test again in a child that sees `bus_address` as its session bus, and
// answers its exit status (nothing when it hung).
std::optional<int> run_child(const std::string& bus_address);

}  // namespace jup_test
