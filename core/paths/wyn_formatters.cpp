/*
 * Turns file records into column text and sort keys for the panel. The shared comparison works on
 * whatever get_text gives, and columns whose text would sort wrongly replace it with one on the
 * raw field. wyn_compare_items sits on top: it fetches one formatter up front, then ranks a pair
 * by group, by that formatter and finally by name. Captions, sizes, dates and the predicate all go
 * through get_services(), which must be ready before they are used.
 */
#include "core/paths/wyn_formatters.h"

#include <any>

#include "wyn_faces.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

constexpr std::uint64_t c_unknown_compressed_size = 0xFFFFFFFFull;

bool is_parent_entry(const wyn_file& file)
{
    return (file.flags & (file_flag_directory | file_flag_parent)) ==
           (file_flag_directory | file_flag_parent);
}

// A package that carries the directory flag is treated as a file, which gives it a size text and a
// place among the files.
bool is_plain_directory(const wyn_file& file)
{
    return (file.flags & file_flag_directory) && !(file.flags & file_flag_package);
}

std::string file_name_of(const wyn_file& file)
{
    std::string filename;
    path_api::split_path(file.path, nullptr, nullptr, nullptr, &filename);
    return filename;
}

std::string load_caption(const char* key)
{
    return get_services()->localize.load_string(key);
}

// Descending swaps the operands instead of negating the result, so equal keys give false in both
// directions; a negated "<" would give true for equals and break the strict ordering that
// std::sort needs.
template <typename Key>
bool ordered(const Key& a, const Key& b, wyn_sorting_order order)
{
    return order == sorting_descending ? b < a : a < b;
}

// Whether the property holds an unsigned number of one of the widths file systems use.
bool read_number(const std::any& value, std::uint64_t& out)
{
    // std::any_cast matches the exact type, so each width needs its own test, and unsigned long
    // long stays distinct even where std::uint64_t is unsigned long of the same size. A negative
    // 32-bit value goes through uint32_t: -1 becomes 0xFFFFFFFF and is not sign-extended.
    if (const auto* u64 = std::any_cast<std::uint64_t>(&value))
        out = *u64;
    else if (const auto* i64 = std::any_cast<std::int64_t>(&value))
        out = static_cast<std::uint64_t>(*i64);
    else if (const auto* u32 = std::any_cast<std::uint32_t>(&value))
        out = *u32;
    else if (const auto* i32 = std::any_cast<std::int32_t>(&value))
        out = static_cast<std::uint32_t>(*i32);
    else if (const auto* ull = std::any_cast<unsigned long long>(&value))
        out = *ull;
    else if (const auto* ll = std::any_cast<long long>(&value))
        out = static_cast<std::uint64_t>(*ll);
    else
        return false;
    return true;
}

}  // namespace

// A null file and a property that read_number rejects both give the marker, which the compression
// text tests for.
std::uint64_t get_file_compressed_size(const std::shared_ptr<wyn_file>& file)
{
    std::uint64_t size = 0;
    if (file && read_number(file->get_property(property_compressed_size), size))
        return size;
    return c_unknown_compressed_size;
}

std::string to_lower_ascii(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// get_text is virtual, so the key is the derived column's own text, with the listed folders
// included for the two name columns.
bool wyn_formatter::compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                            wyn_sorting_order order)
{
    return ordered(to_lower_ascii(get_text(a)), to_lower_ascii(get_text(b)), order);
}

std::string listed_folder_of(const wyn_file& file)
{
    if (file.name_offset < 0)
        return {};
    const std::string& path = file.path;
    // For /home/x/src/lib/notes.txt with offset 7, the offset stands on a separator and start
    // moves to 8; the last separator is at 15, so eight characters give "src/lib/". For
    // /home/x/a.txt the last separator, at 7, lies before start and the result is empty.
    auto start = static_cast<std::size_t>(file.name_offset);
    if (start < path.size() && path[start] == c_path_separator)
        ++start;
    const auto last = path.rfind(c_path_separator);
    if (start >= path.size() || last == std::string::npos || last < start)
        return {};
    return path.substr(start, last + 1 - start);
}

std::string wyn_formatter_name::get_text(std::shared_ptr<wyn_file> file)
{
    std::string name;
    path_api::split_path(file->path, nullptr, &name, nullptr, nullptr);
    return listed_folder_of(*file) + name;
}

std::string wyn_formatter_name::get_caption()
{
    return load_caption("IDS_COLUMN_NAME");
}

std::string wyn_formatter_ext::get_text(std::shared_ptr<wyn_file> file)
{
    std::string ext;
    path_api::split_path(file->path, nullptr, nullptr, &ext, nullptr);
    return ext;
}

std::string wyn_formatter_ext::get_caption()
{
    return load_caption("IDS_COLUMN_EXT");
}

bool wyn_formatter_ext::compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                                wyn_sorting_order order)
{
    const bool a_dir = is_plain_directory(*a);
    const bool b_dir = is_plain_directory(*b);
    std::string key_a = to_lower_ascii(a_dir ? file_name_of(*a) : get_text(a));
    std::string key_b = to_lower_ascii(b_dir ? file_name_of(*b) : get_text(b));
    // Two files "b.txt" and "a.txt" share the key "txt", so their whole names decide. A
    // directory's key is already its whole name.
    if (!a_dir && !b_dir && key_a == key_b) {
        key_a = to_lower_ascii(file_name_of(*a));
        key_b = to_lower_ascii(file_name_of(*b));
    }
    return ordered(key_a, key_b, order);
}

std::string wyn_formatter_filename::get_text(std::shared_ptr<wyn_file> file)
{
    return listed_folder_of(*file) + file_name_of(*file);
}

std::string wyn_formatter_filename::get_caption()
{
    return load_caption("IDS_COLUMN_FILENAME");
}

std::string wyn_formatter_size::get_text(std::shared_ptr<wyn_file> file)
{
    // The parent entry also has the directory flag, so it must be tested before the "<DIR>" case.
    if (is_parent_entry(*file))
        return "<UP>";
    if (is_plain_directory(*file))
        return "<DIR>";
    return get_services()->localize.format_digit_grouping(file->size);
}

std::string wyn_formatter_size::get_caption()
{
    return load_caption("IDS_COLUMN_SIZE");
}

bool wyn_formatter_size::compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                                 wyn_sorting_order order)
{
    // Bytes are compared because the displayed text would sort by characters, putting "10" before
    // "9".
    return ordered(a->size, b->size, order);
}

std::string wyn_formatter_attr::get_text(std::shared_ptr<wyn_file> file)
{
    if (is_parent_entry(*file))
        return {};
    std::uint64_t native = 0;
    if (file->filesystem && read_number(file->get_property(property_native_attributes), native))
        return file->filesystem->print_attributes(static_cast<std::uint32_t>(native));
    return "???";
}

std::string wyn_formatter_attr::get_caption()
{
    return load_caption("IDS_COLUMN_ATTR");
}

std::string wyn_formatter_date::get_text(std::shared_ptr<wyn_file> file)
{
    return get_services()->localize.format_time(file->modification_time);
}

std::string wyn_formatter_date::get_caption()
{
    return load_caption("IDS_COLUMN_TIME");
}

bool wyn_formatter_date::compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                                 wyn_sorting_order order)
{
    // "No date" is the smallest time value, so such entries are simply the oldest and the
    // order stays a strict weak ordering.
    return ordered(a->modification_time, b->modification_time, order);
}

std::string wyn_formatter_compression::get_text(std::shared_ptr<wyn_file> file)
{
    // Must come before the division below, which a size of zero would make undefined.
    if (file->size == 0)
        return "100%";
    const std::uint64_t compressed = get_file_compressed_size(file);
    // A percentage made from the "unknown" marker would be a number nobody can read.
    if (compressed == c_unknown_compressed_size)
        return {};
    return std::to_string(compressed * 100 / file->size) + "%";
}

std::string wyn_formatter_compression::get_caption()
{
    return load_caption("IDS_COLUMN_COMPRESSION");
}

bool wyn_formatter_compression::compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                                        wyn_sorting_order order)
{
    // The key is the compressed byte count, not the percentage shown; an unknown size takes part
    // as 0xFFFFFFFF.
    return ordered(get_file_compressed_size(a), get_file_compressed_size(b), order);
}

// get_formatter throws for an attribute without a formatter. The pointer is borrowed, so the
// manager must outlive the predicate and its copies.
wyn_compare_items::wyn_compare_items(bool directories_first, wyn_attribute attribute,
                                     wyn_sorting_order order)
    : directories_first_(directories_first),
      attribute_(attribute),
      order_(order),
      formatter_(get_services()->formatter_man.get_formatter(attribute))
{
}

bool wyn_compare_items::operator()(const std::shared_ptr<wyn_file>& a,
                                   const std::shared_ptr<wyn_file>& b) const
{
    // The group tests do not look at order_, so the parent entry and the directories stay on top
    // in descending order too.
    const bool a_parent = is_parent_entry(*a);
    if (a_parent != is_parent_entry(*b))
        return a_parent;
    if (directories_first_) {
        const bool a_dir = is_plain_directory(*a);
        if (a_dir != is_plain_directory(*b))
            return a_dir;
    }
    // Asking both ways tells equal keys from greater ones. The tie-break below ignores order_, so
    // equal entries run by ascending name in both orders.
    if (formatter_->compare(a, b, order_)) return true;
    if (formatter_->compare(b, a, order_)) return false;
    // Equal keys go by name (without case, then byte for byte), as `sort_files` orders them.
    const auto name_of = [](const std::string& path) {
        const auto slash = path.rfind(c_path_separator);
        std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return name;
    };
    const std::string a_name = name_of(a->path), b_name = name_of(b->path);
    if (a_name != b_name) return a_name < b_name;
    // In one folder "README" and "readme" fold to the same name, and the bytes of the path then
    // put "README" first. Two entries tie here only if their paths are identical.
    return a->path < b->path;
}

}  // namespace wyn
