/*
 * Flags files as hidden by their name and gives fixed answers to the other desktop requests.
 */
#include "core/macos/wyn_macos_shell.h"

#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::macos {

bool wyn_macos_shell::exec(const std::string& path, bool)
{
    WYN_LOG(2) << "shell: exec is not available: " << print::print_path(path);
    return true;
}

bool wyn_macos_shell::pre_add_file(std::shared_ptr<wyn_file> file)
{
    // The parent entry leaves before the name test, since a name like ".." begins with a dot and
    // would be flagged hidden.
    if ((file->flags & file_flag_directory) && (file->flags & file_flag_parent))
        return true;
    std::string name;
    path_api::split_path(file->path, nullptr, nullptr, nullptr, &name);
    // The panel's append_files later drops flagged rows unless hidden files are shown.
    if (!name.empty() && name[0] == '.')
        file->flags |= file_flag_hidden;
    return true;
}

bool wyn_macos_shell::is_directory_bundle(const std::string&)
{
    return false;
}

bool wyn_macos_shell::copy_text_to_clipboard(const std::string&)
{
    WYN_LOG(2) << "shell: clipboard is not available";
    return false;
}

}  // namespace wyn::macos
