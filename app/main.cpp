// The program entry: log, desktop services, core services, self-check, application loop.
#include <csignal>

#include <QApplication>
#include <memory>
#include <string>

#include "core/desktop/jq_net_service_browser.h"
#include "core/desktop/wyn_macos_dialogs.h"
#include "core/desktop/wyn_macos_shortcut_provider.h"
#include "core/desktop/wyn_macos_downloader.h"
#include "core/desktop/wyn_macos_shell.h"
#include "core/desktop/wyn_macos_system.h"
#include "core/desktop/wyn_mime_kind_provider.h"
#include "core/desktop/wyn_udisks_ejector.h"
#include "core/posix/wyn_posix_filesystem.h"
#include "core/settings/wyn_options_location.h"
#include "core/services/wyn_self_check.h"
#include "core/services/wyn_services_init.h"
#include "app/cocoa_logger.h"
#include "app/jup_application.h"
#include "ui/file_controller.h"
#include "ui/jup_style.h"
#include "ui/main_window.h"
#include "wyn_exception.h"
#include "wyn_log.h"

// The path the program was started with.
std::string g_exec_path;

namespace {

// The local file system ejects volumes over UDisks2 and names file kinds from the MIME
// database; both live on the desktop side.
void install_volume_services()
{
    auto local = std::dynamic_pointer_cast<wyn::posix::wyn_posix_filesystem>(
        wyn::get_services()->filesystem_man.get_by_path("/", wyn::silent_error_handler));
    if (!local)
        return;
    local->set_volume_ejector(std::make_shared<wyn::macos::wyn_udisks_ejector>());
    local->set_file_kind_provider(std::make_shared<wyn::macos::wyn_mime_kind_provider>());
}

}  // namespace

int main(int argc, char* argv[])
{
    if (argc > 0)
        g_exec_path = argv[0];
    // A closed standard output (jup | head) must not end the program at the next log line.
    signal(SIGPIPE, SIG_IGN);

    static wyn::wyn_log log;
    log.add_logger(std::make_shared<cocoa_logger>(cocoa_logger::default_folder()));

    // The web-page dialog's engine shares its drawing contexts with the windows; it must be
    // asked for before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("jup");
    // Before the first widget: the bars' standard icons are read only if they are drawn.
    QApplication::setStyle(new JUPStyle(QApplication::style()));
    // Watched from the start: a quit request during start-up takes effect once the loop runs.
    jup_application loop;
    loop.watch_quit_signals();

    auto shell = std::make_unique<wyn::macos::wyn_macos_shell>();
    auto dialogs = std::make_unique<wyn::macos::wyn_macos_dialogs>();
    auto system = std::make_unique<wyn::macos::wyn_macos_system>();
    auto downloader = std::make_unique<wyn::macos::wyn_macos_downloader>();

    int result = 1;
    std::unique_ptr<FileController> controller;
    wyn::guarded([&] {
        auto browser = std::make_unique<wyn::macos::JQNetServiceBrowser>();
        wyn::macos::JQNetServiceBrowser& hosts = *browser;
        auto places =
            std::make_shared<wyn::macos::wyn_macos_shortcut_provider>(std::move(browser));
        wyn::init_services(*shell, *dialogs, *system, *downloader, std::move(places));
        // Hosts are browsed from start-up on (their batches need the registry's queue), so
        // that the first places list already shows them.
        hosts.start();
        install_volume_services();
        wyn::test::run_tests();

        // Installed before the panels are made: from then on every dialog the core asks for
        // runs over the main window.
        controller = std::make_unique<FileController>();
        dialogs->set_controller(controller.get());
        controller->awakeFromNib();
        controller->getMainWindow()->show();
        controller->getMainWindow()->tellWhatIsNotKept(
            wyn::detect_config_path(true, wyn::wyn_config_dirs::current()),
            cocoa_logger::default_folder());

        result = QApplication::exec();
    }, false);

    // The panels go while the core services still exist.
    dialogs->set_controller(nullptr);
    controller.reset();
    wyn::shutdown_services();
    downloader.reset();
    system.reset();
    shell.reset();
    dialogs.reset();
    return result;
}
