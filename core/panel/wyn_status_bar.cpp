/*
 * Picks the segment the desktop's status bar shows whenever the active panel, its path or its
 * selection differs from the last idle step. The spy keeps the last state and calls back on a
 * difference; the status bar answers by choosing a segment and handing it to the ui. Volume
 * figures are collected after the spy's step and can refill a volume segment.
 */
#include "core/panel/wyn_status_bar.h"

#include <algorithm>

#include "core/panel/wyn_context.h"

namespace wyn {

// ------------------------------------------------------------------------------------------
// Spy

void wyn_view_context_spy::on_idle()
{
    wyn_context* panel = processor_.get_active_view();
    // Without an active panel the last state is kept and no event fires, so the ui keeps its
    // segment.
    if (!panel) return;
    bool changed = false;
    if (panel != last_panel_ || last_panel_alive_.expired()) {
        last_panel_ = panel;
        last_panel_alive_ = panel->get_liveness();
        changed = true;
    }
    std::string path;
    get_view_path(panel, path);
    if (path != last_path_) {
        last_path_ = std::move(path);
        changed = true;
    }
    wyn_file_list selection;
    get_view_selection(panel, selection);
    // The form with both ends also compares lengths: the same two files plus a third count as a
    // change.
    if (!std::equal(selection.begin(), selection.end(), last_selection_.begin(),
                    last_selection_.end())) {
        last_selection_ = std::move(selection);
        changed = true;
    }
    // One event per step, however many of the three parts changed.
    if (changed) fire_event();
}

void wyn_view_context_spy::get_view_path(wyn_context* panel, std::string& out)
{
    if (!panel) return;
    if (const auto file = panel->get_focused_file())
        out = file->path;
    else
        out = panel->get_current_path();
}

void wyn_view_context_spy::get_view_selection(wyn_context* panel, wyn_file_list& out)
{
    if (panel) panel->get_selected_files(out, false);
}

void wyn_view_context_spy::fire_event()
{
    if (callback_) callback_();
}

// ------------------------------------------------------------------------------------------
// Status bar

wyn_status_bar::wyn_status_bar(wyn_processor_face& processor)
    : processor_(processor), spy_(processor)
{
    // Capturing this is sound because the spy is a member and the status bar can't be copied.
    spy_.set_callback([this] { on_view_context_changed(); });
}

wyn_status_bar::~wyn_status_bar() = default;

void wyn_status_bar::activate_segment(wyn_status_segment segment)
{
    if (ui_) ui_->set_active_segment(segment);
}

void wyn_status_bar::on_idle()
{
    spy_.on_idle();
    const std::vector<std::string> changed = volume_reader_.collect();
    // Figures that arrive while another segment is shown must not switch the user away from it.
    if (changed.empty() || !ui_ || ui_->get_active_segment() != status_segment_volume) return;
    const wyn_context* panel = active_view_context();
    if (panel &&
        std::find(changed.begin(), changed.end(), panel->get_current_path()) != changed.end())
        ui_->set_active_segment(status_segment_volume);
}

wyn_status_segment wyn_status_bar::find_active_view_apropriate_segment() const
{
    wyn_context* panel = active_view_context();
    if (!panel) return status_segment_volume;
    wyn_file_list selection;
    panel->get_selected_files(selection, false);
    if (!selection.empty()) return status_segment_selection;
    const auto file = panel->get_focused_file();
    if (!file || (file->flags & file_flag_directory)) return status_segment_volume;
    return status_segment_file;
}

void wyn_status_bar::on_view_context_changed()
{
    if (ui_) ui_->set_active_segment(find_active_view_apropriate_segment());
}

}  // namespace wyn
