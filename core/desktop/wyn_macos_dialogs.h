// The dialogs service: hands every operation, synchronously, to the main window controller.
// It is a pure forwarder and needs no desktop toolkit itself, so it lives in this header
// and core tests can use it with a scripted controller.
#pragma once

#include "core/desktop/jup_scripted_dialogs_controller.h"
#include "wyn_faces.h"

namespace wyn::macos {

// Every operation must be called on the main thread. Until `set_controller` names the main
// window's controller, a scripted stand-in answers: dialogs cancelled, questions aborted.
class wyn_macos_dialogs : public wyn_dialogs_face {
public:
    wyn_macos_dialogs() = default;
    wyn_macos_dialogs(const wyn_macos_dialogs&) = delete;
    wyn_macos_dialogs& operator=(const wyn_macos_dialogs&) = delete;

    // Null returns to the stand-in. The controller must outlive its use here.
    void set_controller(jup_dialogs_controller* controller)
    {
        controller_ = controller ? controller : &stand_in_;
    }
    jup_dialogs_controller& controller() { return *controller_; }

    // 0 stays confirmed; whatever else a dialog answers counts as cancelled.
    static wyn_dlg_result result_by_modal_result(int result)
    {
        return result == 0 ? dlg_result_ok : dlg_result_cancel;
    }

    wyn_dlg_result run_choose_drive_dlg(command::wyn_choose_drive_arg& arg) override
    {
        return result_by_modal_result(controller_->run_choose_drive(arg));
    }
    wyn_dlg_result run_visited_dirs_dlg(command::wyn_visited_dirs_arg& arg) override
    {
        return result_by_modal_result(controller_->show_visited_directory_menu(arg));
    }
    wyn_dlg_result run_make_directory_dlg(command::wyn_make_directory_arg& arg) override
    {
        return result_by_modal_result(controller_->run_make_directory(arg));
    }
    wyn_dlg_result run_copy_move_dlg(command::wyn_copy_move_files_arg& arg) override
    {
        return result_by_modal_result(controller_->run_copy_move_dlg(arg));
    }
    wyn_dlg_result run_delete_dlg(command::wyn_delete_files_arg& arg) override
    {
        return result_by_modal_result(controller_->run_delete_dlg(arg));
    }
    wyn_dlg_result run_change_attributes_dlg(
        command::wyn_change_files_attributes_arg& arg) override
    {
        return result_by_modal_result(controller_->run_change_attributes_dlg(arg));
    }
    wyn_dlg_result run_find_dlg(command::wyn_find_files_arg& arg) override
    {
        return result_by_modal_result(controller_->run_find_dlg(arg));
    }
    wyn_dlg_result run_check_update_dlg(
        std::shared_ptr<command::wyn_check_update_arg> arg) override
    {
        return result_by_modal_result(controller_->run_check_update_dlg(std::move(arg)));
    }
    wyn_dlg_result run_select_dlg(command::wyn_select_arg& arg) override
    {
        return result_by_modal_result(controller_->run_select_dlg(arg));
    }
    wyn_dlg_result run_rename_dlg(command::wyn_rename_arg& arg) override
    {
        return result_by_modal_result(controller_->run_rename_dlg(arg));
    }
    // The alert shows the translated description of the status, not the exception's own
    // text (which is meant for the log).
    wyn_dlg_result report_error(const wyn_exception& e) override
    {
        const std::string text = get_services()->localize.get_error_description(e.get_status());
        return result_by_modal_result(controller_->show_error_report(text));
    }
    wyn_dlg_result report_message(const std::string& text) override
    {
        return result_by_modal_result(controller_->show_error_report(text));
    }
    unsigned create_tab(wyn_view_location location, unsigned id, bool activate) override
    {
        return controller_->create_tab(location, id, activate);
    }
    void delete_tab(unsigned id) override { controller_->remove_tab(id); }
    void activate_next_tab(wyn_view_location location, bool forward) override
    {
        controller_->activate_next_tab(location, forward);
    }
    void set_active_tab(wyn_view_location location, unsigned id) override
    {
        controller_->activate_tab(location, id);
    }
    unsigned get_active_tab(wyn_view_location location) override
    {
        return controller_->get_active_tab(location);
    }
    void show_progress(std::shared_ptr<wyn_progress> progress, bool show) override
    {
        controller_->on_progress(std::move(progress), show);
    }
    void show_error(std::shared_ptr<wyn_error> error) override
    {
        controller_->on_error_report(std::move(error));
    }
    void run_options() override { controller_->show_options(); }
    void show_about() override { controller_->show_about(); }
    void get_main_window(void*& window) override { window = controller_->get_main_window(); }
    bool get_main_window_rect(wyn_rect& rect) override
    {
        rect = controller_->get_main_window_rect();
        return true;
    }
    void show_directory_stat(std::shared_ptr<wyn_directory_stat> stat) override
    {
        controller_->on_directory_stat(std::move(stat));
    }
    wyn_dlg_result edit_connection(void* parent, const wyn_rect& rect,
                                   net::wyn_net_server_info& info) override
    {
        return result_by_modal_result(controller_->edit_connection(info, parent, &rect));
    }
    wyn_dlg_result edit_bookmark(void* parent, const wyn_rect& rect,
                                 wyn_bookmark& bookmark) override
    {
        return result_by_modal_result(controller_->edit_bookmark(bookmark, parent, &rect));
    }
    wyn_dlg_result run_http_dlg(command::wyn_run_http_arg& arg) override
    {
        return result_by_modal_result(controller_->run_http_dialog(arg));
    }
    wyn_dlg_result run_quick_connect_dlg(net::wyn_net_quick_connect_arg& arg) override
    {
        return result_by_modal_result(controller_->run_quick_connect_dlg(arg));
    }

private:
    jup_scripted_dialogs_controller stand_in_;
    jup_dialogs_controller* controller_ = &stand_in_;
};

}  // namespace wyn::macos
