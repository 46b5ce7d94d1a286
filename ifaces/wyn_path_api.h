// Path functions: splitting, joining, normalising, copy targets, masks and volume sizes.
// Paths are byte strings in their file system's notation. Pure unless noted.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wyn_defs.h"

namespace wyn {
class wyn_file;
}

namespace wyn::path_api {

// The state of one copy or move for `create_target_path`.
struct wyn_create_target_path_context {
    unsigned long name_offset = 0;
    std::int32_t files_count = 0;
    // wyn_file_flags of the existing target, -1 when it does not exist.
    std::int32_t target_flags = -1;
    bool top_name_changed = false;
};

// Whether `text` begins with `prefix`, letters (of any script, in UTF-8) compared without
// case; bytes that are not valid UTF-8 compare as they are.
bool starts_with_nocase(std::string_view text, std::string_view prefix);
// Same length and the same bytes, ASCII letters compared without case.
bool equal_ignoring_case(std::string_view a, std::string_view b);
// The text before the last separator ("/a/b" gives "/a", "/a" gives ""); empty without one.
std::string parent_of(const std::string& path);
// The folder that holds `path`, to open: as `parent_of`, but "/" for "/a" and "." for a bare
// name.
std::string folder_of(const std::string& path);
// The name part of `split_path`: the text after the last separator (all of `path` without
// one; empty for a URL that names only a host).
std::string filename_of(const std::string& path);
// `name` inside the folder `dir`, with exactly one separator between them.
std::string join_path(const std::string& dir, std::string_view name);

bool is_url_path(std::string_view path);
// True when `path` is `place` or lies below it: the prefix must end at a whole component,
// so /mnt/databackup is not within /mnt/data.
bool is_path_within(const std::string& path, const std::string& place);
// The address without the password of its login ("ftp://u:pw@h/" -> "ftp://u@h/"), for the
// log and for lists that are stored; anything else is returned as it is.
std::string strip_url_password(const std::string& url);
void split_path(const std::string& path, std::string* dir, std::string* name, std::string* ext,
                std::string* filename);
// The name and extension parts of `split_path`, as views into `path`: nothing is copied.
void split_name_ext(std::string_view path, std::string_view& name, std::string_view& ext);
bool split_path(const std::string& path, unsigned long pos, std::string& dir, std::string& rest);
std::string append_path(const std::string& dir, const std::string& name,
                        const std::string& prefix);
std::string build_path(const std::string& dir, const std::string& name, const std::string& ext);
bool is_absolute_path(const std::string& path);
bool normalize_path(const std::string& in, std::string& out);
// Reads HOME for a leading "~" or "~/"; "~name" is left as it is.
std::string construct_absolute_path(const std::string& base, const std::string& path);
// The path of the copy of `source` for the target the user typed. Never yields a path
// outside the chosen target folder: refuses relative parts with "..", ".", empty components,
// NUL or a leading "/".
bool create_target_path(const std::string& source, const std::string& target,
                        wyn_create_target_path_context& ctx, std::string& out);
// True when `text` contains "*" or "?".
bool has_wildcards(const std::string& text);
std::string apply_wildcards(const std::string& name, const std::string& mask);
// A glob of "*" and "?" over the whole text; `ignore_case` folds ASCII letters only.
bool match_glob(std::string_view text, std::string_view mask, bool ignore_case);
// The group-select mask test: a glob ignoring ASCII case; "*.*" matches every name.
bool match_mask2(const std::string& name, const std::string& mask);
bool match_mask(const std::string& name, const std::string& mask);
std::uint64_t parse_volume_size(const std::string& text);
std::string format_volume_size(std::uint64_t size);
std::string get_packer_prefix(wyn_packer_type type);
wyn_packer_type parse_packer_prefix(const std::string& path);
std::string get_packer_ext(wyn_packer_type type);
// Changed less than 72 hours ago (or in the future).
bool is_new_file(const std::shared_ptr<wyn_file>& file);
// The folder of the running executable; empty when unknown. Reads /proc/self/exe.
std::string get_exec_dir();
// The program's data folder beside the executable ("../share/jup").
std::string get_resource_dir();
// The program's settings folder: $XDG_CONFIG_HOME (default ~/.config) + "/jup".
std::string get_jup_home_dir();
// The program's state folder: $XDG_STATE_HOME (default ~/.local/state) + "/jup".
std::string get_jup_state_dir();
// The mount point of the volume that holds `path`.
bool get_volume_path(const std::string& path, std::string& out);
// Opens the shared library at the absolute path `library` and finds `function`; null on
// failure (logged with the loader's own message). Never searches by bare name.
void* get_proc_address(const std::string& library, const std::string& function);

}  // namespace wyn::path_api
