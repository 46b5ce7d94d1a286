// Translated texts and value formatting: the one place where numbers, sizes, times and the
// standard sentences of file operations become text for the user.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "core/settings/wyn_string_provider.h"
#include "wyn_faces.h"
#include "wyn_time_estimater.h"

namespace wyn {

// The number part of a size: two decimals below 10, one below 100, none above, and none
// when they would all be zero. Always with '.' as the decimal point.
std::string smart_format_size(double value);

// Every operation may be called from any thread. The strings file is chosen and read on the
// first lookup, from the resource folder, for the system service's language.
class wyn_localize : public wyn_localize_face {
public:
    wyn_localize() = default;
    // Reads the strings file from `resource_dir` instead of the program's resource folder.
    explicit wyn_localize(std::string resource_dir);

    std::string load_string(const char* key) override;
    std::string get_error_button_caption(wyn_error_action action) override;
    std::string get_copy_caption(wyn_action action) override;
    std::string get_copy_text(wyn_action action, unsigned long count) override;
    std::string get_delete_text(const std::string& what) override;
    std::string get_build_no() override;
    std::string get_error_description(wyn_status status) override;
    std::string format_size(std::uint64_t bytes) override;
    std::string format_size_strong(std::uint64_t bytes) override;
    std::string format_time(wyn_time time) override;
    std::string format_time_interval(std::uint64_t seconds) override;
    std::string format_speed(std::uint64_t bytes_per_second) override;
    std::string format_file_operation(const std::string& operation, const std::string& path,
                                      unsigned long count, const std::string& target,
                                      bool to) override;
    std::string format_details(wyn_time_estimater& estimater, bool unused) override;
    std::string format_digit_grouping(std::uint64_t value) override;
    std::string format_percent(int value) override;
    std::string format_dirs_files_count(std::uint64_t dirs, std::uint64_t files) override;

    // The strings file for `language` in `resource_dir`.
    static std::string strings_path(const std::string& resource_dir, const std::string& language);

private:
    wyn_string_provider& provider();

    // Empty: the program's own resource folder.
    std::string resource_dir_;
    std::once_flag provider_made_;
    std::unique_ptr<wyn_string_provider> provider_;
};

}  // namespace wyn
