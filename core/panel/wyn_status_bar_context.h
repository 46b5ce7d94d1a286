// What each status-bar segment shows, gathered from the active panel, and the texts the
// desktop puts in the segment's fields.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "wyn_defs.h"
#include "wyn_status_bar_face.h"

namespace wyn {

class wyn_context;
class wyn_volume_info_reader;

// The figure a file system gives for free or total bytes it does not know.
inline constexpr std::uint64_t c_volume_bytes_unknown = std::numeric_limits<std::uint64_t>::max();

// The data of one filling of the status bar. Main thread. Display texts that are not valid
// UTF-8 come out as "<???>"; texts that are paths for icon look-ups keep their bytes.
class wyn_status_bar_context {
public:
    // The file under the panel's cursor (the current directory for the parent entry).
    class file_t {
    public:
        // Refills from the panel; false when there is no file to describe.
        bool update(wyn_context* panel);
        void reset();
        bool operator==(const file_t& other) const;

        // The file name with extension (display text) when `name_only`, else the whole path
        // as bytes (for the file's icon).
        std::string format_name(bool name_only) const;
        std::string format_size() const;
        std::string format_time() const;
        std::string format_attr() const;
        std::string format_extra() const;

        const std::string& path() const { return path_; }
        std::uint64_t size() const { return size_; }
        wyn_time modification_time() const { return modification_time_; }

    private:
        std::string path_;
        std::uint64_t size_ = 0;
        wyn_time modification_time_ = c_not_a_date_time;
        std::string attributes_;
        std::string extra_;
    };

    // The volume of the panel's current directory.
    class volume_t {
    public:
        // Refills from the panel with the figures the status bar's reader knows (never reads
        // a volume on this thread); false without a file system for the panel's path.
        bool update(wyn_context* panel);
        // As above with the given reader; without one the figures stay unknown.
        bool update(wyn_context* panel, wyn_volume_info_reader* reader);
        void reset();
        bool operator==(const volume_t& other) const;

        std::string format_label() const;
        // The current path as bytes (for the volume's icon).
        std::string format_current_path() const { return current_path_; }
        const std::string& get_current_path() const { return current_path_; }
        // "description, NAME", or the name alone without a description.
        std::string format_file_system() const;
        // "free of total free", "total (read only)", or the not-available text when the
        // figures are unknown.
        std::string format_space() const;
        // Free share of the total, 0 to 100; 0 for a total of 0; -1 when the figures are
        // unknown (the pie then shows no share).
        int free_space_as_percent() const;
        // False while the figures are not read yet and for file systems that don't know them.
        bool is_space_known() const;
        // 80 % or more of a writable volume is used (100 - `free_space_as_percent`): the pie
        // shows red then, grey otherwise (always grey for a read-only volume).
        bool is_space_low() const;
        bool can_unmount() const { return can_unmount_; }
        bool is_read_only() const { return read_only_; }
        std::uint64_t free_bytes() const { return free_bytes_; }
        std::uint64_t total_bytes() const { return total_bytes_; }

    private:
        std::string current_path_;
        bool can_unmount_ = false;
        std::string filesystem_name_;
        std::string description_;
        std::string label_;
        std::uint64_t free_bytes_ = 0;
        std::uint64_t total_bytes_ = 0;
        bool read_only_ = false;
    };

    // The panel's selection.
    class selection_t {
    public:
        bool update(wyn_context* panel);
        void reset();
        bool operator==(const selection_t& other) const;

        // "2 of 10 selected"
        std::string format_count() const;
        // "Selected: 2 KB"
        std::string format_size() const;

        std::uint64_t selected_count() const { return selected_count_; }
        std::int64_t row_count() const { return row_count_; }
        std::uint64_t selected_bytes() const { return selected_bytes_; }

    private:
        std::uint64_t selected_count_ = 0;
        std::int64_t row_count_ = 0;
        std::uint64_t selected_bytes_ = 0;
    };

    int active_segment() const { return active_segment_; }
    void set_active_segment(int segment) { active_segment_ = segment; }
    file_t& file_info() { return file_; }
    const file_t& file_info() const { return file_; }
    volume_t& volume_info() { return volume_; }
    const volume_t& volume_info() const { return volume_; }
    selection_t& selection_info() { return selection_; }
    const selection_t& selection_info() const { return selection_; }

    // Equal when both show the same segment with equal data for it; the command-line
    // segment is always equal, an unknown segment never.
    bool operator==(const wyn_status_bar_context& other) const;

private:
    int active_segment_ = status_segment_none;
    file_t file_;
    volume_t volume_;
    selection_t selection_;
};

// Fills a context for one segment from the processor's active panel.
class wyn_status_bar_data_source {
public:
    // False without an active panel or for a segment that has no data (the command line);
    // the context's active segment is left to the caller.
    bool get_context(wyn_status_segment segment, wyn_status_bar_context& out);
};

// `text` when it is valid UTF-8, else "<???>".
std::string status_display_text(const std::string& text);

}  // namespace wyn
