// Terminal commands typed on the command line.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: no command line exists yet; lines are logged and not run.
class wyn_terminal : public wyn_terminal_face {
public:
    explicit wyn_terminal(wyn_processor_face& processor) : processor_(processor) {}
    bool init() override { return true; }
    bool translate_cmd(const std::string& cmd, bool run_in_terminal) override;

private:
    wyn_processor_face& processor_;
};

}  // namespace wyn
