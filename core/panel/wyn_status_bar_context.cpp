/*
 * Gathers the figures behind the status bar's file, volume and selection segments and turns them
 * into localized text. The data source takes the active panel and updates the part that belongs to
 * the requested segment; the format methods then work from the stored values without asking the
 * panel again. An update resets its part first, so nothing of an earlier panel is left when it
 * stops halfway.
 */
#include "core/panel/wyn_status_bar_context.h"

#include <algorithm>
#include <any>
#include <limits>

#include "core/panel/wyn_context.h"
#include "core/panel/wyn_status_bar.h"
#include "core/panel/wyn_volume_info_reader.h"
#include "wyn_path_api.h"

namespace wyn {

namespace {

// Length of the UTF-8 sequence that starts at `text[i]`, 0 when it is not a valid one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t utf8_sequence_length(const std::string& text, std::size_t i)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up would be negative and fail
    // the range tests.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    // These bounds hold for the second byte, the one whose range depends on the lead byte; later
    // bytes take the full 0x80 to 0xBF.
    unsigned char low = 0x80, high = 0xBF;
    // Starts at 0xC2 because 0xC0 and 0xC1 could only begin overlong forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 9F BF would be an overlong U+07FF, and ED A0 80 the surrogate U+D800.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first code point that needs four bytes; F4 8F BF BF is
        // U+10FFFF, the last one there is.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Has to come before the bytes after the lead are read, since the text may break off inside a
    // sequence.
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

std::string text_of(const char* key)
{
    return get_services()->localize.load_string(key);
}

std::string size_text(std::uint64_t bytes)
{
    return get_services()->localize.format_size(bytes);
}

bool is_parent(const wyn_file& file)
{
    // Both flags must be set; an ordinary directory carries one of them and isn't a parent row.
    const auto dir_parent = file_flag_directory | file_flag_parent;
    return file.path == c_parent_directory_name || (file.flags & dir_parent) == dir_parent;
}

wyn_volume_info_reader* status_bar_reader()
{
    // The cast gives null when the processor's status bar is of another class; volume_t::update
    // accepts a null reader.
    auto* bar = dynamic_cast<wyn_status_bar*>(get_services()->processor.get_status_bar());
    return bar ? &bar->volume_reader() : nullptr;
}

}  // namespace

std::string status_display_text(const std::string& text)
{
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = utf8_sequence_length(text, i);
        // One bad sequence replaces the whole text. The escaped question marks keep the end of the
        // literal from being read as a trigraph.
        if (length == 0) return "<\?\?\?>";
        i += length;
    }
    return text;
}

// ------------------------------------------------------------------------------------------
// File

bool wyn_status_bar_context::file_t::update(wyn_context* panel)
{
    reset();
    if (!panel) return false;
    auto file = panel->get_focused_file();
    if (!file) return false;
    // On the parent row the segment describes the directory the panel shows, not the row itself.
    if (is_parent(*file)) {
        std::shared_ptr<wyn_file> directory;
        guarded([&] {
            get_services()->filesystem_man.get_by_path(panel->get_current_path(), directory,
                                                       silent_error_handler);
        }, false);
        if (!directory) return false;
        file = std::move(directory);
    }
    // Taken before the guarded part, so trouble with the attributes or the description doesn't
    // cost the name, size and time.
    path_ = file->path;
    size_ = file->size;
    modification_time_ = file->modification_time;
    guarded([&] {
        if (!file->filesystem) return;
        const std::any native = file->get_property(property_native_attributes);
        // The cast needs exactly a std::uint32_t; another type throws, and extra_ then stays
        // empty.
        if (native.has_value())
            attributes_ = file->filesystem->print_attributes(std::any_cast<std::uint32_t>(native));
        wyn_file_stat stat;
        file->filesystem->get_file_stat(path_, stat, ignore_error_handler);
        extra_ = stat.description;
    }, false);
    return true;
}

// Assigning a new object gives the fields their initial values, so an added field needs no line
// here, though it does need one in operator==.
void wyn_status_bar_context::file_t::reset()
{
    *this = file_t();
}

bool wyn_status_bar_context::file_t::operator==(const file_t& other) const
{
    return path_ == other.path_ && size_ == other.size_ &&
           modification_time_ == other.modification_time_ && attributes_ == other.attributes_ &&
           extra_ == other.extra_;
}

std::string wyn_status_bar_context::file_t::format_name(bool name_only) const
{
    // The full path is returned as it is; the bare name goes through status_display_text, so
    // invalid UTF-8 shows as a placeholder.
    if (!name_only) return path_;
    std::string filename;
    path_api::split_path(path_, nullptr, nullptr, nullptr, &filename);
    return status_display_text(filename);
}

std::string wyn_status_bar_context::file_t::format_size() const
{
    return text_of("IDS_STATUS_BAR_FILE_SIZE_PREFIX") + size_text(size_);
}

std::string wyn_status_bar_context::file_t::format_time() const
{
    return text_of("IDS_STATUS_BAR_FILE_MODIFIED_PREFIX") +
           get_services()->localize.format_time(modification_time_);
}

std::string wyn_status_bar_context::file_t::format_attr() const
{
    return text_of("IDS_STATUS_BAR_FILE_ATTRIBUTES_PREFIX") + status_display_text(attributes_);
}

std::string wyn_status_bar_context::file_t::format_extra() const
{
    return text_of("IDS_STATUS_BAR_FILE_EXTRA_INFO_PREFIX") + status_display_text(extra_);
}

// ------------------------------------------------------------------------------------------
// Volume

bool wyn_status_bar_context::volume_t::update(wyn_context* panel)
{
    return update(panel, status_bar_reader());
}

bool wyn_status_bar_context::volume_t::update(wyn_context* panel, wyn_volume_info_reader* reader)
{
    reset();
    if (!panel) return false;
    std::shared_ptr<wyn_filesystem> fs;
    guarded([&] {
        fs = get_services()->filesystem_man.get_by_path(panel->get_current_path(),
                                                        silent_error_handler);
    }, false);
    if (!fs) return false;
    current_path_ = panel->get_current_path();
    // Marked unknown before the lookup, so that missing figures show as not available instead of
    // as zero bytes.
    free_bytes_ = c_volume_bytes_unknown;
    total_bytes_ = c_volume_bytes_unknown;
    wyn_volume_info info;
    // Missing figures are no failure: the path is kept and true returned. When figures for this
    // path arrive, wyn_status_bar::on_idle sets the volume segment again.
    if (!reader || !reader->lookup(fs, current_path_, info)) return true;
    can_unmount_ = info.can_unmount;
    // Whether the volume can be unmounted may be known before its sizes are.
    if (!info.stat_known) return true;
    filesystem_name_ = info.stat.filesystem_name;
    description_ = info.stat.description;
    label_ = info.stat.label;
    free_bytes_ = info.stat.free_bytes;
    total_bytes_ = info.stat.total_bytes;
    read_only_ = info.stat.read_only;
    return true;
}

void wyn_status_bar_context::volume_t::reset()
{
    *this = volume_t();
}

bool wyn_status_bar_context::volume_t::operator==(const volume_t& other) const
{
    return current_path_ == other.current_path_ && can_unmount_ == other.can_unmount_ &&
           filesystem_name_ == other.filesystem_name_ && description_ == other.description_ &&
           label_ == other.label_ && free_bytes_ == other.free_bytes_ &&
           total_bytes_ == other.total_bytes_ && read_only_ == other.read_only_;
}

std::string wyn_status_bar_context::volume_t::format_label() const
{
    return status_display_text(label_);
}

std::string wyn_status_bar_context::volume_t::format_file_system() const
{
    std::string text = description_;
    if (!text.empty()) text += ", ";
    // "Disk" and "ext4" give "Disk, ext4". The joined text is checked, so a bad byte in either
    // part replaces both.
    return status_display_text(text + filesystem_name_);
}

bool wyn_status_bar_context::volume_t::is_space_known() const
{
    return free_bytes_ != c_volume_bytes_unknown && total_bytes_ != c_volume_bytes_unknown;
}

std::string wyn_status_bar_context::volume_t::format_space() const
{
    const std::string not_available = text_of("IDS_STATUS_BAR_DRIVE_SPACE_NA");
    // Tested before is_space_known, because a read-only volume shows its total even when the free
    // space is unknown.
    if (read_only_) {
        const bool total_known = total_bytes_ != c_volume_bytes_unknown;
        return (total_known ? size_text(total_bytes_) : not_available) +
               text_of("IDS_STATUS_BAR_DRIVE_SPACE_READ_ONLY");
    }
    if (!is_space_known()) return not_available;
    return size_text(free_bytes_) + text_of("IDS_STATUS_BAR_DRIVE_SPACE_DELIMITER") +
           size_text(total_bytes_) + text_of("IDS_STATUS_BAR_DRIVE_SPACE_POSTFIX");
}

bool wyn_status_bar_context::volume_t::is_space_low() const
{
    // Low means a free share of 20 percent or less: 20 gives 100 - 20 = 80 and counts, 21 gives 79
    // and doesn't. The tests before it keep out unknown sizes, where -1 would give 101, and a
    // total of 0, where 0 would give 100.
    return !read_only_ && is_space_known() && total_bytes_ != 0 &&
           100 - free_space_as_percent() >= 80;
}

// Gives -1 for unknown sizes, otherwise 0 to 100 rounded down: 999 free of 1000 is 99.
int wyn_status_bar_context::volume_t::free_space_as_percent() const
{
    if (!is_space_known()) return -1;
    if (total_bytes_ == 0) return 0;
    std::uint64_t free = free_bytes_, total = total_bytes_;
    if (free >= total) return 100;
    // Scaled down until free × 100 fits; the share loses nothing that shows as a percent.
    while (total > std::numeric_limits<std::uint64_t>::max() / 100) {
        free >>= 1;
        total >>= 1;
    }
    return static_cast<int>(free * 100 / total);
}

// ------------------------------------------------------------------------------------------
// Selection

bool wyn_status_bar_context::selection_t::update(wyn_context* panel)
{
    reset();
    if (!panel) return false;
    guarded([&] {
        row_count_ = panel->get_file_count(false);
        wyn_file_list selected;
        panel->get_selected_files(selected, false);
        for (const auto& file : selected) {
            // The parent row adds neither to the count nor to the size. A 300-byte file, a folder
            // and the parent row give 2 selected and 300 bytes.
            if (is_parent(*file)) continue;
            ++selected_count_;
            // A folder's entry size is its directory block, not what it holds.
            if (!(file->flags & file_flag_directory) || (file->flags & file_flag_link))
                selected_bytes_ += file->size;
        }
    }, false);
    return true;
}

void wyn_status_bar_context::selection_t::reset()
{
    *this = selection_t();
}

bool wyn_status_bar_context::selection_t::operator==(const selection_t& other) const
{
    return selected_count_ == other.selected_count_ && row_count_ == other.row_count_ &&
           selected_bytes_ == other.selected_bytes_;
}

std::string wyn_status_bar_context::selection_t::format_count() const
{
    return std::to_string(selected_count_) + text_of("IDS_STATUS_BAR_SELECTION_COUNT_DELIMITER") +
           std::to_string(row_count_) + text_of("IDS_STATUS_BAR_SELCETION_COUNT_POSTFIX");
}

std::string wyn_status_bar_context::selection_t::format_size() const
{
    return text_of("IDS_STATUS_BAR_SELECTION_SIZE_PREFIX") + size_text(selected_bytes_);
}

// ------------------------------------------------------------------------------------------
// Record and data source

bool wyn_status_bar_context::operator==(const wyn_status_bar_context& other) const
{
    if (active_segment_ != other.active_segment_) return false;
    // Compares just the part the active segment shows, so stale values in the other parts don't
    // count as a difference.
    switch (active_segment_) {
        case status_segment_cmd_line:
            return true;
        case status_segment_file:
            return file_ == other.file_;
        case status_segment_volume:
            return volume_ == other.volume_;
        case status_segment_selection:
            return selection_ == other.selection_;
        default:
            // Another segment value makes two records unequal, even a record and itself.
            return false;
    }
}

// True says that there is a panel and that the segment has figures here, not that the update
// succeeded; a failed one leaves its part reset. The command line segment falls to the default and
// gives false.
bool wyn_status_bar_data_source::get_context(wyn_status_segment segment,
                                             wyn_status_bar_context& out)
{
    wyn_context* panel = get_services()->processor.get_active_view();
    if (!panel) return false;
    switch (segment) {
        case status_segment_selection:
            out.selection_info().update(panel);
            return true;
        case status_segment_volume:
            out.volume_info().update(panel);
            return true;
        case status_segment_file:
            out.file_info().update(panel);
            return true;
        default:
            return false;
    }
}

}  // namespace wyn
