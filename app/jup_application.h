// The desktop application loop around the core: orderly quitting on signals. The idle timer
// belongs to the main window's controller.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

class jup_application : public QObject {
    Q_OBJECT
public:
    jup_application();
    ~jup_application() override;

    // SIGTERM, SIGINT and SIGHUP quit the loop the same way as closing the window does.
    void watch_quit_signals();

private slots:
    void on_quit_signal();

private:
    std::unique_ptr<QSocketNotifier> signal_notifier_;
};
