// The processor: turns user actions into commands and keeps the panels of both sides.
#pragma once

#include <functional>
#include <list>
#include <map>
#include <memory>

#include "core/cmdline/wyn_cmd_line.h"
#include "core/panel/wyn_status_bar.h"
#include "wyn_faces.h"

namespace wyn {

namespace command {
class wyn_command;
}

// Runs the update check once shortly after start-up and then once a day.
class check_update_sheduller {
public:
    using clock_function = std::function<wyn_time()>;

    // The clock starts now.
    check_update_sheduller();
    // Replaces the clock (tests) and starts it again from the new clock's now.
    void set_clock(clock_function clock);
    // Main thread, from the processor's idle step: runs action 36 when it is due.
    void on_idle();

private:
    clock_function clock_;
    wyn_time last_trigger_;
    std::chrono::seconds startup_delay_{5};
    std::chrono::seconds period_{24 * 60 * 60};
    bool started_ = false;
};

// Keeps the panels of both sides (most recently activated first), makes one command per
// action and keeps running commands alive until they finish. Main thread only.
class wyn_processor : public wyn_processor_face {
public:
    using command_ptr = std::shared_ptr<command::wyn_command>;
    using context_ptr = std::shared_ptr<command::wyn_command_context>;
    // Makes the command of one action from its context and run details.
    using command_factory = std::function<command_ptr(context_ptr, wyn_action,
                                                      const wyn_run_details&)>;

    wyn_processor() = default;
    wyn_processor(const wyn_processor&) = delete;
    wyn_processor& operator=(const wyn_processor&) = delete;

    // Initialises the command line. Once, at start-up.
    void init() override;
    void register_view(wyn_context* view) override;
    void unregister_view(wyn_context* view) override;
    void activate_view(wyn_context* view) override;
    wyn_context* get_active_view() override;
    wyn_context* get_target_view() override;
    wyn_cmd_line_face* get_cmd_line() override { return &cmd_line_; }
    wyn_status_bar_face* get_status_bar() override { return &status_bar_; }
    void process_idle() override;
    context_ptr make_command_context() override;
    void run_command(wyn_action action, const wyn_run_details& details,
                     context_ptr context) override;
    bool shutdown(unsigned timeout_ms) override;

    // Replaces the command of one action (tests; later commands brought by plug-ins).
    void set_command_factory(wyn_action action, command_factory factory);
    // How many commands are still kept as running.
    std::size_t running_count() const { return running_.size(); }
    check_update_sheduller& get_update_sheduller() { return sheduller_; }

private:
    // A command that outlived `run_command`, with the panel that was active when it was
    // made. The panel may close meanwhile; its liveness says whether it may be touched.
    struct running_command {
        command_ptr command;
        wyn_context* view;
        std::weak_ptr<const void> view_alive;
    };

    command_ptr make_command(wyn_action action, const wyn_run_details& details,
                             context_ptr& context);
    std::list<wyn_context*>& side(wyn_view_location location);

    std::list<wyn_context*> left_views_;
    std::list<wyn_context*> right_views_;
    wyn_view_location active_side_ = location_left;
    wyn_cmd_line cmd_line_{*this};
    std::map<wyn_action, command_factory> factories_;
    // Outlives the running list, which goes first.
    wyn_status_bar status_bar_{*this};
    std::list<running_command> running_;
    check_update_sheduller sheduller_;
};

}  // namespace wyn
