// Drives modal dialogs from a test: an action runs on the dialog once its modal run has shown
// it, from inside that run's event loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace jup_test {

// Polls (every few milliseconds) for a shown modal window of type T, other than
// `other_than`, for which `ready` holds (a page has loaded, say), and calls `action` with it
// once. Polls of a fault that never shows one are cut short after `max_ms`: the test fails
// and the modal window that is up instead is closed, so that no run waits forever. The poll
// ends by itself; delete the answered timer to end it sooner (when the run is over).
template <class T>
QPointer<QTimer> when_modal_ready(std::function<bool(T&)> ready, std::function<void(T&)> action,
                      const QWidget* other_than = nullptr, int max_ms = 20000)
{
    constexpr int c_poll_ms = 5;
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, ready, action, other_than, max_ms] {
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget && widget != other_than && widget->isVisible() && ready(*widget)) {
            timer->stop();
            timer->deleteLater();
            action(*widget);
            return;
        }
        if (++*polls * c_poll_ms < max_ms)
            return;
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the expected modal window never showed up ready";
        if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    timer->start(c_poll_ms);
    return timer;
}

// As `when_modal_ready`, as soon as the window shows.
template <class T>
void when_modal(std::function<void(T&)> action, const QWidget* other_than = nullptr)
{
    when_modal_ready<T>([](T&) { return true; }, std::move(action), other_than);
}

}  // namespace jup_test
