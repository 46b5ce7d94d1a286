// The processor: turns user actions into commands and keeps the panels of both sides.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: no panels and no commands exist yet; actions are logged.
class wyn_processor : public wyn_processor_face {
public:
    void init() override {}
    void register_view(wyn_context*) override {}
    void unregister_view(wyn_context*) override {}
    void activate_view(wyn_context*) override {}
    wyn_context* get_active_view() override { return nullptr; }
    wyn_context* get_target_view() override { return nullptr; }
    wyn_cmd_line_face* get_cmd_line() override { return nullptr; }
    wyn_status_bar_face* get_status_bar() override { return nullptr; }
    void process_idle() override {}
    std::shared_ptr<command::wyn_command_context> make_command_context() override { return {}; }
    void run_command(wyn_action action, const wyn_run_details& details,
                     std::shared_ptr<command::wyn_command_context> context) override;
    bool shutdown(unsigned timeout_ms) override { return true; }
};

}  // namespace wyn
