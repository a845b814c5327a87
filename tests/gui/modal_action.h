#pragma once

#include <QTimer>

#include <functional>

class QWidget;

// Acts on the next modal window that the code under test shows, from inside its event loop:
// create it, call the code that shows the window, then check Ran(). The action must close the
// window; one it leaves open is closed for it, and the test fails.
class ModalAction {
public:
    explicit ModalAction(std::function<void(QWidget*)> action);

    bool Ran() const { return ran_; }

private:
    void Poll();

    std::function<void(QWidget*)> action_;
    QTimer timer_;
    bool ran_ = false;
};
