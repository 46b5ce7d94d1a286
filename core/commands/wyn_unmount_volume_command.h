// Unmounting the volume of the entry under the cursor.
#pragma once

#include "core/commands/wyn_command.h"

namespace wyn::command {

// Asks the entry's file system whether its volume may be unmounted, unmounts it, and tells
// the panels that showed it to leave. A volume that may not be unmounted (the root, a fixed
// disk) is refused with a report naming its mount point; nothing is unmounted and no notice
// goes out then, nor when the unmount itself was refused.
class wyn_unmount_volume_command : public wyn_command {
public:
    explicit wyn_unmount_volume_command(std::shared_ptr<wyn_command_context> context)
        : wyn_command(std::move(context), wyn_action::unmount_volume)
    {
    }

    bool is_visited_action() const override { return true; }
    // Throws wyn_exception 1001 without an entry under the cursor or when the volume may not
    // be unmounted; the file system's failures pass through.
    void invoke() override;
};

}  // namespace wyn::command
