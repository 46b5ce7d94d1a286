#include "core/commands/wyn_launch_commands.h"

#include <cstdlib>

#include "wyn_faces.h"
#include "wyn_log.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

// True when `directory` is a folder of the local disk, which a process can work in.
bool is_local_directory(wyn_service& services, const std::string& directory)
{
    if (directory.empty()) return false;
    const auto fs = services.filesystem_man.get_by_path(directory, silent_error_handler);
    if (!fs) return false;
    const auto file = fs->create_file_by_path(directory, silent_error_handler);
    return file && file->get_file_type() == file_type_local &&
           (file->flags & file_flag_directory) != 0;
}

}  // namespace

void wyn_open_terminal_command::invoke()
{
    wyn_service& services = *get_services();
    std::string directory = context_ ? context_->current_directory : std::string();
    if (!is_local_directory(services, directory)) {
        WYN_LOG(1) << "open terminal: " << print::print_path(directory)
                   << " is not a local folder, starting in the home folder";
        const char* home = std::getenv("HOME");
        directory = home && *home ? home : std::string(1, c_path_separator);
    }
    // No command at all: the folder is the terminal's working directory, never a text that
    // its shell would read.
    if (!services.system.create_process("", directory, true))
        throw wyn_exception(status_error_internal, "error during create terminal command");
}

}  // namespace wyn::command
