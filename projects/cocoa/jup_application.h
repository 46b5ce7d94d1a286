// The desktop application loop around the core: the idle timer and orderly quitting.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

class QSocketNotifier;

class jup_application : public QObject {
    Q_OBJECT
public:
    jup_application();
    ~jup_application() override;

    // Runs the registry's idle routine every 0.1 s on the main thread; the timer also fires
    // while a modal dialog runs.
    void start_idle_timer();

    // SIGTERM, SIGINT and SIGHUP quit the loop the same way as closing the window does.
    void watch_quit_signals();

private slots:
    void on_idle();
    void on_quit_signal();

private:
    QTimer idle_timer_;
    std::unique_ptr<QSocketNotifier> signal_notifier_;
};
