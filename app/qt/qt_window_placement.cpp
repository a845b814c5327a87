#include "app/qt/qt_window_placement.h"

#include <QWidget>
#include <QWindow>

int QtWindowPlacement::WindowState() const
{
    if (window_.isMinimized())
        return wsMinimized;
    return window_.isMaximized() ? wsMaximized : wsNormal;
}

void QtWindowPlacement::SetWindowState(int state)
{
    const Qt::WindowStates kept = window_.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    switch (state) {
    case wsMinimized:
        window_.setWindowState(kept | Qt::WindowMinimized);
        break;
    case wsMaximized:
        window_.setWindowState(kept | Qt::WindowMaximized);
        break;
    default:
        window_.setWindowState(kept);
        break;
    }
}

// move() places the outer frame of a top-level window, as the stored Left and Top mean.
int QtWindowPlacement::Left() const { return window_.frameGeometry().left(); }
void QtWindowPlacement::SetLeft(int left) { window_.move(left, window_.frameGeometry().top()); }
int QtWindowPlacement::Top() const { return window_.frameGeometry().top(); }
void QtWindowPlacement::SetTop(int top) { window_.move(window_.frameGeometry().left(), top); }

// resize() takes the client size: the frame's share is taken off the outer size.
int QtWindowPlacement::Width() const { return window_.frameGeometry().width(); }
void QtWindowPlacement::SetWidth(int width)
{
    window_.resize(width - (window_.frameGeometry().width() - window_.width()), window_.height());
}
int QtWindowPlacement::Height() const { return window_.frameGeometry().height(); }
void QtWindowPlacement::SetHeight(int height)
{
    window_.resize(window_.width(), height - (window_.frameGeometry().height() - window_.height()));
}

void QtWindowPlacement::ReassertState()
{
    const Qt::WindowStates wanted = window_.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized);
    QWindow* native = window_.windowHandle();
    if (!wanted || !native)
        return;
    // Through the normal state, or the platform window takes the request for one it has already.
    native->setWindowStates(Qt::WindowNoState);
    native->setWindowStates(wanted);
}

bool QtWindowPlacement::Resizable() const { return window_.minimumSize() != window_.maximumSize(); }
