// Shows what is under the active panel's cursor in the panel of the other side.
#pragma once

#include <memory>

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Serves `open_left` (location 0) and `open_right` (location 1). Acts only while the panel
// of `location` is the target panel, i.e. the other side is active; the active panel and its
// cursor stay as they are.
class wyn_open_target_command : public wyn_command {
public:
    wyn_open_target_command(std::shared_ptr<wyn_command_context> context,
                            wyn_view_location location)
        : wyn_command(std::move(context), location == location_left ? wyn_action::open_left
                                                                     : wyn_action::open_right),
          location_(location)
    {
    }

    // The target panel shows the directory under the cursor, the archive or the folder that
    // holds the file under the cursor, or the parent of the active panel's directory for the
    // parent entry. With nothing under the cursor, the active panel's directory. Failures of
    // reading it propagate and leave the target panel as it was.
    void invoke() override;

    wyn_view_location get_location() const { return location_; }

private:
    wyn_view_location location_;
};

}  // namespace wyn::command
