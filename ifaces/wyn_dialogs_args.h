// The records that commands hand to the dialogs service. They belong to the caller; a dialog
// reads them when it opens and writes the user's choices back only when confirmed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>

#include "wyn_defs.h"
#include "wyn_file.h"

namespace wyn {
// Records owned by the parts that fill them; the dialogs service passes them through.
class wyn_bookmark;
class wyn_directory_stat;
namespace net {
class wyn_net_server_info;
}
}  // namespace wyn

namespace wyn::command {

class wyn_command;
class wyn_find_command;

// The choose-drive list: the path to preselect, and on confirmation the chosen place.
struct wyn_choose_drive_arg {
    std::string path;
    // The panel's bounds in screen coordinates; the dialog centres itself on them.
    wyn_rect rect;
    // Bookmarks only, instead of every provider's places.
    bool only_bookmarks = false;
};

// The visited-directories menu.
struct wyn_visited_dirs_arg {
    // In: the active panel's path; out: the chosen directory.
    std::string current;
    // Most recent first.
    std::list<std::string> dirs;
    // The menu opens at the left and top of these bounds.
    wyn_rect rect;
};

// The make-directory dialog: the proposed and, on confirmation, the typed name.
struct wyn_make_directory_arg {
    std::string name;
};

struct wyn_pack_info {
    std::int32_t packer_type = packer_zip;
    bool enable_encryption = false;
    // Filled by the password prompt of the copy/move dialog.
    std::string password;
    bool split_volumes = false;
    std::uint64_t volume_size = 1048576;
};

// The copy/move/pack dialog.
struct wyn_copy_move_files_arg {
    // Copy, move or pack (`wyn_action` 15, 16, 17).
    std::int32_t action = 0;
    // Absolute, or relative to the current directory.
    std::string target_path;
    unsigned files_count = 0;
    wyn_pack_info pack_info;
};

// The delete confirmation.
struct wyn_delete_files_arg {
    unsigned count = 0;
    // The list text of the files.
    std::string caption;
};

// The attributes dialog.
struct wyn_change_files_attributes_arg {
    wyn_file_list files;
    std::string caption;
    // Also change everything below selected directories.
    bool recursive = false;
    unsigned set_mask = 0;
    unsigned reset_mask = 0;
    bool change_time = false;
    // UTC; the minimum value means "no time".
    std::chrono::sys_time<std::chrono::milliseconds> time =
        std::chrono::sys_time<std::chrono::milliseconds>::min();
};

// The find window, which keeps the command alive through `keep_ptr` while it uses it.
struct wyn_find_files_arg {
    std::string start_dir;
    wyn_find_command* command = nullptr;
    std::shared_ptr<wyn_command> keep_ptr;
};

// The user's answer in the update dialog.
enum update_action : std::int32_t {
    update_action_cancel = 0,
    update_action_download = 1,
    update_action_ignore = 2,
};

// What the update check found, shared with the update dialog.
class wyn_check_update_arg {
public:
    wyn_check_update_arg(std::uint32_t build_number, std::string whats_new_url,
                         std::string download_url)
        : build_number(build_number),
          whats_new_url_(std::move(whats_new_url)),
          download_url_(std::move(download_url))
    {
    }
    virtual ~wyn_check_update_arg() = default;

    const std::string& whats_new_url() const { return whats_new_url_; }
    const std::string& download_url() const { return download_url_; }
    // Called once by the update dialog with the user's answer: ignoring stores the build
    // number as ignored; every answer is logged.
    void finalize(update_action action);

    std::uint32_t build_number = 0;
    bool finalized = false;

private:
    std::string whats_new_url_;
    std::string download_url_;
};

// The group-select dialog.
struct wyn_select_arg {
    // The active panel's bounds; the dialog centres itself on them.
    wyn_rect rect;
    // In: the proposed mask; out: the confirmed one.
    std::string mask;
    // In: true; out: true to select, false to deselect.
    bool select = true;
};

enum wyn_renaming_action : std::int32_t { renaming_re_enumerate = 0, renaming_by_date = 1 };

// The batch-rename dialog.
struct wyn_rename_arg {
    // In selection order.
    wyn_file_list files;
    std::int32_t renaming_action = renaming_re_enumerate;
};

// The web-page dialog.
struct wyn_run_http_arg {
    std::string url;
    // The address must not appear in the log.
    bool hide_url = false;
    std::string title;
    // Shown while loading.
    std::string caption;
    // Shown when loading fails.
    std::string error_caption;
    // True for the awaited address; loading stops there.
    std::function<bool(const std::string&)> redirect_test;
    // Out: the address that passed the test.
    std::string redirect_url;
    // Out: a load failed, and why.
    bool has_error = false;
    std::string error_description;
};

}  // namespace wyn::command

namespace wyn::net {

// The quick-connect dialog.
struct wyn_net_quick_connect_arg {
    // Out: the address typed or picked.
    std::string url;
    // Out: store the address as a saved connection.
    bool keep = false;
};

}  // namespace wyn::net
