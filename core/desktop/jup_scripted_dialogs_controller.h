// A stand-in for the main window controller: records every call and answers from scripts.
// The program uses it until its main window exists; tests script it. Header-only and free
// of the desktop toolkit, so that core tests can use it.
#pragma once

#include <any>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/desktop/jup_dialogs_controller.h"
#include "wyn_log.h"

namespace wyn::macos {

// Dialogs answer from `dialog_answers` in call order (cancel when it is empty); questions
// answer from `answers` (abort when it is empty). Every call is recorded under the name of
// the dialogs-service operation that sends it. The lists may be read and scripted from any
// thread under `mutex`.
class jup_scripted_dialogs_controller : public jup_dialogs_controller {
public:
    struct dialog_answer {
        int result = 1;
        // Applied to the record before a confirmed dialog returns.
        std::function<void(const std::any& record)> edit;
    };

    // The next dialog answers `result`; when it confirms, `edit` changes its record first.
    // A dialog with a record of another type than `Record` fails with std::bad_any_cast.
    template <class Record>
    void answer_dialog(int result, std::function<void(Record&)> edit)
    {
        std::lock_guard lock(mutex);
        dialog_answers.push_back({result, [edit](const std::any& record) {
                                      edit(*std::any_cast<Record*>(record));
                                  }});
    }
    void answer_dialog(int result)
    {
        std::lock_guard lock(mutex);
        dialog_answers.push_back({result, {}});
    }

    std::vector<std::string> calls() const
    {
        std::lock_guard lock(mutex);
        return calls_;
    }

    int run_choose_drive(command::wyn_choose_drive_arg& arg) override
    {
        return next_dialog("run_choose_drive_dlg", arg);
    }
    int show_visited_directory_menu(command::wyn_visited_dirs_arg& arg) override
    {
        return next_dialog("run_visited_dirs_dlg", arg);
    }
    int run_make_directory(command::wyn_make_directory_arg& arg) override
    {
        return next_dialog("run_make_directory_dlg", arg);
    }
    int run_copy_move_dlg(command::wyn_copy_move_files_arg& arg) override
    {
        return next_dialog("run_copy_move_dlg", arg);
    }
    int run_delete_dlg(command::wyn_delete_files_arg& arg) override
    {
        return next_dialog("run_delete_dlg", arg);
    }
    int run_change_attributes_dlg(command::wyn_change_files_attributes_arg& arg) override
    {
        return next_dialog("run_change_attributes_dlg", arg);
    }
    int run_find_dlg(command::wyn_find_files_arg& arg) override
    {
        return next_dialog("run_find_dlg", arg);
    }
    int run_check_update_dlg(std::shared_ptr<command::wyn_check_update_arg> arg) override
    {
        return next_dialog("run_check_update_dlg", *arg);
    }
    int run_select_dlg(command::wyn_select_arg& arg) override
    {
        return next_dialog("run_select_dlg", arg);
    }
    int run_rename_dlg(command::wyn_rename_arg& arg) override
    {
        return next_dialog("run_rename_dlg", arg);
    }
    int show_error_report(const std::string& text) override
    {
        std::lock_guard lock(mutex);
        calls_.push_back("report_error");
        error_reports.push_back(text);
        return 0;
    }

    unsigned create_tab(wyn_view_location, unsigned, bool) override
    {
        return record("create_tab", next_view_id++);
    }
    void remove_tab(unsigned) override { record("delete_tab", 0); }
    void activate_next_tab(wyn_view_location, bool) override { record("activate_next_tab", 0); }
    void activate_tab(wyn_view_location, unsigned) override { record("set_active_tab", 0); }
    unsigned get_active_tab(wyn_view_location location) override
    {
        return record("get_active_tab", active_tab[location == location_right ? 1 : 0]);
    }

    void on_progress(std::shared_ptr<wyn_progress> progress, bool show) override
    {
        std::lock_guard lock(mutex);
        calls_.push_back(show ? "show_progress on" : "show_progress off");
        if (show)
            progresses.push_back(std::move(progress));
    }
    void on_error_report(std::shared_ptr<wyn_error> error) override
    {
        wyn_error_action answer = action_abort;
        wyn_properties properties;
        {
            std::lock_guard lock(mutex);
            calls_.push_back("show_error");
            questions.push_back(error);
            if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
            if (!answer_properties.empty()) {
                properties = std::move(answer_properties.front());
                answer_properties.pop_front();
            }
        }
        WYN_LOG(2) << "dialogs: question answered " << static_cast<unsigned>(answer) << ": "
                   << error->exception.what();
        error->set_decision(answer, properties);
    }
    void show_options() override { record("run_options", 0); }
    void show_about() override { record("show_about", 0); }
    void* get_main_window() override
    {
        record("get_main_window", 0);
        return nullptr;
    }
    wyn_rect get_main_window_rect() override
    {
        std::lock_guard lock(mutex);
        calls_.push_back("get_main_window_rect");
        return main_window_rect;
    }
    void on_directory_stat(std::shared_ptr<wyn_directory_stat>) override
    {
        record("show_directory_stat", 0);
    }
    int edit_connection(net::wyn_net_server_info& info, void*, const wyn_rect*) override
    {
        return next_dialog("edit_connection", info);
    }
    int edit_bookmark(wyn_bookmark& bookmark, void*, const wyn_rect*) override
    {
        return next_dialog("edit_bookmark", bookmark);
    }
    int run_http_dialog(command::wyn_run_http_arg& arg) override
    {
        return next_dialog("run_http_dlg", arg);
    }
    int run_quick_connect_dlg(net::wyn_net_quick_connect_arg& arg) override
    {
        return next_dialog("run_quick_connect_dlg", arg);
    }

    mutable std::mutex mutex;
    std::deque<dialog_answer> dialog_answers;
    std::deque<wyn_error_action> answers;
    // Properties handed back with the answer of the same position (a password, say).
    std::deque<wyn_properties> answer_properties;
    std::vector<std::shared_ptr<wyn_error>> questions;
    // The texts the error alerts showed.
    std::vector<std::string> error_reports;
    // Every progress object that got a row, in order.
    std::vector<std::shared_ptr<wyn_progress>> progresses;
    wyn_rect main_window_rect{10, 20, 810, 620};
    unsigned next_view_id = 1;
    unsigned active_tab[2] = {0, 0};

private:
    template <class Record>
    int next_dialog(const char* name, Record& record)
    {
        dialog_answer answer;
        {
            std::lock_guard lock(mutex);
            calls_.push_back(name);
            if (!dialog_answers.empty()) {
                answer = std::move(dialog_answers.front());
                dialog_answers.pop_front();
            }
        }
        WYN_LOG(2) << "dialogs: " << name << " answered " << answer.result;
        if (answer.result == 0 && answer.edit)
            answer.edit(std::any(&record));
        return answer.result;
    }

    unsigned record(const char* name, unsigned value)
    {
        std::lock_guard lock(mutex);
        calls_.push_back(name);
        return value;
    }

    std::vector<std::string> calls_;
};

}  // namespace wyn::macos
