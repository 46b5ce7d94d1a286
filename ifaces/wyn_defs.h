// Shared constants, enumerations and small value records of every deliverable.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace wyn {

inline constexpr const char* c_parent_directory_name = "..";
inline constexpr const char* c_current_directory_name = ".";
inline constexpr const char* c_filesystem_root = "/";
inline constexpr char c_path_separator = '/';
inline constexpr const char* c_prefix_separator = ":/";
inline const std::string c_macro_home_dir = "~";
inline constexpr const char* c_wyn_proc_name = "create_plugin";
// Also the name of the program's own folder under the XDG config and state folders.
inline const std::string c_app_identifier = "jup";

// Modification times: UTC, second resolution; `c_not_a_date_time` marks "no time".
using wyn_time = std::chrono::sys_seconds;
inline constexpr wyn_time c_not_a_date_time = wyn_time::min();
inline bool is_not_a_date_time(wyn_time t) { return t == c_not_a_date_time; }

enum wyn_status : std::int32_t {
    status_success = 0,
    status_break_by_user = 1,
    status_need_password = 2,
    status_not_connected = 3,
    status_error_access_denied = 1000,
    status_error_invalid_path = 1001,
    status_error_path_is_exist = 1002,
    status_error_internal = 1003,
    status_error_not_implemented = 1004,
    status_error_device_full = 1005,
    status_error_read_only = 1006,
    status_error_hardware_fault = 1007,
    status_error_sharing_violation = 1008,
    status_error_busy = 1009,
    status_error_dir_not_empty = 1010,
    status_error_device_not_ready = 1011,
    status_error_source_equal_destination = 1012,
    status_error_no_proc = 1013,
    status_error_unsupported_compression = 1014,
    status_error_crc_mismatch = 1015,
    status_error_read_data_fault = 1016,
    status_error_write_data_fault = 1017,
    status_error_not_found = 1018,
    status_error_filesystem_has_no_attributes = 1019,
    status_error_different_filesystems = 1020,
    status_error_cant_connect = 1021,
    status_error_remote_server_error = 1022,
    status_error_cant_download = 1023,
};

// The operation during which a file failure happened; "for all" answers are kept per place.
enum wyn_error_place : std::int32_t {
    place_none = 0,
    place_find_filesystem = 1,
    place_make_directory = 2,
    place_read_directory = 3,
    place_open_file = 4,
    place_create = 5,
    place_read = 6,
    place_write = 7,
    place_archive_item = 9,
    place_seek = 10,
    place_truncate = 11,
    place_delete = 12,
    place_rename = 15,
    place_get_current_dir = 16,
    place_set_current_dir = 17,
    place_get_attributes = 19,
    place_set_attributes = 20,
    place_copy_to_itself = 21,
    place_password = 22,
    place_change_attributes = 23,
    place_network_task = 24,
    place_network_command = 26,
    place_download = 27,
    // A server whose host key is not known yet: the answers are connect (remember the key
    // and go on) and abort (cancel).
    place_host_key = 28,
};

// One bit is an answer; several bits are a mask of allowed answers. 0: no answer yet.
enum wyn_error_action : std::uint32_t {
    action_none = 0,
    action_abort = 1,
    action_retry = 2,
    action_ignore = 4,
    action_skip = 8,
    action_skip_all = 16,
    action_overwrite = 32,
    action_overwrite_all = 64,
    action_ignore_ro = 128,
    action_ignore_ro_all = 256,
    action_connect = 512,
};

enum wyn_property : std::int32_t {
    property_native_attributes = 100,
    property_compressed_size = 200,
    property_archive_index = 201,
    property_archive = 202,
    property_password = 300,
    property_volume_size = 301,
};

enum wyn_verb : std::int32_t { verb_extract = 0, verb_pack = 1, verb_delete = 2, verb_open = 3 };

enum wyn_call_type : std::int32_t { call_async = 0, call_sync = 1, call_nested = 2 };

enum wyn_file_mode : std::int32_t {
    mode_read = 0,
    mode_write = 1,
    mode_read_write = 2,
    mode_attributes = 3,
};

enum wyn_create_disposition : std::int32_t {
    disposition_create_new = 0,
    disposition_create_always = 1,
    disposition_open_existing = 2,
};

enum wyn_seek_direction : std::int32_t { seek_begin = 0, seek_current = 1, seek_end = 2 };

enum wyn_file_flags : std::uint32_t {
    file_flag_directory = 0x1,
    file_flag_parent = 0x2,
    file_flag_hidden = 0x4,
    file_flag_locked = 0x8,
    file_flag_package = 0x10,
    file_flag_executable = 0x40,
    file_flag_link = 0x80,
};

enum wyn_file_type : std::int32_t {
    file_type_plain = 0,
    file_type_local = 1,
    file_type_archive = 2,
    file_type_network = 3,
};

// What callers may rely on, and (the "no" bits) what a file system cannot do at all.
enum wyn_filesystem_flags : std::uint32_t {
    filesystem_flag_keep_on_activate = 4,
    filesystem_flag_promised_drag = 8,
    // Keeps no native attributes: `set_native_attributes` changes nothing that stays.
    filesystem_flag_no_attributes = 0x100,
    // `rename_file` always fails (an archive: renames go through a task or not at all).
    filesystem_flag_no_rename = 0x200,
    // Has no symbolic links: `parse_link` is always false, listings carry no `file_flag_link`.
    filesystem_flag_no_links = 0x400,
    // Writes only through tasks: `create_stream` for writing always fails.
    filesystem_flag_no_stream_write = 0x800,
    // Marks no entry hidden: listings carry no `file_flag_hidden`, names with a leading dot
    // included.
    filesystem_flag_no_hidden = 0x1000,
    // Lists links but cannot tell what they point to: every link is
    // `file_flag_link | file_flag_directory` whatever its target, and `parse_link` is false.
    filesystem_flag_no_link_targets = 0x2000,
    // Offers a failure to list, examine, make, delete, rename or open with `action_abort` as
    // its only answer (an existing target aside, which is offered with the overwrite
    // answers): nothing is retried or skipped through the question; abort throws, any other
    // answer gives the step up (a listing keeps its parent entry).
    filesystem_flag_abort_only = 0x4000,
    // `make_directory` accepts an existing directory without a question, as the answer
    // `action_overwrite` would.
    filesystem_flag_no_directory_exists_question = 0x8000,
    // A stream that cannot be opened is offered at `place_create` with the path inside its
    // volume (no prefix, no volume name), not the full path.
    filesystem_flag_no_full_path_on_open = 0x10000,
    // Reads only through tasks: `create_stream` for reading gives no stream.
    filesystem_flag_no_stream_read = 0x20000,
    // Lists from a cache of its own: what changed through a stream or behind its back shows
    // once a files-changed notice of kind `notify_reload` for the folder was sent (as the
    // reload command sends it).
    filesystem_flag_no_live_listing = 0x40000,
    // Changes are queued: `make_directory`, `delete_file` and `rename_file` return at once and
    // end later on the file system's own queue. A failure met there, and a folder that cannot
    // be read, is shown by the file system itself, never offered to the caller's handler;
    // what it finds in its own listings first (a missing entry, an existing target) is.
    filesystem_flag_no_offered_failures = 0x80000,
    // `rename_file` never replaces an existing target: it is offered without the overwrite
    // answers.
    filesystem_flag_no_rename_overwrite = 0x100000,
};

// Modifier bits of a key code (the character in the low 16 bits), and the mark of the
// keyboard entries that only callers allowing the second table may reach.
inline constexpr std::uint32_t c_key_shift = 0x00020000;
inline constexpr std::uint32_t c_key_control = 0x00040000;
inline constexpr std::uint32_t c_key_option = 0x00080000;
inline constexpr std::uint32_t c_key_command = 0x00100000;
inline constexpr std::uint32_t c_key_second_table = 0x80000000;

enum wyn_view_location : std::int32_t { location_left = 0, location_right = 1 };

enum wyn_packer_type : std::int32_t {
    packer_none = 0,
    packer_zip = 1,
    packer_7z = 2,
    packer_gz = 3,
    packer_tar = 4,
};

// User actions: what menus, toolbar buttons, keys and the command line ask the processor for.
enum class wyn_action : std::int32_t {
    choose_drive = 1,
    choose_drive_left,
    choose_drive_right,
    open_object,
    open_parent,
    open_deep,
    open_left,
    open_right,
    open_root,
    visited_dirs,
    connect,
    reload,
    options,
    show_about,
    copy_files,
    move_files,
    pack_files,
    create_directory,
    delete_files,
    change_files_attr,
    find_files,
    rename_files,
    search_activate,
    search_append,
    unmount_volume,
    activate_view,
    brief_view,
    list_view,
    select_all,
    select_invert,
    select_single,
    select_group,
    compare_dirs,
    compare_dirs_hide_same,
    create_process,
    check_update,
    view_file,
    preview_file,
    directory_stat,
    run_terminal,
    open_images,
    open_music,
    action_create_tab,
    action_delete_tab,
    action_activate_next_tab,
    action_activate_prev_tab,
    action_bookmark_add,
    action_bookmark_delete,
    action_bookmark_list,
    action_sort_by_name,
    action_sort_by_ext,
    action_sort_by_size,
    action_sort_by_time,
};
inline constexpr int c_action_first = 1;
inline constexpr int c_action_last = 53;

// Screen rectangle; `top` lies above `bottom`. Conversions to widget geometry belong to the
// user interface.
struct wyn_rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

struct wyn_view_file_params {
    wyn_rect rect_main_window;
};

struct wyn_preview_file_params {
    wyn_rect rect_main_window;
};

// Program version: major, minor, build, and a fourth number that is always 0.
struct wyn_version_info {
    std::int32_t v1 = 0;
    std::int32_t v2 = 0;
    std::int32_t v3 = 0;
    std::int32_t v4 = 0;
};

}  // namespace wyn
