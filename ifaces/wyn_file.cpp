/*
 * Supplies the defaults a file system or stream gets when it overrides nothing. Most decline an
 * optional ability with false, 0 or an empty pointer, which sends callers to the plain route
 * through streams and single deletes. The few that do work forward to the pure virtual operations,
 * `create_stream` and `read_directory`, so failures reach the caller's handler from there.
 */
#include "wyn_file.h"

#include "wyn_progress.h"

namespace wyn {

wyn_file::wyn_file(std::shared_ptr<wyn_filesystem> filesystem_, std::string path_,
                   std::uint64_t size_, wyn_time modification_time_, std::uint32_t flags_,
                   std::uint32_t native_attributes_)
    : path(std::move(path_)),
      size(size_),
      modification_time(modification_time_),
      flags(flags_),
      filesystem(std::move(filesystem_)),
      native_attributes(native_attributes_)
{
}

std::any wyn_file::get_property(wyn_property property)
{
    // The result holds exactly a `std::uint32_t`; `std::any_cast` to another type, even `int`,
    // fails.
    if (property == property_native_attributes)
        return native_attributes;
    return {};
}

bool wyn_filesystem::is_root_path(const std::string&, bool, std::string&)
{
    return false;
}

std::uint32_t wyn_filesystem::get_path_flags(const std::string&) const
{
    // A virtual call, so a file system that overrides only `get_flags` answers the same here.
    return get_flags();
}

const int* wyn_filesystem::acceptable_attributes() const
{
    // File name, size, date, attributes.
    static const int columns[] = {3, 4, 6, 5, 0};
    // The array is static, so the pointer stays valid after the return.
    return columns;
}

std::shared_ptr<wyn_file_task> wyn_filesystem::create_task(wyn_verb, const std::string&,
                                                           const wyn_properties&,
                                                           std::shared_ptr<wyn_progress>,
                                                           wyn_error_handler&)
{
    return {};
}

std::shared_ptr<wyn_stream> wyn_filesystem::create_new_file(const std::string& path,
                                                            const wyn_new_file_hints&,
                                                            wyn_error_handler& handler)
{
    return create_stream(path, mode_write, disposition_create_new, handler);
}

std::uint32_t wyn_filesystem::exact_new_file_modes(const std::string&)
{
    return 0;
}

bool wyn_filesystem::is_same_entry(const std::string& a, const std::string& b)
{
    // Compares text only: "/a/b" and "/a//b" count as different entries.
    return a == b;
}

bool wyn_filesystem::copies_as_entry(const wyn_file&) const
{
    return false;
}

bool wyn_filesystem::copy_as_entry(const wyn_file&, const std::string&, wyn_error_handler&)
{
    return false;
}

void wyn_filesystem::list_names(const std::string& path, std::vector<wyn_listed_name>& out,
                                wyn_error_handler& handler)
{
    // Cleared before the listing, so `out` is empty even when `read_directory` throws.
    out.clear();
    wyn_file_list files;
    // With no shell given, no entry is dropped or flagged by the desktop's rules.
    read_directory(path, files, call_sync, handler, nullptr);
    out.reserve(files.size());
    for (auto& file : files) {
        if ((file->flags & file_flag_directory) && (file->flags & file_flag_parent)) continue;
        wyn_listed_name& listed = out.emplace_back();
        // With '/' as separator, "/a/b.txt" gives "b.txt"; a path without a separator is taken
        // whole.
        const auto slash = file->path.rfind(c_path_separator);
        listed.name = slash == std::string::npos ? file->path : file->path.substr(slash + 1);
        // The link flag is tested first because a link to a directory carries both flags.
        listed.kind = (file->flags & file_flag_link)        ? name_kind_link
                      : (file->flags & file_flag_directory) ? name_kind_directory
                                                            : name_kind_file;
        // Moved last, since the name and kind above are read through `file`.
        listed.file = std::move(file);
    }
}

std::string wyn_filesystem::entry_identity(const std::string& path)
{
    return path;
}

bool wyn_filesystem::has_contents(const wyn_file& entry)
{
    // A link to a directory also answers false, as it carries the directory flag.
    return !(entry.flags & file_flag_directory);
}

unsigned wyn_filesystem::parallel_reads(const std::string&)
{
    return 1;
}

std::shared_ptr<wyn_stream> wyn_filesystem::open_listed_file(const std::string& path,
                                                             wyn_error_handler& handler)
{
    return create_stream(path, mode_read, disposition_open_existing, handler);
}

std::unique_ptr<wyn_tree_delete> wyn_filesystem::create_tree_delete(wyn_error_handler&)
{
    return {};
}

bool wyn_stream::copy_from(wyn_stream&, const std::function<void(std::uint64_t)>&)
{
    // Neither stream is touched, so the caller can start its chunk loop from the same positions.
    return false;
}

}  // namespace wyn
