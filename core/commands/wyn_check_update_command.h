// The update check: at most once per UTC day, reads the update index from the configured
// https location and offers a newer build in the update dialog. Never downloads or runs the
// new build itself.
#pragma once

#include <cstdint>
#include <string>

#include "core/commands/wyn_thread_command.h"

namespace wyn::command {

// The downloaded update index.
struct update_index_ctx {
    std::string text;
    std::uint32_t update_build_number = 0;
    std::string whats_new_url;
    std::string download_url;

    // Reads `text`; true when it names a build and two https addresses. Logs why not.
    bool parse();
};

// The update options of the user options store.
class wyn_check_update_settings {
public:
    // The configured location, written back so that it shows in the user file; empty by
    // default, which keeps the check off.
    static std::string get_update_location();
    // The location followed by "?build_no=" and `build`.
    static std::string get_update_index_url(const std::string& location, std::uint32_t build);
    static std::string get_last_checked_time();
    static void store_last_checked_time(const std::string& date);
    static std::uint32_t get_last_ignored_build_number();
    static void store_ignored_build_number(std::uint32_t build);
};

// Today's UTC date as "17/Dec/2026" (day without leading zero).
std::string get_current_time_as_string();

// True for an address that starts with "https://" (any letter case) and names something.
bool is_https_address(const std::string& address);

class wyn_check_update_command : public wyn_thread_command {
public:
    // `asked_by_user`: the menu's or the key's check, which tells the user why it could not
    // check; the scheduler's stays silent.
    explicit wyn_check_update_command(std::shared_ptr<wyn_command_context> context,
                                      bool asked_by_user = false)
        : wyn_thread_command(std::move(context), wyn_action::check_update),
          asked_by_user_(asked_by_user)
    {
    }

    // Starts the worker; the check reaches the user only through the update dialog, and, when
    // the user asked for it and no https address is set, an alert saying so.
    void invoke() override;

protected:
    void do_work() override;

private:
    std::uint32_t get_installed_build_number();
    void tell_user(const char* text_key);

    bool asked_by_user_ = false;
};

}  // namespace wyn::command
