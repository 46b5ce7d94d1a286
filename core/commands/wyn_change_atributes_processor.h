// What the attributes dialog shows of a selection: the attribute bits its file system
// describes, and which of them are set, or clear, in every selected file.
#pragma once

#include <memory>

#include "wyn_dialogs_args.h"
#include "wyn_file.h"

namespace wyn::command {

// Main thread (the dialog). The record is the command's; the processor only reads it.
class wyn_change_atributes_processor {
public:
    virtual ~wyn_change_atributes_processor() = default;

    // Binds the record and clears the results.
    void attach_arg(wyn_change_files_attributes_arg* arg);
    wyn_change_files_attributes_arg* args() const { return args_; }
    wyn_change_files_attributes_arg* operator()() const { return args_; }
    void clear_properties();

    // Reads the selection; false without files or without a file system for the first one.
    bool scan_fileset();
    bool is_fileset_has_directory() const { return has_directory_; }
    // Described bits set in every file.
    unsigned get_equal_set_attr() const { return equal_set_; }
    // Described bits clear in every file.
    unsigned get_equal_reset_attr() const { return equal_reset_; }
    wyn_time get_first_file_time() const { return first_time_; }
    // The first file's file system; empty without files.
    std::shared_ptr<wyn_filesystem> get_file_system() const;
    unsigned get_attributes_count() const;
    // The file's attributes (property 100).
    static std::uint32_t get_file_attributes(const std::shared_ptr<wyn_file>& file);

private:
    wyn_change_files_attributes_arg* args_ = nullptr;
    bool has_directory_ = false;
    unsigned equal_set_ = 0;
    unsigned equal_reset_ = 0;
    wyn_time first_time_ = c_not_a_date_time;
};

}  // namespace wyn::command
