// The main window controller as the dialogs service sees it: one call per dialog, alert,
// menu or tool window. The desktop's main window implements it; every call comes on the main
// thread and acts on windows at once.
#pragma once

#include <memory>
#include <string>

#include "wyn_faces.h"

namespace wyn::macos {

class jup_dialogs_controller {
public:
    virtual ~jup_dialogs_controller() = default;

    // Modal dialogs answer 0 when confirmed (the record then holds the user's choice) and
    // anything else when cancelled or closed; the record is left alone then.
    virtual int run_choose_drive(command::wyn_choose_drive_arg& arg) = 0;
    virtual int show_visited_directory_menu(command::wyn_visited_dirs_arg& arg) = 0;
    virtual int run_make_directory(command::wyn_make_directory_arg& arg) = 0;
    virtual int run_copy_move_dlg(command::wyn_copy_move_files_arg& arg) = 0;
    virtual int run_delete_dlg(command::wyn_delete_files_arg& arg) = 0;
    virtual int run_change_attributes_dlg(command::wyn_change_files_attributes_arg& arg) = 0;
    // Shows the modeless find window and returns at once.
    virtual int run_find_dlg(command::wyn_find_files_arg& arg) = 0;
    virtual int run_check_update_dlg(std::shared_ptr<command::wyn_check_update_arg> arg) = 0;
    virtual int run_select_dlg(command::wyn_select_arg& arg) = 0;
    virtual int run_rename_dlg(command::wyn_rename_arg& arg) = 0;
    // An error alert showing `text` literally.
    virtual int show_error_report(const std::string& text) = 0;

    // Tabs: `location` is the side; view ids identify panels.
    virtual unsigned create_tab(wyn_view_location location, unsigned view_id, bool activate) = 0;
    virtual void remove_tab(unsigned view_id) = 0;
    virtual void activate_next_tab(wyn_view_location location, bool forward) = 0;
    virtual void activate_tab(wyn_view_location location, unsigned view_id) = 0;
    virtual unsigned get_active_tab(wyn_view_location location) = 0;

    // Adds or removes a row of the progress window; returns at once.
    virtual void on_progress(std::shared_ptr<wyn_progress> progress, bool show) = 0;
    // Asks the question modally and stores the answer in `error` before returning.
    virtual void on_error_report(std::shared_ptr<wyn_error> error) = 0;
    virtual void show_options() = 0;
    virtual void show_about() = 0;
    // Null while there is no main window.
    virtual void* get_main_window() = 0;
    // All zero while there is no main window.
    virtual wyn_rect get_main_window_rect() = 0;
    virtual void on_directory_stat(std::shared_ptr<wyn_directory_stat> stat) = 0;
    virtual int edit_connection(net::wyn_net_server_info& info, void* parent,
                                const wyn_rect* rect) = 0;
    virtual int edit_bookmark(wyn_bookmark& bookmark, void* parent, const wyn_rect* rect) = 0;
    virtual int run_http_dialog(command::wyn_run_http_arg& arg) = 0;
    virtual int run_quick_connect_dlg(net::wyn_net_quick_connect_arg& arg) = 0;
};

}  // namespace wyn::macos
