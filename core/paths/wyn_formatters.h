// The seven column formatters, the compressed-size lookup and the panel's sort predicate.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wyn_formatter.h"

namespace wyn {

// The file's compressed size (property 200); 0xFFFFFFFF when the file has none.
std::uint64_t get_file_compressed_size(const std::shared_ptr<wyn_file>& file);

// The folders between the listing a file came from and the file, each followed by a
// separator: the file's path from its name offset on, less its own name. Empty for an entry of
// a folder's listing; "src/lib/" for /home/x/src/lib/notes.txt found by a search in
// /home/x/src, whose results are named from the start folder's own name on.
std::string listed_folder_of(const wyn_file& file);

// ASCII letters only; every other byte stays.
std::string to_lower_ascii(std::string text);

// The name and file-name columns name a file relative to its listing: a file found below a
// search's start shows the folders on the way (`listed_folder_of`) before its own name.
class wyn_formatter_name : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_name; }
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    int get_default_width() const override { return 180; }
};

class wyn_formatter_ext : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_ext; }
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    // Directories by their whole name, files by extension and then by whole name.
    bool compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                 wyn_sorting_order order) override;
    int get_default_width() const override { return 90; }
};

class wyn_formatter_filename : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_filename; }
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    int get_default_width() const override { return 120; }
};

class wyn_formatter_size : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_size; }
    // Grouped digits for files and packages, "<UP>" for "..", "<DIR>" for directories.
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    bool compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                 wyn_sorting_order order) override;
    int get_align() const override { return 1; }
    int get_default_width() const override { return 90; }
};

class wyn_formatter_attr : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_attributes; }
    // The file system's text of the native attributes; "???" when unknown.
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    int get_default_width() const override { return 80; }
};

class wyn_formatter_date : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_date; }
    // Local time, "%x %H:%M"; empty for an entry without a date.
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    // Entries without a date count as the oldest.
    bool compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                 wyn_sorting_order order) override;
    int get_default_width() const override { return 130; }
};

class wyn_formatter_compression : public wyn_formatter {
public:
    wyn_attribute get_id() const override { return attribute_compression; }
    // The compressed share of the size; empty when the compressed size is unknown.
    std::string get_text(std::shared_ptr<wyn_file> file) override;
    std::string get_caption() override;
    bool compare(std::shared_ptr<wyn_file> a, std::shared_ptr<wyn_file> b,
                 wyn_sorting_order order) override;
    int get_align() const override { return 1; }
    int get_default_width() const override { return 90; }
};

// The panel's order: the parent entry first, then (with `directories_first`) directories
// that are not packages, then the sort attribute's formatter in the given order.
class wyn_compare_items {
public:
    wyn_compare_items(bool directories_first, wyn_attribute attribute, wyn_sorting_order order);
    bool operator()(const std::shared_ptr<wyn_file>& a, const std::shared_ptr<wyn_file>& b) const;

private:
    bool directories_first_;
    wyn_attribute attribute_;
    wyn_sorting_order order_;
    wyn_formatter* formatter_;
};

}  // namespace wyn
