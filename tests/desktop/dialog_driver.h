// Drives modal dialogs from a test: an action runs on the dialog once its modal run has shown
// it, from inside that run's event loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace jup_test {

// Polls (every few milliseconds) for a shown modal window of type T, other than
// `other_than`, and calls `action` with it once. Polls of a fault that never shows one are
// cut short: the test fails and the modal window that is up instead is closed, so that no
// run waits forever.
template <class T>
void when_modal(std::function<void(T&)> action, const QWidget* other_than = nullptr)
{
    constexpr int c_max_polls = 4000;
    constexpr int c_poll_ms = 5;
    auto* timer = new QTimer;
    auto polls = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, polls, action, other_than] {
        T* widget = qobject_cast<T*>(QApplication::activeModalWidget());
        if (widget && widget != other_than && widget->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(*widget);
            return;
        }
        if (++*polls < c_max_polls)
            return;
        timer->stop();
        timer->deleteLater();
        ADD_FAILURE() << "the expected modal window never showed up";
        if (QWidget* other = QApplication::activeModalWidget())
            other->close();
    });
    timer->start(c_poll_ms);
}

}  // namespace jup_test
