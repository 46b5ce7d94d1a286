/*
 * Turns quit signals into an ordinary end of the Qt event loop: the handler puts a byte in a pipe,
 * the notifier wakes the loop, and the slot quits outside signal context.
 */
#include "app/jup_application.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

namespace {

// Signal handlers may only write to a pipe; the loop reads the other end.
int g_signal_pipe[2] = {-1, -1};

void on_signal(int signo)
{
    const char byte = static_cast<char>(signo);
    const ssize_t n = write(g_signal_pipe[1], &byte, 1);
    (void)n;
}

}  // namespace

jup_application::jup_application() = default;

jup_application::~jup_application() = default;

void jup_application::watch_quit_signals()
{
    // Non-blocking, so the handler cannot stall on a full pipe and the draining read stops once it
    // is empty. The pipe must exist before the handlers are installed.
    if (pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    signal_notifier_ = std::make_unique<QSocketNotifier>(g_signal_pipe[0], QSocketNotifier::Read);
    connect(signal_notifier_.get(), &QSocketNotifier::activated, this,
            &jup_application::on_quit_signal);
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signo : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signo, &action, nullptr);
}

void jup_application::on_quit_signal()
{
    char buffer[16];
    while (read(g_signal_pipe[0], buffer, sizeof buffer) > 0) {
    }
    QCoreApplication::quit();
}
