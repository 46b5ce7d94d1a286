// The service interfaces and the registry that every deliverable reads.
#pragma once

#include <boost/signals2/connection.hpp>
#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "wyn_defs.h"
#include "wyn_dialogs_args.h"
#include "wyn_exception.h"
#include "wyn_file.h"
#include "wyn_formatter.h"
#include "wyn_notify.h"
#include "wyn_progress.h"

namespace wyn {

class wyn_context;
class wyn_cmd_line_face;
class wyn_status_bar_face;
class wyn_time_estimater;

namespace command {
class wyn_command_context;
}

// ---------------------------------------------------------------------------------------------
// Shortcuts: the places of the choose-drive list and the providers that supply them.

class wyn_shortcut_provider;

enum wyn_shortcut_flags : std::uint32_t {
    shortcut_connected = 1,
    shortcut_editable = 2,
    shortcut_deletable = 4,
    shortcut_connectable = 8,
    shortcut_not_connected = 16,
};

enum wyn_shortcut_provider_type : std::int32_t {
    provider_local = 0,
    provider_network = 1,
    provider_bookmarks = 2,
    provider_ios = 3,
};

class wyn_shortcut_face {
public:
    explicit wyn_shortcut_face(wyn_shortcut_provider& provider) : provider_(provider) {}
    virtual ~wyn_shortcut_face() = default;
    virtual std::string get_path() const = 0;
    virtual std::string get_caption() const = 0;
    virtual unsigned get_flags() const = 0;
    virtual wyn_shortcut_provider& get_provider() { return provider_; }

private:
    wyn_shortcut_provider& provider_;
};

using wyn_shortcut_list = std::list<std::shared_ptr<wyn_shortcut_face>>;

class wyn_shortcut_provider {
public:
    virtual ~wyn_shortcut_provider() = default;
    // Appends this provider's places; does not clear `out`.
    virtual void add_shortcuts(wyn_shortcut_list& out) = 0;
    virtual int get_rank() const { return 500; }
    virtual unsigned get_flags() const { return 0; }
    virtual std::string get_name() const = 0;
    virtual int get_type() const = 0;
    virtual std::shared_ptr<wyn_shortcut_face> new_shortcut(void* parent_window,
                                                            const wyn_rect& rect);
    virtual bool edit_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut, void* parent_window,
                               const wyn_rect& rect);
    virtual bool delete_shortcut(std::shared_ptr<wyn_shortcut_face> shortcut);
    virtual bool connect(std::shared_ptr<wyn_shortcut_face> shortcut, wyn_call_type call_type,
                         wyn_error_handler& handler);
};

using wyn_shortcut_provider_list = std::list<std::shared_ptr<wyn_shortcut_provider>>;

class wyn_shortcut_man_face {
public:
    virtual ~wyn_shortcut_man_face() = default;
    // Keeps providers sorted by rank, highest first; equal ranks in registration order.
    virtual void register_provider(std::shared_ptr<wyn_shortcut_provider> provider) = 0;
    // Asks every provider in list order; does not clear `out`.
    virtual void get_shortcuts(wyn_shortcut_list& out) = 0;
    virtual wyn_shortcut_provider_list get_list() const = 0;
};

// ---------------------------------------------------------------------------------------------
// Column formatters.

class wyn_formatter_man_face {
public:
    virtual ~wyn_formatter_man_face() = default;
    // The formatter of `attribute`, owned by the manager for the whole run. Throws
    // wyn_exception 1003 for an attribute outside 1..7.
    virtual wyn_formatter* get_formatter(wyn_attribute attribute) = 0;
};

// ---------------------------------------------------------------------------------------------
// File systems.

class wyn_filesystem_man_face {
public:
    virtual ~wyn_filesystem_man_face() = default;
    // The first file system that accepts `path`; when none does, offers status 1001 at
    // place 1 ("look_for_filesystem", answers abort and skip) and returns empty.
    virtual std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                        wyn_error_handler& handler) = 0;
    // As above, and sets `file` to the found file system's entry for `path`.
    virtual std::shared_ptr<wyn_filesystem> get_by_path(const std::string& path,
                                                        std::shared_ptr<wyn_file>& file,
                                                        wyn_error_handler& handler) = 0;
    // True when some file system opens `path` as a directory; it fills `root`.
    virtual bool is_plugin_root(const std::string& path, bool deep, std::string& root) = 0;
    // Loads the file-system plug-ins. Main thread, once, at start-up.
    virtual void init() = 0;
    // Every file system's idle hook, the local one first. Main thread.
    virtual void process_idle() = 0;
};

// ---------------------------------------------------------------------------------------------
// Processor and keyboard.

struct wyn_run_details {
    // Key code of the action, 0 when none.
    std::uint32_t key = 0;
    // Copy, move and pack run without their dialog; the update check that the scheduler
    // starts shows no message when it can't check.
    bool no_dialog = false;
};

class wyn_processor_face {
public:
    virtual ~wyn_processor_face() = default;
    virtual void init() = 0;
    virtual void register_view(wyn_context* view) = 0;
    virtual void unregister_view(wyn_context* view) = 0;
    virtual void activate_view(wyn_context* view) = 0;
    virtual wyn_context* get_active_view() = 0;
    virtual wyn_context* get_target_view() = 0;
    virtual wyn_cmd_line_face* get_cmd_line() = 0;
    virtual wyn_status_bar_face* get_status_bar() = 0;
    // Main thread, every 0.1 s: drops finished commands, refreshes the status bar.
    virtual void process_idle() = 0;
    virtual std::shared_ptr<command::wyn_command_context> make_command_context() = 0;
    // Makes the command for the action and runs it; failures never leave it.
    virtual void run_command(wyn_action action, const wyn_run_details& details,
                             std::shared_ptr<command::wyn_command_context> context) = 0;
    // At quit: cancels every running command and waits, within `timeout_ms`, for their
    // workers to leave. True when all have left.
    virtual bool shutdown(unsigned timeout_ms) = 0;
};

enum wyn_keyboard_scheme : std::int32_t { keyboard_scheme_1 = 1, keyboard_scheme_2 = 2 };

class wyn_keyboard_manager_face {
public:
    virtual ~wyn_keyboard_manager_face() = default;
    virtual void init() = 0;
    virtual wyn_keyboard_scheme get_scheme() = 0;
    virtual void set_scheme(wyn_keyboard_scheme scheme) = 0;
    // Looks the key code up and runs its action; true when the key was used.
    virtual bool process_key(std::uint32_t key, bool allow_second) = 0;
};

// ---------------------------------------------------------------------------------------------
// Translated texts and value formatting.

class wyn_localize_face {
public:
    virtual ~wyn_localize_face() = default;
    // The translated text of `key`; empty when there is none.
    virtual std::string load_string(const char* key) = 0;
    virtual std::string get_error_button_caption(wyn_error_action action) = 0;
    virtual std::string get_copy_caption(wyn_action action) = 0;
    virtual std::string get_copy_text(wyn_action action, unsigned long count) = 0;
    virtual std::string get_delete_text(const std::string& what) = 0;
    virtual std::string get_build_no() = 0;
    virtual std::string get_error_description(wyn_status status) = 0;
    virtual std::string format_size(std::uint64_t bytes) = 0;
    virtual std::string format_size_strong(std::uint64_t bytes) = 0;
    virtual std::string format_time(wyn_time time) = 0;
    virtual std::string format_time_interval(std::uint64_t seconds) = 0;
    virtual std::string format_speed(std::uint64_t bytes_per_second) = 0;
    virtual std::string format_file_operation(const std::string& operation,
                                              const std::string& path, unsigned long count,
                                              const std::string& target, bool to) = 0;
    virtual std::string format_details(wyn_time_estimater& estimater, bool unused) = 0;
    virtual std::string format_digit_grouping(std::uint64_t value) = 0;
    virtual std::string format_percent(int value) = 0;
    virtual std::string format_dirs_files_count(std::uint64_t dirs, std::uint64_t files) = 0;
};

// ---------------------------------------------------------------------------------------------
// The road from any thread to the main thread.

class wyn_traverse_queue_face {
public:
    virtual ~wyn_traverse_queue_face() = default;
    // Appends `f`; any thread; never blocks longer than the append.
    virtual void schedule(std::function<void()> f) = 0;
    // Runs what was scheduled so far, in order. Main thread, from the idle routine.
    virtual void process_idle() = 0;
};

// ---------------------------------------------------------------------------------------------
// Options: an XML property tree with dot-separated keys. All operations are serialised.

class wyn_options_face {
public:
    virtual ~wyn_options_face() = default;
    // Chooses the file (the user's when `user`, else the defaults) and reads it.
    virtual void init(bool user) = 0;
    // Writes the file when something changed.
    virtual void process_idle() = 0;
    virtual bool get_value_bool(const std::string& key, bool def) = 0;
    virtual int get_value_int(const std::string& key, int def) = 0;
    virtual std::string get_string(const std::string& key, const std::string& def) = 0;
    virtual void get_values(const std::string& key, std::list<std::string>& out) = 0;
    virtual void set_value_bool(const std::string& key, bool value) = 0;
    virtual void set_value_int(const std::string& key, int value) = 0;
    virtual void set_string(const std::string& key, const std::string& value) = 0;
    // Replaces the list under `key`, at most `max` entries (0xFFFFFFFF: no limit).
    virtual void set_values(const std::string& key, const std::list<std::string>& values,
                            unsigned long max) = 0;
    // Appends the names of the children of `key`.
    virtual void get_entries(const std::string& key, std::list<std::string>& out) = 0;
    virtual void delete_values(const std::string& key) = 0;
};

class wyn_preferences_face {
public:
    virtual ~wyn_preferences_face() = default;
    virtual bool init() = 0;
    virtual bool get_show_hidden_files() const = 0;
    virtual void set_show_hidden_files(bool show) = 0;
};

// ---------------------------------------------------------------------------------------------
// Desktop services.

class wyn_shell_face {
public:
    virtual ~wyn_shell_face() = default;
    // Opens `path` with the desktop's default application. True on failure.
    virtual bool exec(const std::string& path, bool executable) = 0;
    // Whether a listed entry is shown; may add flags (hidden, package).
    virtual bool pre_add_file(std::shared_ptr<wyn_file> file) = 0;
    virtual bool is_directory_bundle(const std::string& path) = 0;
    virtual bool copy_text_to_clipboard(const std::string& text) = 0;
};

enum wyn_dlg_result : std::int32_t { dlg_result_ok = 0, dlg_result_cancel = 1 };

// Every dialog, alert, menu and tool window the core asks for. Every operation runs at once
// on the calling thread, which must be the main thread; workers post to it through the
// traverse queue. Modal operations return when the user has closed the dialog; records are
// written back only when confirmed. Modeless ones return at once.
class wyn_dialogs_face {
public:
    virtual ~wyn_dialogs_face() = default;
    virtual wyn_dlg_result run_choose_drive_dlg(command::wyn_choose_drive_arg& arg) = 0;
    virtual wyn_dlg_result run_visited_dirs_dlg(command::wyn_visited_dirs_arg& arg) = 0;
    virtual wyn_dlg_result run_make_directory_dlg(command::wyn_make_directory_arg& arg) = 0;
    virtual wyn_dlg_result run_copy_move_dlg(command::wyn_copy_move_files_arg& arg) = 0;
    virtual wyn_dlg_result run_delete_dlg(command::wyn_delete_files_arg& arg) = 0;
    virtual wyn_dlg_result run_change_attributes_dlg(
        command::wyn_change_files_attributes_arg& arg) = 0;
    // Modeless: shows the find window and returns.
    virtual wyn_dlg_result run_find_dlg(command::wyn_find_files_arg& arg) = 0;
    virtual wyn_dlg_result run_check_update_dlg(
        std::shared_ptr<command::wyn_check_update_arg> arg) = 0;
    virtual wyn_dlg_result run_select_dlg(command::wyn_select_arg& arg) = 0;
    virtual wyn_dlg_result run_rename_dlg(command::wyn_rename_arg& arg) = 0;
    // Shows the translated description of the exception's status.
    virtual wyn_dlg_result report_error(const wyn_exception& e) = 0;
    // Shows `text`, already translated, in an alert.
    virtual wyn_dlg_result report_message(const std::string& text) = 0;
    // A new panel tab on that side; answers the controller's view id.
    virtual unsigned create_tab(wyn_view_location location, unsigned id, bool activate) = 0;
    virtual void delete_tab(unsigned id) = 0;
    virtual void activate_next_tab(wyn_view_location location, bool forward) = 0;
    virtual void set_active_tab(wyn_view_location location, unsigned id) = 0;
    // The view id of the side's active tab.
    virtual unsigned get_active_tab(wyn_view_location location) = 0;
    // Adds (`show`) or removes a row of the progress window.
    virtual void show_progress(std::shared_ptr<wyn_progress> progress, bool show) = 0;
    // Asks the question; the answer is stored in `error`.
    virtual void show_error(std::shared_ptr<wyn_error> error) = 0;
    virtual void run_options() = 0;
    virtual void show_about() = 0;
    virtual void get_main_window(void*& window) = 0;
    // The main window's frame; always true.
    virtual bool get_main_window_rect(wyn_rect& rect) = 0;
    virtual void show_directory_stat(std::shared_ptr<wyn_directory_stat> stat) = 0;
    virtual wyn_dlg_result edit_connection(void* parent, const wyn_rect& rect,
                                           net::wyn_net_server_info& info) = 0;
    virtual wyn_dlg_result edit_bookmark(void* parent, const wyn_rect& rect,
                                         wyn_bookmark& bookmark) = 0;
    virtual wyn_dlg_result run_http_dlg(command::wyn_run_http_arg& arg) = 0;
    virtual wyn_dlg_result run_quick_connect_dlg(net::wyn_net_quick_connect_arg& arg) = 0;
};

// Base of per-thread state objects.
class wyn_thread_state {
public:
    virtual ~wyn_thread_state() = default;
};

// Base of scopes that hold raised rights.
class wyn_root_impersonalizator {
public:
    virtual ~wyn_root_impersonalizator() = default;
};

class wyn_system_face {
public:
    virtual ~wyn_system_face() = default;
    virtual bool lookup_executable(const std::string& name, const std::string& directory,
                                   std::string& path, std::string& arguments, int exec_type) = 0;
    // Runs `command` with `directory` as working directory, in the terminal emulator when
    // `in_terminal`. True on success.
    virtual bool create_process(const std::string& command, const std::string& directory,
                                bool in_terminal) = 0;
    // A handle of the plug-in `name` from the program's own plug-in folder, or null.
    virtual void* load_plugin(const std::string& name) = 0;
    virtual void* get_plugin_function(void* handle, const std::string& name) = 0;
    // True when the version is known.
    virtual bool get_version_info(wyn_version_info& info) = 0;
    virtual std::shared_ptr<wyn_thread_state> create_thread_state() = 0;
    virtual std::shared_ptr<wyn_root_impersonalizator> create_impersonalizator() = 0;
    // "ru" or "en".
    virtual std::string get_current_language_suffix() = 0;
};

class wyn_terminal_face {
public:
    virtual ~wyn_terminal_face() = default;
    virtual bool init() = 0;
    // Runs a command line typed by the user; true when it was handled.
    virtual bool translate_cmd(const std::string& cmd, bool run_in_terminal) = 0;
};

class wyn_viewer_face {
public:
    virtual ~wyn_viewer_face() = default;
    // The viewer's idle hook, once it is loaded; never loads it.
    virtual void process_idle() = 0;
    virtual void view_file(const std::string& path) = 0;
    virtual void preview_file(const std::string& path, const std::list<std::string>& selection) = 0;
};

class wyn_downloader_face {
public:
    virtual ~wyn_downloader_face() = default;
    virtual bool init() = 0;
    // Fetches `url` into `text`; failures go to the handler.
    virtual void download(const std::string& url, std::string& text,
                          wyn_error_handler& handler) = 0;
};

class wyn_security_storage_face {
public:
    virtual ~wyn_security_storage_face() = default;
    virtual bool crypt(const std::string& key, const std::string& plain, std::string& out) = 0;
    // False, with an empty `out`, for text that was not made by `crypt`.
    virtual bool decrypt(const std::string& key, const std::string& stored, std::string& out) = 0;
};

// ---------------------------------------------------------------------------------------------
// The registry.

// Base of the named extra services that plug-ins register.
class wyn_service_base {
public:
    virtual ~wyn_service_base() = default;
};

class wyn_external_services {
public:
    // Empty when `name` was never registered (logged at level above 1).
    std::shared_ptr<wyn_service_base> find_services(const std::string& name) const;
    // Replaces an earlier service of the same name.
    void register_service(std::shared_ptr<wyn_service_base> service, const std::string& name);

private:
    std::map<std::string, std::shared_ptr<wyn_service_base>> services_;
};

using wyn_notify_ptr = std::shared_ptr<notify::wyn_notify_info>;
using wyn_files_changed_signal = boost::signals2::signal<void(wyn_notify_ptr)>;
using wyn_files_changed_callback = std::function<void(wyn_notify_ptr)>;

class wyn_service_face {
public:
    // Connects `callback` to the files-changed signal; any thread.
    virtual boost::signals2::connection subscribe_files_changed(
        wyn_files_changed_callback callback) = 0;
    // After it returns, the callback is never called again.
    virtual void unsubscribe_files_changed(boost::signals2::connection connection) = 0;
    // Runs every subscriber synchronously in the caller's thread; workers post it.
    virtual void notify_changed(wyn_notify_ptr info) = 0;
    // The idle routine; main thread, every 0.1 s.
    virtual void process_idle() = 0;
    // The start-up sequence; once.
    virtual void init() = 0;

protected:
    ~wyn_service_face() = default;
};

// The seventeen services in their fixed order, the named services and the files-changed
// signal. The registry does not own the services.
class wyn_service : public wyn_service_face {
public:
    wyn_service(wyn_shortcut_man_face& shortcut_man, wyn_formatter_man_face& formatter_man,
                wyn_filesystem_man_face& filesystem_man, wyn_processor_face& processor,
                wyn_keyboard_manager_face& keyboard_manager, wyn_localize_face& localize,
                wyn_traverse_queue_face& traverse_queue, wyn_options_face& options,
                wyn_options_face& default_options, wyn_preferences_face& preferences,
                wyn_shell_face& shell, wyn_dialogs_face& dialogs, wyn_system_face& system,
                wyn_terminal_face& terminal, wyn_viewer_face& viewer,
                wyn_downloader_face& downloader, wyn_security_storage_face& security_storage);
    virtual ~wyn_service();

    boost::signals2::connection subscribe_files_changed(
        wyn_files_changed_callback callback) override;
    void unsubscribe_files_changed(boost::signals2::connection connection) override;
    void notify_changed(wyn_notify_ptr info) override;
    void process_idle() override;
    void init() override;

    wyn_shortcut_man_face& shortcut_man;
    wyn_formatter_man_face& formatter_man;
    wyn_filesystem_man_face& filesystem_man;
    wyn_processor_face& processor;
    wyn_keyboard_manager_face& keyboard_manager;
    wyn_localize_face& localize;
    wyn_traverse_queue_face& traverse_queue;
    wyn_options_face& options;
    wyn_options_face& default_options;
    wyn_preferences_face& preferences;
    wyn_shell_face& shell;
    wyn_dialogs_face& dialogs;
    wyn_system_face& system;
    wyn_terminal_face& terminal;
    wyn_viewer_face& viewer;
    wyn_downloader_face& downloader;
    wyn_security_storage_face& security_storage;
    wyn_external_services external_services;
    wyn_files_changed_signal files_changed;
};

// The process-wide registry pointer; each plug-in sets its own copy from its argument record.
wyn_service*& get_services_insance();
// The registry; throws std::runtime_error when it is not set.
wyn_service* get_services();

}  // namespace wyn
