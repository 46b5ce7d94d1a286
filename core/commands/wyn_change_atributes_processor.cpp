/*
 * Sums up a selection for the attributes dialog. attach_arg binds the record, then scan_fileset
 * must run before the results mean anything; it narrows two bit masks file by file.
 */
#include "core/commands/wyn_change_atributes_processor.h"

namespace wyn::command {

std::uint32_t wyn_change_atributes_processor::get_file_attributes(
    const std::shared_ptr<wyn_file>& file)
{
    const std::any value = file->get_property(property_native_attributes);
    // The pointer form of any_cast gives null for an empty value or another type, and the file's
    // own field is used then.
    if (const auto* native = std::any_cast<std::uint32_t>(&value)) return *native;
    return file->native_attributes;
}

void wyn_change_atributes_processor::attach_arg(wyn_change_files_attributes_arg* arg)
{
    args_ = arg;
    clear_properties();
}

void wyn_change_atributes_processor::clear_properties()
{
    has_directory_ = false;
    equal_set_ = 0;
    equal_reset_ = 0;
}

std::shared_ptr<wyn_filesystem> wyn_change_atributes_processor::get_file_system() const
{
    if (!args_ || args_->files.empty()) return {};
    return args_->files.front()->filesystem;
}

unsigned wyn_change_atributes_processor::get_attributes_count() const
{
    auto filesystem = get_file_system();
    return filesystem ? filesystem->get_attributes_count() : 0;
}

bool wyn_change_atributes_processor::scan_fileset()
{
    clear_properties();
    if (!args_ || args_->files.empty()) return false;
    first_time_ = args_->files.front()->modification_time;
    auto filesystem = get_file_system();
    if (!filesystem) return false;
    unsigned described = 0;
    for (unsigned i = 0; i < 32; ++i) {
        wyn_attribute_property property;
        if (filesystem->get_attribute_property(1u << i, property)) described |= 1u << i;
    }
    // Both masks start full and each file removes bits. With described bits 111 and files 011 and
    // 001, equal_set_ ends as 001 and equal_reset_ as 100; the middle bit is in neither, so the
    // files differ there.
    equal_set_ = equal_reset_ = described;
    for (const auto& file : args_->files) {
        if (file->flags & file_flag_directory) has_directory_ = true;
        const std::uint32_t attributes = get_file_attributes(file);
        equal_reset_ &= ~(attributes & described);
        equal_set_ &= attributes | ~described;
    }
    return true;
}

}  // namespace wyn::command
