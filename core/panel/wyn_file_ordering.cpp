#include "core/panel/wyn_file_ordering.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/paths/wyn_formatters.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

// The three parts of a file's name the text columns use, as the path functions split them.
struct name_parts {
    std::string_view filename;
    std::string_view name;
    std::string_view ext;
};

name_parts split_name(const std::string& path, std::string& url_storage)
{
    std::string_view filename;
    if (path_api::is_url_path(path)) {
        path_api::split_path(path, nullptr, nullptr, nullptr, &url_storage);
        filename = url_storage;
    } else {
        const auto slash = path.rfind(c_path_separator);
        filename = slash == std::string::npos ? std::string_view(path)
                                              : std::string_view(path).substr(slash + 1);
    }
    name_parts parts{filename, filename, {}};
    const auto dot = filename.rfind('.');
    if (filename != c_parent_directory_name && dot != std::string_view::npos && dot != 0) {
        parts.name = filename.substr(0, dot);
        parts.ext = filename.substr(dot + 1);
    }
    return parts;
}

// One file's place in the order: its group, then a number or up to two texts. The texts live
// in one shared buffer and are referred to by offset, so the keys stay small and movable.
struct sort_key {
    std::uint8_t group;
    // The size or the date; for texts, the first bytes of the first text.
    std::uint64_t number;
    std::uint32_t text1_offset;
    std::uint32_t text1_size;
    std::uint32_t text2_offset;
    std::uint32_t text2_size;
    // The whole name, the tie-break that makes the order total.
    std::uint32_t name_offset;
    std::uint32_t name_size;
    std::uint32_t index;
};

class key_builder {
public:
    explicit key_builder(std::size_t expected) { buffer_.reserve(expected * 16); }

    // Appends the lower-cased text; answers its offset and size.
    std::pair<std::uint32_t, std::uint32_t> add(std::string_view text)
    {
        const auto offset = static_cast<std::uint32_t>(buffer_.size());
        buffer_.resize(buffer_.size() + text.size());
        std::transform(text.begin(), text.end(), buffer_.begin() + offset, [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        });
        return {offset, static_cast<std::uint32_t>(text.size())};
    }

    std::string_view view(std::uint32_t offset, std::uint32_t size) const
    {
        return std::string_view(buffer_).substr(offset, size);
    }

    // The first eight bytes of a text as one number, zeros after its end: two texts whose
    // numbers differ are in the order of the numbers.
    std::uint64_t prefix(std::uint32_t offset, std::uint32_t size) const
    {
        std::uint64_t number = 0;
        for (std::uint32_t i = 0; i < 8; ++i)
            number = (number << 8) |
                     (i < size ? static_cast<unsigned char>(buffer_[offset + i]) : 0u);
        return number;
    }

private:
    std::string buffer_;
};

std::uint8_t group_of(const wyn_file& file)
{
    const auto dir_parent = file_flag_directory | file_flag_parent;
    if ((file.flags & dir_parent) == dir_parent)
        return 0;
    if ((file.flags & file_flag_directory) && !(file.flags & file_flag_package))
        return 1;
    return 2;
}

std::uint64_t time_key(wyn_time time)
{
    // Shifts the signed count into unsigned order; "no date" is the smallest value.
    return static_cast<std::uint64_t>(time.time_since_epoch().count()) ^ (1ull << 63);
}

bool is_numeric(wyn_attribute attribute)
{
    return attribute == attribute_size || attribute == attribute_date ||
           attribute == attribute_compression;
}

sort_key make_key(const std::shared_ptr<wyn_file>& file, wyn_attribute attribute,
                  key_builder& texts, std::uint32_t index)
{
    sort_key key{group_of(*file), 0, 0, 0, 0, 0, 0, 0, index};
    if (key.group == 0)
        return key;
    std::string url_storage;
    const auto parts = split_name(file->path, url_storage);
    std::tie(key.name_offset, key.name_size) = texts.add(parts.filename);
    auto set_text1 = [&](std::string_view text) {
        std::tie(key.text1_offset, key.text1_size) = texts.add(text);
    };
    switch (attribute) {
    case attribute_name: set_text1(parts.name); break;
    case attribute_ext:
        if (key.group == 1) {
            set_text1(parts.filename);
        } else {
            set_text1(parts.ext);
            std::tie(key.text2_offset, key.text2_size) = texts.add(parts.filename);
        }
        break;
    case attribute_size: key.number = file->size; break;
    case attribute_attributes: set_text1(wyn_formatter_attr().get_text(file)); break;
    case attribute_date: key.number = time_key(file->modification_time); break;
    case attribute_compression: key.number = get_file_compressed_size(file); break;
    default: set_text1(parts.filename); break;
    }
    // Texts compare by their first bytes first.
    if (!is_numeric(attribute)) key.number = texts.prefix(key.text1_offset, key.text1_size);
    return key;
}


}  // namespace

void sort_files(std::vector<std::shared_ptr<wyn_file>>& files, wyn_attribute attribute,
                wyn_sorting_order order)
{
    key_builder texts(files.size());
    std::vector<sort_key> keys;
    keys.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        keys.push_back(make_key(files[i], attribute, texts, static_cast<std::uint32_t>(i)));

    const bool descending = order == sorting_descending;
    const bool numeric = is_numeric(attribute);
    // Negative, zero or positive as `a` goes before, with or after `b` in ascending order.
    auto compare_within_group = [&](const sort_key& a, const sort_key& b) {
        if (a.number != b.number)
            return a.number < b.number ? -1 : 1;
        if (numeric)
            return 0;
        const int first = texts.view(a.text1_offset, a.text1_size)
                              .compare(texts.view(b.text1_offset, b.text1_size));
        if (first != 0)
            return first;
        return texts.view(a.text2_offset, a.text2_size)
            .compare(texts.view(b.text2_offset, b.text2_size));
    };
    // Equal keys go by name (without case, then byte for byte), so every run orders alike.
    auto tie_break = [&](const sort_key& a, const sort_key& b) {
        const auto a_name = texts.view(a.name_offset, a.name_size);
        const auto b_name = texts.view(b.name_offset, b.name_size);
        if (a_name != b_name) return a_name < b_name;
        const int raw = files[a.index]->path.compare(files[b.index]->path);
        if (raw != 0) return raw < 0;
        return a.index < b.index;
    };
    std::sort(keys.begin(), keys.end(), [&](const sort_key& a, const sort_key& b) {
        if (a.group != b.group)
            return a.group < b.group;
        const int order = compare_within_group(a, b);
        if (order != 0)
            return descending ? order > 0 : order < 0;
        return tie_break(a, b);
    });

    std::vector<std::shared_ptr<wyn_file>> sorted;
    sorted.reserve(files.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(files[key.index]));
    files.swap(sorted);
}

}  // namespace wyn
