// The keyboard manager: key codes to actions, in one of two schemes.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: keeps the scheme; no key has an action yet.
class wyn_keyboard_manager : public wyn_keyboard_manager_face {
public:
    explicit wyn_keyboard_manager(wyn_processor_face& processor) : processor_(processor) {}
    void init() override;
    wyn_keyboard_scheme get_scheme() override { return scheme_; }
    void set_scheme(wyn_keyboard_scheme scheme) override;
    bool process_key(std::uint32_t key, bool allow_second) override { return false; }

private:
    wyn_processor_face& processor_;
    wyn_keyboard_scheme scheme_ = keyboard_scheme_1;
};

}  // namespace wyn
