/*
 * Checks paths, sizes and attributes around a copy or move, and moves the bytes of one file
 * between two streams. The functions keep no state of their own: each takes its file systems and
 * entries as arguments and asks them afresh, so an answer holds only for the moment of the call.
 * Questions about a file that may be absent go through the silent handler and come back as a
 * result, not as a dialog. Path checks compare text first and ask the file system only when the
 * text does not settle it.
 */
#include "core/commands/wyn_copy_support.h"

#include <any>

#include "wyn_log.h"
#include "wyn_path_api.h"
#include "wyn_print.h"

namespace wyn::command {

namespace {

// A missing file gives 0, the same as an empty one, so callers must read `found` before they trust
// the size.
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
    // Reading attributes is tolerated like setting them. The command's handler is not called for
    // either, so the user sees no question.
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
        // Trailing separators are cut so that the last component is a name: "/home/docs//" becomes
        // "/home/docs". The size check keeps a lone "/" whole.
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
    // An empty list is no proof of a common directory, so it counts as false.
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
    // Within the loop the files are compared only with each other; this one comparison then covers
    // them all. `directory` must be spelled as `split_path` writes it, since another spelling of
    // the same place does not match.
    return first == directory;
}

bool needs_task(bool pack, const std::string& target)
{
    return pack || path_api::parse_packer_prefix(target) != packer_none;
}

bool is_same_file(const wyn_file& entry, wyn_filesystem& source_fs, const std::string& target,
                  wyn_filesystem& target_fs)
{
    // The file systems are compared first because equal paths on two different ones name different
    // files.
    return source_fs.is_same_filesystem(target_fs) &&
           (entry.path == target || source_fs.is_same_entry(entry.path, target));
}

bool is_inside_itself(const std::string& source, const std::string& target, wyn_filesystem& fs)
{
    if (target == source) return true;
    // A common prefix is not enough, the match must end at a separator: for source "/a/b" the
    // target "/a/bc" has 'c' at index 4 and is outside, while "/a/b/c" is inside. A source that
    // itself ends in a separator, such as "/", needs no further one.
    if (target.size() > source.size() && target.compare(0, source.size(), source) == 0 &&
        (source.back() == c_path_separator || target[source.size()] == c_path_separator))
        return true;
    // Through a link or a bind mount the text differs; the entries above the target tell.
    for (std::string above = target; above.size() > 1;) {
        if (fs.is_same_entry(above, source)) return true;
        // Cuts one component a round: "/a/b/c", "/a/b", "/a". The root is not asked about.
        const auto slash = above.rfind(c_path_separator);
        if (slash == std::string::npos || slash == 0) break;
        above.resize(slash);
    }
    return false;
}

std::uint32_t attributes_for(const wyn_file& entry, wyn_filesystem& source_fs,
                             wyn_filesystem& target_fs)
{
    // Native attributes mean something only to the file system that made them, so across two of
    // them the general flags are converted instead.
    if (!source_fs.is_same_filesystem(target_fs)) return target_fs.convert_attributes(entry.flags);
    std::any value = const_cast<wyn_file&>(entry).get_property(property_native_attributes);
    // The pointer form of `any_cast` gives null for an empty value or another type instead of
    // throwing, and the listed attributes then serve.
    const auto* native = std::any_cast<std::uint32_t>(&value);
    return native ? *native : entry.native_attributes;
}

void transfer(wyn_stream& source, wyn_stream& copy,
              const std::function<void(std::uint64_t)>& on_copied)
{
    // False means the stream did not do the copy itself; the loop then goes on from where both
    // streams stand, until a read brings nothing.
    if (copy.copy_from(source, on_copied)) return;
    std::string chunk;
    for (;;) {
        source.read(chunk, 0);
        if (chunk.empty()) return;
        copy.write(chunk);
        // Reported after the write, so the sum holds only bytes that `copy` has accepted.
        on_copied(chunk.size());
    }
}

bool source_changed(const wyn_file& entry, wyn_filesystem& source_fs)
{
    auto now = source_fs.create_file_by_path(entry.path, silent_error_handler);
    // The time catches a file rewritten with the same length, which the size alone would miss.
    return !now || now->size != entry.size || now->modification_time != entry.modification_time;
}

bool arrived_whole(const wyn_file& entry, std::uint64_t copied, wyn_filesystem& source_fs,
                   const std::string& target, wyn_filesystem& target_fs)
{
    bool found = false;
    const std::uint64_t source_size = current_size(source_fs, entry.path, found);
    // `found` matters when nothing was copied: with `copied` at 0 a vanished file would otherwise
    // pass as a match of 0 and 0.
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

bool target_matches(const wyn_file& entry, const std::string& target, wyn_filesystem& target_fs)
{
    auto file = target_fs.create_file_by_path(target, silent_error_handler);
    if (!file) return false;
    // A directory's size says nothing about its contents, so only its kind is compared.
    if (entry.flags & file_flag_directory) return (file->flags & file_flag_directory) != 0;
    return file->size == entry.size;
}

}  // namespace wyn::command
