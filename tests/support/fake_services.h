// A registry for tests: the core services as the program makes them, and desktop services
// that record what they were asked and answer from what the test sets up.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/desktop/wyn_macos_dialogs.h"
#include "core/services/wyn_filesystem_man.h"
#include "core/paths/wyn_formatter_man.h"
#include "core/panel/wyn_keyboard_manager.h"
#include "core/settings/wyn_localize.h"
#include "core/settings/wyn_options.h"
#include "core/settings/wyn_preferences.h"
#include "core/panel/wyn_processor.h"
#include "core/settings/wyn_security_storage.h"
#include "core/services/wyn_shortcut_man.h"
#include "core/cmdline/wyn_terminal.h"
#include "core/services/wyn_traverse_queue.h"
#include "core/services/wyn_viewer_stub.h"
#include "wyn_faces.h"

namespace jup_test {

class fake_shell : public wyn::wyn_shell_face {
public:
    bool exec(const std::string& path, bool executable) override;
    bool pre_add_file(std::shared_ptr<wyn::wyn_file> file) override;
    bool is_directory_bundle(const std::string&) override { return false; }
    bool copy_text_to_clipboard(const std::string& text) override;

    std::vector<std::string> executed;
    // The `executable` argument of each `exec`, in the same order.
    std::vector<bool> executable_flags;
    // `exec` answers failure, as when no application opens the file.
    bool exec_fails = false;
    std::vector<std::string> clipboard;
};

// The program's dialogs service over a scripted controller: records every call; questions
// are answered from `answers` (abort when it is empty), dialogs from
// `controller.dialog_answers` (cancel when it is empty). `reported` keeps the texts of the
// exceptions given to `report_error`, which the controller is shown as they are.
class fake_dialogs : public wyn::macos::wyn_macos_dialogs {
public:
    fake_dialogs() { set_controller(&controller); }

    wyn::wyn_dlg_result report_error(const wyn::wyn_exception& e) override;

    std::vector<std::string> calls() const { return controller.calls(); }

    wyn::macos::jup_scripted_dialogs_controller controller;
    std::mutex& mutex = controller.mutex;
    std::deque<wyn::wyn_error_action>& answers = controller.answers;
    std::vector<std::shared_ptr<wyn::wyn_error>>& questions = controller.questions;
    wyn::wyn_rect& main_window_rect = controller.main_window_rect;
    std::vector<std::string> reported;
};

class fake_system : public wyn::wyn_system_face {
public:
    bool lookup_executable(const std::string&, const std::string&, std::string&, std::string&,
                           int) override
    {
        return true;
    }
    bool create_process(const std::string& command, const std::string& directory,
                        bool in_terminal) override;
    void* load_plugin(const std::string& name) override;
    void* get_plugin_function(void* handle, const std::string& name) override;
    bool get_version_info(wyn::wyn_version_info& info) override;
    std::shared_ptr<wyn::wyn_thread_state> create_thread_state() override;
    std::shared_ptr<wyn::wyn_root_impersonalizator> create_impersonalizator() override;
    std::string get_current_language_suffix() override { return language; }

    struct process {
        std::string command;
        std::string directory;
        bool in_terminal;
    };
    std::vector<process> processes;
    // `create_process` records the call and answers failure.
    bool process_fails = false;
    std::vector<std::string> plugins_asked;
    // Entry functions of the bundles by name ("create_viewer_plugin"); while it is empty no
    // bundle loads.
    std::map<std::string, void*> bundle_entries;
    wyn::wyn_version_info version{0, 1, 7, 0};
    bool version_known = true;
    std::string language = "en";
};

class fake_downloader : public wyn::wyn_downloader_face {
public:
    bool init() override { return true; }
    void download(const std::string& url, std::string& text,
                  wyn::wyn_error_handler& handler) override;

    std::map<std::string, std::string> pages;
    // Every address asked for, in order.
    std::vector<std::string> requested;
    // When set, downloads go there (a real downloader) instead of `pages`.
    wyn::wyn_downloader_face* forward = nullptr;
};

// Publishes itself as the process-wide registry while it lives.
class test_registry {
public:
    test_registry();
    // With `local` as the local file system (e.g. the real one for tests over a temp folder).
    explicit test_registry(std::shared_ptr<wyn::wyn_filesystem> local);
    ~test_registry();
    test_registry(const test_registry&) = delete;
    test_registry& operator=(const test_registry&) = delete;

    fake_shell shell;
    fake_dialogs dialogs;
    fake_system system;
    fake_downloader downloader;
    wyn::wyn_shortcut_man shortcut_man;
    wyn::wyn_formatter_man formatter_man;
    wyn::wyn_filesystem_man filesystem_man;
    wyn::wyn_processor processor;
    wyn::wyn_keyboard_manager keyboard_manager;
    wyn::wyn_localize localize;
    wyn::wyn_traverse_queue traverse_queue;
    wyn::wyn_options options;
    wyn::wyn_options default_options;
    wyn::wyn_preferences preferences;
    wyn::wyn_terminal terminal;
    wyn::wyn_viewer_stub viewer;
    wyn::wyn_security_storage security_storage;
    wyn::wyn_service registry;

private:
    wyn::wyn_service* previous_;
};

// Runs the traverse queue on this (the main) thread until `done` answers true; true then.
// Gives up, answering false, after a generous while, so that a fault fails a test instead of
// hanging it.
bool pump_until(test_registry& reg, const std::function<bool()>& done);

}  // namespace jup_test
