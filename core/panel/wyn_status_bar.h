// The status-bar model: follows the active panel and tells the desktop's status bar which
// segment to show.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/panel/wyn_volume_info_reader.h"
#include "wyn_faces.h"
#include "wyn_status_bar_face.h"

namespace wyn {

// Notices, at idle time, when the active panel, its cursor path or its selection changed.
// Main thread only.
class wyn_view_context_spy {
public:
    explicit wyn_view_context_spy(wyn_processor_face& processor) : processor_(processor) {}

    void set_callback(std::function<void()> callback) { callback_ = std::move(callback); }
    // Compares the active panel with what it saw last time and calls the callback on any
    // change.
    void on_idle();
    // The cursor file's path, or the panel's current path without a cursor file.
    static void get_view_path(wyn_context* panel, std::string& out);
    static void get_view_selection(wyn_context* panel, wyn_file_list& out);
    void fire_event();

private:
    wyn_processor_face& processor_;
    wyn_context* last_panel_ = nullptr;
    // A closed panel's address may come back for a new one; this tells them apart.
    std::weak_ptr<const void> last_panel_alive_;
    std::string last_path_;
    wyn_file_list last_selection_;
    std::function<void()> callback_;
};

class wyn_status_bar : public wyn_status_bar_face {
public:
    // The processor that owns the model; it is asked for the active panel.
    explicit wyn_status_bar(wyn_processor_face& processor);
    virtual ~wyn_status_bar();
    wyn_status_bar(const wyn_status_bar&) = delete;
    wyn_status_bar& operator=(const wyn_status_bar&) = delete;

    void set_ui(std::shared_ptr<wyn_status_bar_ui> ui) override { ui_ = std::move(ui); }
    std::shared_ptr<wyn_status_bar_ui> get_ui() override { return ui_; }
    void activate_segment(wyn_status_segment segment) override;
    // The spy's idle step, then the volume figures that arrived: when they change what the
    // shown volume segment shows, it is filled again.
    void on_idle() override;

    void switch_to_segment(wyn_status_segment segment) { activate_segment(segment); }
    void on_user_activate_segment(wyn_status_segment segment) { activate_segment(segment); }
    wyn_context* active_view_context() const { return processor_.get_active_view(); }
    // Selection when the panel has one; volume without a panel, without a cursor file or
    // with the cursor on a directory; else file.
    wyn_status_segment find_active_view_apropriate_segment() const;

    // The volume figures of the panels, read off the main thread.
    wyn_volume_info_reader& volume_reader() { return volume_reader_; }

private:
    void on_view_context_changed();

    wyn_processor_face& processor_;
    wyn_view_context_spy spy_;
    std::shared_ptr<wyn_status_bar_ui> ui_;
    wyn_volume_info_reader volume_reader_;
};

}  // namespace wyn
