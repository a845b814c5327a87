/*
 * A 1 ms timer polls for an active modal window and runs the action on the first one found.
 */
#include "tests/gui/modal_action.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <gtest/gtest.h>

ModalAction::ModalAction(std::function<void(QWidget*)> action) : action_(std::move(action))
{
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(1);
}

void ModalAction::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
        return;
    // Stopped before the action runs, because events processed inside it could otherwise call
    // Poll() again.
    timer_.stop();
    ran_ = true;
    const QPointer<QWidget> window(modal);
    action_(modal);
    if (window && window->isVisible()) {
        ADD_FAILURE() << "the modal window was left open";
        window->close();
    }
}
