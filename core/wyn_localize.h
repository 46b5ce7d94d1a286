// Translated texts and value formatting.
#pragma once

#include "wyn_faces.h"

namespace wyn {

// Start-up form: no translations are loaded; every text is empty.
class wyn_localize : public wyn_localize_face {
public:
    // The key is ignored, so a known and an unknown one give the same empty text.
    std::string load_string(const char*) override { return {}; }
    std::string get_error_button_caption(wyn_error_action) override { return {}; }
    std::string get_copy_caption(wyn_action) override { return {}; }
    std::string get_copy_text(wyn_action, unsigned long) override { return {}; }
    std::string get_delete_text(const std::string&) override { return {}; }
    std::string get_build_no() override { return {}; }
    std::string get_error_description(wyn_status) override { return {}; }
    // Plain decimal bytes, with no unit and no rounding: 1536 gives "1536".
    std::string format_size(std::uint64_t bytes) override { return std::to_string(bytes); }
    // Gives the same digits as `format_size`.
    std::string format_size_strong(std::uint64_t bytes) override
    {
        return std::to_string(bytes);
    }
    // `c_not_a_date_time` and a real time both give empty text.
    std::string format_time(wyn_time) override { return {}; }
    // Seconds are not split into minutes or hours: 90 gives "90".
    std::string format_time_interval(std::uint64_t seconds) override
    {
        return std::to_string(seconds);
    }
    // The bare number, with nothing to mark it as a rate: 2048 gives "2048".
    std::string format_speed(std::uint64_t bytes) override { return std::to_string(bytes); }
    std::string format_file_operation(const std::string&, const std::string&, unsigned long,
                                      const std::string&, bool) override
    {
        return {};
    }
    std::string format_details(wyn_time_estimater&, bool) override { return {}; }
    // No separators are put in: 1234567 stays "1234567".
    std::string format_digit_grouping(std::uint64_t value) override
    {
        return std::to_string(value);
    }
    // The value is not limited to 0 to 100: 150 gives "150%" and -1 gives "-1%".
    std::string format_percent(int value) override { return std::to_string(value) + "%"; }
    std::string format_dirs_files_count(std::uint64_t, std::uint64_t) override { return {}; }
};

}  // namespace wyn
