#include "wyn_print.h"

#include <cstdint>
#include <cstdio>

#include "wyn_path_api.h"

namespace wyn::print {

namespace {

// A URL's "user:password@" shows as "user:***@". The last "@" counts, so a password that
// holds "/" or "@" is masked whole; a path that holds both ":" and "@" is masked too, which
// costs a log line some detail and never leaks a password.
std::string mask_password(const std::string& path)
{
    if (!path_api::is_url_path(path))
        return path;
    const auto authority_begin = path.find("://") + 3;
    const auto at = path.rfind('@');
    if (at == std::string::npos || at < authority_begin)
        return path;
    const auto colon = path.find(':', authority_begin);
    if (colon == std::string::npos || colon > at)
        return path;
    return path.substr(0, colon + 1) + "***" + path.substr(at);
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 when the bytes
// there are not one (a stray byte, a cut or overlong sequence, a surrogate).
std::size_t utf8_sequence(const std::string& text, std::size_t at, std::uint32_t& code)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2, code = lead & 0x1fu, least = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3, code = lead & 0x0fu, least = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xc0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3fu);
    }
    if (code < least || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
        return 0;
    return length;
}

// Characters that a terminal takes as controls (C1) or that turn or break the text around
// them where it is shown (bidirectional marks and overrides, line and paragraph separators).
bool is_format_control(std::uint32_t code)
{
    return (code >= 0x80 && code <= 0x9f) || code == 0x061c || code == 0x200e ||
           code == 0x200f || (code >= 0x2028 && code <= 0x202e) ||
           (code >= 0x2066 && code <= 0x2069);
}

// Control characters as escapes ("\n", "\x1b", "\u202e"), so that a name cannot break a log
// line in two, send sequences to a terminal or turn the rest of a line around; a byte that is
// not part of UTF-8 is escaped too ("\xff"). Every other character stays as it is.
std::string escape_controls(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        char escaped[12];
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (std::uint32_t code = 0; byte >= 0x80) {
            const std::size_t length = utf8_sequence(text, i, code);
            if (length == 0) {
                std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
                out += escaped;
            } else if (is_format_control(code)) {
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
                out += escaped;
                i += length;
                continue;
            } else {
                out.append(text, i, length);
                i += length;
                continue;
            }
        } else {
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            out += escaped;
        }
        ++i;
    }
    return out;
}

}  // namespace

std::string print_path(const std::string& path)
{
    return "\"" + escape_controls(mask_password(path)) + "\"";
}

std::string print_text(const std::string& text)
{
    return escape_controls(text);
}

std::string print_status(wyn_status status)
{
    switch (status) {
    case status_success: return "status_success";
    case status_break_by_user: return "status_break_by_user";
    case status_need_password: return "status_need_password";
    case status_not_connected: return "status_not_connected";
    case status_error_access_denied: return "status_error_access_denied";
    case status_error_invalid_path: return "status_error_invalid_path";
    case status_error_path_is_exist: return "status_error_path_is_exist";
    case status_error_internal: return "status_error_internal";
    case status_error_not_implemented: return "status_error_not_implemented";
    case status_error_device_full: return "status_error_device_full";
    case status_error_read_only: return "status_error_read_only";
    case status_error_hardware_fault: return "status_error_hardware_fault";
    case status_error_sharing_violation: return "status_error_sharing_violation";
    case status_error_busy: return "status_error_busy";
    case status_error_dir_not_empty: return "status_error_dir_not_empty";
    case status_error_device_not_ready: return "status_error_device_not_ready";
    case status_error_source_equal_destination: return "status_error_source_equal_destination";
    case status_error_no_proc: return "status_error_no_proc";
    case status_error_unsupported_compression: return "status_error_unsupported_compression";
    case status_error_crc_mismatch: return "status_error_crc_mismatch";
    case status_error_read_data_fault: return "status_error_read_data_fault";
    case status_error_write_data_fault: return "status_error_write_data_fault";
    case status_error_not_found: return "status_error_not_found";
    case status_error_filesystem_has_no_attributes:
        return "status_error_filesystem_has_no_attributes";
    case status_error_different_filesystems: return "status_error_different_filesystems";
    case status_error_cant_connect: return "status_error_cant_connect";
    case status_error_remote_server_error: return "status_error_remote_server_error";
    case status_error_cant_download: return "status_error_cant_download";
    }
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04x", static_cast<unsigned>(status));
    return std::string("unknown_error_") + hex;
}

std::string print_action(wyn_action action)
{
    static const char* const names[] = {
        "choose_drive", "choose_drive_left", "choose_drive_right", "open_object",
        "open_parent", "open_deep", "open_left", "open_right", "open_root", "visited_dirs",
        "connect", "reload", "options", "show_about", "copy_files", "move_files", "pack_files",
        "create_directory", "delete_files", "change_files_attr", "find_files", "rename_files",
        "search_activate", "search_append", "unmount_volume", "activate_view", "brief_view",
        "list_view", "select_all", "select_invert", "select_single", "select_group",
        "compare_dirs", "compare_dirs_hide_same", "create_process", "check_update",
        "view_file", "preview_file", "directory_stat", "run_terminal", "open_images",
        "open_music", "action_create_tab", "action_delete_tab", "action_activate_next_tab",
        "action_activate_prev_tab", "action_bookmark_add", "action_bookmark_delete",
        "action_bookmark_list", "action_sort_by_name", "action_sort_by_ext",
        "action_sort_by_size", "action_sort_by_time"};
    static_assert(sizeof names / sizeof names[0] == c_action_last);
    const int n = static_cast<int>(action);
    if (n < c_action_first || n > c_action_last)
        return "unknown_action";
    return names[n - 1];
}

std::string print_location(wyn_view_location location)
{
    switch (location) {
    case location_left: return "left view";
    case location_right: return "right view";
    }
    return "unknown view";
}

std::string print_verb(wyn_verb verb)
{
    switch (verb) {
    case verb_extract: return "extract";
    case verb_pack: return "pack";
    case verb_delete: return "delete";
    case verb_open: return "open";
    }
    return "unknown_verb";
}

}  // namespace wyn::print
