/*
 * Builds the core services, publishes them through one global pointer and takes them down again.
 * init_services creates core_services, whose registry holds references to its sibling services and
 * to the desktop objects passed in, then publishes the registry and runs its init. Other code
 * reaches the services through get_services() until shutdown_services stops the workers, clears
 * the pointer and destroys everything. The registry also spreads file-change notices to
 * subscribers and hands idle time to several services.
 */
#include <ctime>
#include <stdexcept>

#include "core/posix/wyn_posix_filesystem.h"
#include "core/services/wyn_bookmark_shortcut_provider.h"
#include "core/services/wyn_filesystem_man.h"
#include "core/paths/wyn_formatter_man.h"
#include "core/panel/wyn_keyboard_manager.h"
#include "core/settings/wyn_localize.h"
#include "core/services/wyn_main_thread.h"
#include "core/settings/wyn_options.h"
#include "core/settings/wyn_preferences.h"
#include "core/panel/wyn_processor.h"
#include "core/settings/wyn_secret_service_keyring.h"
#include "core/settings/wyn_security_storage.h"
#include "core/services/wyn_services_init.h"
#include "core/services/wyn_shortcut_man.h"
#include "core/cmdline/wyn_terminal.h"
#include "core/services/wyn_traverse_queue.h"
#include "core/services/wyn_viewer_stub.h"
#include "wyn_log.h"

namespace wyn {

// ------------------------------------------------------------------------------------------
// Named services

std::shared_ptr<wyn_service_base> wyn_external_services::find_services(
    const std::string& name) const
{
    // An unknown name is logged and gives an empty pointer, so callers have to test the result.
    auto it = services_.find(name);
    if (it == services_.end()) {
        WYN_LOG(1) << "attempts to get non-existing service";
        return {};
    }
    return it->second;
}

void wyn_external_services::register_service(std::shared_ptr<wyn_service_base> service,
                                             const std::string& name)
{
    WYN_LOG(2) << "service is registered: " << name;
    // Registering a name again replaces the earlier service; whoever still holds its shared
    // pointer keeps it alive.
    services_[name] = std::move(service);
}

// ------------------------------------------------------------------------------------------
// The registry

wyn_service::wyn_service(
    wyn_shortcut_man_face& shortcut_man_, wyn_formatter_man_face& formatter_man_,
    wyn_filesystem_man_face& filesystem_man_, wyn_processor_face& processor_,
    wyn_keyboard_manager_face& keyboard_manager_, wyn_localize_face& localize_,
    wyn_traverse_queue_face& traverse_queue_, wyn_options_face& options_,
    wyn_options_face& default_options_, wyn_preferences_face& preferences_,
    wyn_shell_face& shell_, wyn_dialogs_face& dialogs_, wyn_system_face& system_,
    wyn_terminal_face& terminal_, wyn_viewer_face& viewer_, wyn_downloader_face& downloader_,
    wyn_security_storage_face& security_storage_)
    : shortcut_man(shortcut_man_),
      formatter_man(formatter_man_),
      filesystem_man(filesystem_man_),
      processor(processor_),
      keyboard_manager(keyboard_manager_),
      localize(localize_),
      traverse_queue(traverse_queue_),
      options(options_),
      default_options(default_options_),
      preferences(preferences_),
      shell(shell_),
      dialogs(dialogs_),
      system(system_),
      terminal(terminal_),
      viewer(viewer_),
      downloader(downloader_),
      security_storage(security_storage_)
{
}

wyn_service::~wyn_service()
{
    files_changed.disconnect_all_slots();
}

boost::signals2::connection wyn_service::subscribe_files_changed(
    wyn_files_changed_callback callback)
{
    // The connection does not end by itself when the returned object is destroyed. A subscriber
    // that goes away earlier than the registry must pass it to unsubscribe_files_changed, or its
    // callback will still be run.
    return files_changed.connect(std::move(callback));
}

void wyn_service::unsubscribe_files_changed(boost::signals2::connection connection)
{
    connection.disconnect();
}

void wyn_service::notify_changed(wyn_notify_ptr info)
{
    // Subscribers run one after another on the calling thread, before this returns.
    files_changed(std::move(info));
}

void wyn_service::process_idle()
{
    traverse_queue.process_idle();
    processor.process_idle();
    options.process_idle();
    filesystem_man.process_idle();
    viewer.process_idle();
}

void wyn_service::init()
{
    wyn_version_info version;
    // When the query fails, whatever it left in `version` is dropped for default values, and
    // start-up goes on.
    if (!system.get_version_info(version))
        version = wyn_version_info{};
    WYN_LOG(0) << "jUP is started, build " << static_cast<unsigned>(version.v3);
    WYN_LOG(0) << "Platform: Linux";
    WYN_LOG(0) << "log level: " << (wyn_log::instance_ptr() ? wyn_log::instance_ptr()->level() : 0);
    tzset();

    // Saved passwords live in the session's keyring; the network plug-in, loaded below,
    // finds it by name.
    external_services.register_service(std::make_shared<wyn_secret_service_keyring>(),
                                       c_keyring_service_name);

    options.init(true);
    default_options.init(false);
    filesystem_man.init();
    preferences.init();
    terminal.init();
    processor.init();
    downloader.init();
    keyboard_manager.init();

    WYN_LOG(2) << "add bookmark shortcut provider";
    auto bookmarks = std::make_shared<wyn_bookmark_shortcut_provider>();
    bookmarks->load();
    // Uses the global pointer, so the registry must be published before init() runs; otherwise
    // get_services() throws here.
    get_services()->shortcut_man.register_provider(bookmarks);

    WYN_LOG(1) << "jUP is initialized";
}

// Returns a reference to the pointer itself, so that start-up can set it and shutdown can clear
// it. It is null before the first and after the second.
wyn_service*& get_services_insance()
{
    static wyn_service* instance = nullptr;
    return instance;
}

// Throws instead of returning null, so callers need no check, but the pointer must not be kept
// beyond shutdown_services.
wyn_service* get_services()
{
    wyn_service* services = get_services_insance();
    if (!services)
        throw std::runtime_error("get_services: global service pointer is not initialized");
    return services;
}

// ------------------------------------------------------------------------------------------
// Start-up and shutdown

namespace {

// Every core service, created in the fixed order and destroyed in the reverse one.
struct core_services {
    // Members are built in the order of their declarations below, not in the order of this list.
    // The keyboard manager and terminal take the processor, and the preferences take the options,
    // so those must stay declared earlier. The shell, dialogs, system and downloader belong to the
    // caller and have to outlive this object.
    core_services(wyn_shell_face& shell, wyn_dialogs_face& dialogs, wyn_system_face& system,
                  wyn_downloader_face& downloader)
        : filesystem_man(std::make_shared<posix::wyn_posix_filesystem>()),
          keyboard_manager(processor),
          preferences(options),
          terminal(processor),
          viewer(system),
          registry(shortcut_man, formatter_man, filesystem_man, processor, keyboard_manager,
                   localize, traverse_queue, options, default_options, preferences, shell,
                   dialogs, system, terminal, viewer, downloader, security_storage)
    {
    }

    wyn_shortcut_man shortcut_man;
    wyn_formatter_man formatter_man;
    wyn_filesystem_man filesystem_man;
    wyn_processor processor;
    wyn_keyboard_manager keyboard_manager;
    wyn_localize localize;
    wyn_traverse_queue traverse_queue;
    wyn_options options;
    wyn_options default_options;
    wyn_preferences preferences;
    wyn_terminal terminal;
    wyn_viewer_stub viewer;
    wyn_security_storage security_storage;
    // Declared last, so the services it refers to exist before it is built, and it is destroyed
    // before any of them.
    wyn_service registry;
};

// Owns the services from init_services to shutdown_services; an empty pointer means they are not
// running.
std::unique_ptr<core_services>& the_services()
{
    static std::unique_ptr<core_services> services;
    return services;
}

// How long quitting waits for command workers to leave.
constexpr unsigned c_worker_shutdown_ms = 5000;

}  // namespace

void init_services(wyn_shell_face& shell, wyn_dialogs_face& dialogs, wyn_system_face& system,
                   wyn_downloader_face& downloader, std::shared_ptr<wyn_shortcut_provider> places)
{
    // Questions asked on this thread are answered directly instead of through the queue.
    set_main_thread();
    auto& services = the_services();
    services = std::make_unique<core_services>(shell, dialogs, system, downloader);
    // Must come before init(), which itself calls get_services().
    get_services_insance() = &services->registry;
    services->registry.init();
    // Registered after the bookmarks that init() adds, so with an equal rank the places are listed
    // behind them.
    if (places)
        services->shortcut_man.register_provider(std::move(places));
}

void shutdown_services()
{
    // With nothing started, or on a second call, there is nothing to do.
    auto& services = the_services();
    if (!services)
        return;
    // Questions first: a worker blocked on one could never see its cancel flag.
    wyn_error::abort_pending_questions();
    // Workers are stopped while the services they use still exist; the wait ends after 5000 ms at
    // the latest.
    if (!services->processor.shutdown(c_worker_shutdown_ms))
        WYN_LOG(0) << "shutdown: some commands did not stop in time";
    // Pending calls may belong to workers that just left; nothing waits for them any more.
    services->traverse_queue.process_idle();
    services->options.process_idle();
    // Cut before the teardown, so that no subscriber is called while services are being destroyed.
    services->registry.files_changed.disconnect_all_slots();
    // From here get_services() throws, so no destructor run by the reset below may call it.
    get_services_insance() = nullptr;
    services.reset();
}

}  // namespace wyn
