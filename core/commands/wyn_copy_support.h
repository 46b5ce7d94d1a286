// Helpers of the copy command: the checks that keep a copy or move from losing data, and
// the transfer of one file between two streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/commands/wyn_command_error_handler.h"
#include "wyn_file.h"

namespace wyn::command {

// The target stream's handler: a mode or time that cannot be set on a file whose contents
// arrived (a volume without modes, say) is logged, never a reason to stop the command.
// Everything else is asked through the command's handler.
class attribute_tolerant_handler : public wyn_error_handler {
public:
    explicit attribute_tolerant_handler(wyn_error_handler& command_handler)
        : command_handler_(command_handler)
    {
    }
    wyn_error_action process_error(const wyn_file_exception& e, unsigned allowed) override;

private:
    wyn_error_handler& command_handler_;
};

// The archive a pack creates: `base + ext` in the target directory under the packer prefix;
// base is the only file's name without extension, else the current directory's name, else
// "pack".
std::string pack_target(const wyn_file_list& files, const std::string& current_directory,
                        const std::string& target_directory, wyn_packer_type type);
// True when every file lies directly in `directory` (compared as text).
bool all_in_directory(const wyn_file_list& files, const std::string& directory);
// A pack, or a target inside an archive: only a task can write there.
bool needs_task(bool pack, const std::string& target);
// Whether `target` is the file `entry` itself (where the file system can tell: also through
// links and other aliases).
bool is_same_file(const wyn_file& entry, wyn_filesystem& source_fs, const std::string& target,
                  wyn_filesystem& target_fs);
// Whether `target` is the directory `source` or lies inside it (also through links, where the
// file system can tell).
bool is_inside_itself(const std::string& source, const std::string& target, wyn_filesystem& fs);
// The attributes to give the copy of `entry`.
std::uint32_t attributes_for(const wyn_file& entry, wyn_filesystem& source_fs,
                             wyn_filesystem& target_fs);
// Copies the rest of `source` into `copy`; `on_copied` gets each step's byte count. Two
// streams of one file system copy as that file system does best (the local one inside the
// kernel).
void transfer(wyn_stream& source, wyn_stream& copy,
              const std::function<void(std::uint64_t)>& on_copied);
// Whether the source of a copy is no longer what was listed: another size or modification
// time, or gone.
bool source_changed(const wyn_file& entry, wyn_filesystem& source_fs);
// After a copy of `copied` bytes: the target holds that many and the source has no more.
bool arrived_whole(const wyn_file& entry, std::uint64_t copied, wyn_filesystem& source_fs,
                   const std::string& target, wyn_filesystem& target_fs);
// A target a task wrote: present, and of the source's size for a file.
bool target_matches(const wyn_file& entry, const std::string& target, wyn_filesystem& target_fs);

}  // namespace wyn::command
