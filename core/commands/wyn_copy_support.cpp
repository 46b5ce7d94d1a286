#include "core/commands/wyn_copy_support.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include <any>

#include "core/posix/wyn_posix_exception.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/posix/wyn_posix_stream.h"
#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

bool is_local(const wyn_file& file)
{
    return file.get_file_type() == file_type_local;
}

bool local_identity(const std::string& path, struct stat& out)
{
    return !path.empty() && path.front() == c_path_separator && ::stat(path.c_str(), &out) == 0;
}

std::uint64_t current_size(wyn_filesystem& fs, const std::string& path, bool& found)
{
    auto file = fs.create_file_by_path(path, silent_error_handler);
    found = file != nullptr;
    return file ? file->size : 0;
}

}  // namespace

wyn_error_action attribute_tolerant_handler::process_error(const wyn_file_exception& e,
                                                           unsigned allowed)
{
    if (e.get_place() == place_set_attributes || e.get_place() == place_get_attributes) {
        WYN_LOG(1) << "copy: attributes not kept: " << e.what();
        return action_skip;
    }
    return command_handler_.process_error(e, allowed);
}

std::string pack_target(const wyn_file_list& files, const std::string& current_directory,
                        const std::string& target_directory, wyn_packer_type type)
{
    std::string base;
    if (files.size() == 1) {
        path_api::split_path(files.front()->path, nullptr, &base, nullptr, nullptr);
    } else {
        std::string dir = current_directory;
        while (dir.size() > 1 && dir.back() == c_path_separator) dir.pop_back();
        path_api::split_path(dir, nullptr, nullptr, nullptr, &base);
    }
    if (base.empty()) base = "pack";
    return path_api::append_path(target_directory, base + path_api::get_packer_ext(type),
                                 path_api::get_packer_prefix(type));
}

bool all_in_directory(const wyn_file_list& files, const std::string& directory)
{
    if (files.empty()) return false;
    std::string first;
    bool have_first = false;
    for (const auto& file : files) {
        std::string dir;
        path_api::split_path(file->path, &dir, nullptr, nullptr, nullptr);
        if (have_first && dir != first) return false;
        first = dir;
        have_first = true;
    }
    return first == directory;
}

bool needs_task(bool pack, const std::string& target)
{
    return pack || path_api::parse_packer_prefix(target) != packer_none;
}

bool is_same_file(const wyn_file& entry, wyn_filesystem& source_fs, const std::string& target,
                  wyn_filesystem& target_fs)
{
    if (!same_filesystem(source_fs, target_fs)) return false;
    if (entry.path == target) return true;
    if (!is_local(entry)) return false;
    struct stat existing {
    }, source{};
    return local_identity(target, existing) && local_identity(entry.path, source) &&
           existing.st_dev == source.st_dev && existing.st_ino == source.st_ino;
}

bool is_inside_itself(const std::string& source, const std::string& target, wyn_filesystem& fs)
{
    if (target == source) return true;
    if (target.size() > source.size() && target.compare(0, source.size(), source) == 0 &&
        (source.back() == c_path_separator || target[source.size()] == c_path_separator))
        return true;
    struct stat directory {};
    if (!fs.is_path_accepted(c_filesystem_root) || !local_identity(source, directory)) return false;
    // Through a link or a bind mount the text differs; the inodes above the target tell.
    for (std::string above = target; above.size() > 1;) {
        struct stat status {};
        if (local_identity(above, status) && status.st_dev == directory.st_dev &&
            status.st_ino == directory.st_ino)
            return true;
        const auto slash = above.rfind(c_path_separator);
        if (slash == std::string::npos || slash == 0) break;
        above.resize(slash);
    }
    return false;
}

std::uint32_t attributes_for(const wyn_file& entry, wyn_filesystem& source_fs,
                             wyn_filesystem& target_fs)
{
    if (!same_filesystem(source_fs, target_fs)) return target_fs.convert_attributes(entry.flags);
    std::any value = const_cast<wyn_file&>(entry).get_property(property_native_attributes);
    const auto* native = std::any_cast<std::uint32_t>(&value);
    return native ? *native : entry.native_attributes;
}

void transfer(wyn_stream& source, wyn_stream& copy,
              const std::function<void(std::uint64_t)>& on_copied)
{
    auto* local_source = dynamic_cast<posix::wyn_posix_stream*>(&source);
    auto* local_copy = dynamic_cast<posix::wyn_posix_stream*>(&copy);
    if (local_source && local_copy) {
        local_copy->copy_from(*local_source, on_copied);
        return;
    }
    std::string chunk;
    for (;;) {
        source.read(chunk, 0);
        if (chunk.empty()) return;
        copy.write(chunk);
        on_copied(chunk.size());
    }
}

std::shared_ptr<wyn_stream> create_copy_target(wyn_filesystem& target_fs, const std::string& target,
                                               bool fresh_folder, int mode,
                                               wyn_error_handler& handler)
{
    if (!dynamic_cast<posix::wyn_posix_filesystem*>(&target_fs))
        return target_fs.create_stream(target, mode_write, disposition_create_new, handler);
    posix::wyn_posix_stream::new_file_hints hints;
    hints.fresh_folder = fresh_folder;
    hints.mode = mode;
    return std::make_shared<posix::wyn_posix_stream>(target, disposition_create_new, handler,
                                                     hints);
}

bool folder_keeps_made_modes(const std::string& folder)
{
    if (::getxattr(folder.c_str(), "system.posix_acl_default", nullptr, 0) >= 0) return false;
    return errno == ENODATA || errno == ENOTSUP;
}

void make_durable(wyn_stream& copy)
{
    if (auto* local = dynamic_cast<posix::wyn_posix_stream*>(&copy)) local->make_durable();
}

bool source_changed(const wyn_file& entry, wyn_filesystem& source_fs)
{
    auto now = source_fs.create_file_by_path(entry.path, silent_error_handler);
    return !now || now->size != entry.size || now->modification_time != entry.modification_time;
}

bool arrived_whole(const wyn_file& entry, std::uint64_t copied, wyn_filesystem& source_fs,
                   const std::string& target, wyn_filesystem& target_fs)
{
    bool found = false;
    const std::uint64_t source_size = current_size(source_fs, entry.path, found);
    if (!found || source_size != copied) {
        WYN_LOG(1) << "move: the source changed while it was copied, it stays: "
                   << print::print_path(entry.path);
        return false;
    }
    const std::uint64_t target_size = current_size(target_fs, target, found);
    if (!found || target_size != copied) {
        WYN_LOG(1) << "move: the copy is incomplete, the source stays: "
                   << print::print_path(entry.path);
        return false;
    }
    return true;
}

bool same_filesystem(wyn_filesystem& a, wyn_filesystem& b)
{
    return &a == &b || is_local_pair(a, b);
}

bool is_local_pair(wyn_filesystem& source_fs, wyn_filesystem& target_fs)
{
    return dynamic_cast<posix::wyn_posix_filesystem*>(&source_fs) &&
           dynamic_cast<posix::wyn_posix_filesystem*>(&target_fs);
}

bool copy_local_link(const wyn_file& entry, const std::string& target, wyn_error_handler& handler)
{
    std::string contents(256, '\0');
    for (;;) {
        const ssize_t length = ::readlink(entry.path.c_str(), contents.data(), contents.size());
        if (length < 0) {
            posix::offer_failure(handler, errno, place_open_file, entry.path, "read_link",
                                 action_abort | action_skip | action_skip_all);
            return false;
        }
        if (static_cast<std::size_t>(length) < contents.size()) {
            contents.resize(static_cast<std::size_t>(length));
            break;
        }
        contents.resize(contents.size() * 2);
    }
    for (;;) {
        if (::symlink(contents.c_str(), target.c_str()) == 0) return true;
        const auto answer =
            posix::offer_failure(handler, errno, place_open_file, target, "make_link",
                                 action_abort | action_retry | action_skip | action_skip_all);
        if (answer != action_retry) return false;
    }
}

bool is_special_file(const wyn_file& entry)
{
    if (!is_local(entry) || (entry.flags & (file_flag_link | file_flag_directory))) return false;
    const mode_t mode = entry.native_attributes;
    return S_ISFIFO(mode) || S_ISSOCK(mode) || S_ISCHR(mode) || S_ISBLK(mode);
}

bool copy_local_special(const wyn_file& entry, const std::string& target,
                        wyn_error_handler& handler)
{
    constexpr unsigned c_answers = action_abort | action_skip | action_skip_all;
    struct stat source {};
    if (::lstat(entry.path.c_str(), &source) != 0) {
        posix::offer_failure(handler, errno, place_open_file, entry.path, "stat_file", c_answers);
        return false;
    }
    if (S_ISSOCK(source.st_mode)) {
        const wyn_file_exception refused(status_error_not_implemented, place_open_file, entry.path,
                                         "copy: a socket cannot be copied", 0);
        if (handler.process_error(refused, c_answers) == action_abort) throw refused;
        return false;
    }
    for (;;) {
        const int result =
            S_ISFIFO(source.st_mode)
                ? ::mkfifo(target.c_str(), source.st_mode & 0777)
                : ::mknod(target.c_str(), (source.st_mode & S_IFMT) | (source.st_mode & 0777),
                          source.st_rdev);
        if (result == 0) return true;
        const auto answer = posix::offer_failure(handler, errno, place_open_file, target,
                                                 "make_special_file", c_answers | action_retry);
        if (answer != action_retry) return false;
    }
}

bool target_matches(const wyn_file& entry, const std::string& target, wyn_filesystem& target_fs)
{
    auto file = target_fs.create_file_by_path(target, silent_error_handler);
    if (!file) return false;
    if (entry.flags & file_flag_directory) return (file->flags & file_flag_directory) != 0;
    return file->size == entry.size;
}

}  // namespace wyn::command
