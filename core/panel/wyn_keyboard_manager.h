// The keyboard manager: key codes to actions, in one of two schemes.
#pragma once

#include <cstdint>
#include <map>

#include "wyn_faces.h"

namespace wyn {

// Turns a key code into an action and runs it through the processor. Main thread only.
class wyn_keyboard_manager : public wyn_keyboard_manager_face {
public:
    explicit wyn_keyboard_manager(wyn_processor_face& processor) : processor_(processor) {}

    // Builds the table for the stored "keyboard_scheme" (default 1); stores nothing.
    void init() override;
    wyn_keyboard_scheme get_scheme() override { return scheme_; }
    // Rebuilds the table, then stores the number under "keyboard_scheme".
    void set_scheme(wyn_keyboard_scheme scheme) override;
    // Runs the key's action with an empty context; true when the key had one.
    bool process_key(std::uint32_t key, bool allow_second) override;

private:
    void set_scheme_no_store(wyn_keyboard_scheme scheme);

    wyn_processor_face& processor_;
    std::map<std::uint32_t, wyn_action> table_;
    wyn_keyboard_scheme scheme_ = static_cast<wyn_keyboard_scheme>(0);
};

}  // namespace wyn
