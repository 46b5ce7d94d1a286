/*
 * Backs a test registry with desktop services that note each request and answer from fields the
 * test sets beforehand. Constructing the registry publishes it through the process-wide service
 * pointer and makes the constructing thread the main one; destruction puts the earlier pointer
 * back. Work left on the traverse queue runs only while the test pumps it, so a test starts an
 * action, pumps until its condition holds, then reads the records.
 */
#include "support/fake_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/services/wyn_main_thread.h"

namespace jup_test {

// Hands back `exec_fails` unchanged, so the default answer is false; `create_process` negates its
// flag instead.
bool fake_shell::exec(const std::string& path, bool executable)
{
    executed.push_back(path);
    executable_flags.push_back(executable);
    return exec_fails;
}

// Marks dot files as hidden by the first character after the last slash: "/tmp/.git" gets the
// flag, "/tmp/git" does not. The parent entry is excluded, since ".." would match too.
bool fake_shell::pre_add_file(std::shared_ptr<wyn::wyn_file> file)
{
    const auto slash = file->path.rfind('/');
    const char first = slash == std::string::npos ? file->path[0] : file->path[slash + 1];
    if (!(file->flags & wyn::file_flag_parent) && first == '.')
        file->flags |= wyn::file_flag_hidden;
    return true;
}

bool fake_shell::copy_text_to_clipboard(const std::string& text)
{
    clipboard.push_back(text);
    return true;
}

wyn::wyn_dlg_result fake_dialogs::report_error(const wyn::wyn_exception& e)
{
    {
        // This is the controller's own mutex, so the block ends before the controller is called.
        std::lock_guard lock(mutex);
        reported.push_back(e.what());
    }
    // The exception's own text rather than the translated description: tests read it, and
    // translating would load the texts (and log that) in every test that reports.
    return result_by_modal_result(controller.show_error_report(e.what()));
}

bool fake_system::create_process(const std::string& command, const std::string& directory,
                                 bool in_terminal)
{
    processes.push_back({command, directory, in_terminal});
    return !process_fails;
}

void* fake_system::load_plugin(const std::string& name)
{
    plugins_asked.push_back(name);
    // Any non-null pointer serves as the handle, as `get_plugin_function` only tests it for null.
    return bundle_entries.empty() ? nullptr : this;
}

void* fake_system::get_plugin_function(void* handle, const std::string& name)
{
    const auto found = bundle_entries.find(name);
    return handle && found != bundle_entries.end() ? found->second : nullptr;
}

bool fake_system::get_version_info(wyn::wyn_version_info& info)
{
    // `info` stays untouched when the version is unknown.
    if (!version_known)
        return false;
    info = version;
    return true;
}

std::shared_ptr<wyn::wyn_thread_state> fake_system::create_thread_state()
{
    return std::make_shared<wyn::wyn_thread_state>();
}

std::shared_ptr<wyn::wyn_root_impersonalizator> fake_system::create_impersonalizator()
{
    return std::make_shared<wyn::wyn_root_impersonalizator>();
}

void fake_downloader::download(const std::string& url, std::string& text,
                               wyn::wyn_error_handler& handler)
{
    // Recorded before the route is chosen, so forwarded and failed requests are listed too.
    requested.push_back(url);
    if (forward) {
        forward->download(url, text, handler);
        return;
    }
    auto it = pages.find(url);
    if (it != pages.end()) {
        text = it->second;
        return;
    }
    // Abort is the only action offered, and the handler's answer is not used; `text` keeps what it
    // held.
    handler.process_error(wyn::wyn_file_exception(wyn::status_error_cant_download,
                                                  wyn::place_download, url, "download file", 0),
                          wyn::action_abort);
}

test_registry::test_registry() : test_registry(nullptr) {}

// Members are built in the order the class declares them, so each service handed to another, and
// finally to `registry`, must be declared before it. `previous_` reads the old pointer before the
// body replaces it.
test_registry::test_registry(std::shared_ptr<wyn::wyn_filesystem> local)
    : filesystem_man(std::move(local)),
      keyboard_manager(processor),
      preferences(options),
      terminal(processor),
      viewer(system),
      registry(shortcut_man, formatter_man, filesystem_man, processor, keyboard_manager,
               localize, traverse_queue, options, default_options, preferences, shell, dialogs,
               system, terminal, viewer, downloader, security_storage),
      previous_(wyn::get_services_insance())
{
    wyn::get_services_insance() = &registry;
    wyn::set_main_thread();
    // An entry documented as main-thread-only, reached from another thread, fails the test.
    wyn::set_main_thread_violation_hook([](const char* entry) {
        ADD_FAILURE() << "not on the main thread: " << entry;
    });
}

test_registry::~test_registry()
{
    // Nested registries must go in reverse order of creation, or the pointer would return to the
    // wrong one.
    wyn::get_services_insance() = previous_;
}

bool pump_until(test_registry& reg, const std::function<bool()>& done)
{
    // With a sleep of 1 ms a round, 30000 rounds last at least 30 seconds. The queue runs before
    // each check, so it is processed once even if `done` already holds.
    for (int round = 0; round < 30000; ++round) {
        reg.traverse_queue.process_idle();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace jup_test
