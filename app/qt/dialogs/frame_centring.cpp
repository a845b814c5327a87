/*
 * Centres windows by their outer frame, although its size is unknown until the window manager has
 * added it. CentreOver first works with a frame borrowed from another visible window; FramedWatch
 * then waits for the real frame and runs the centring once more.
 */
#include "app/qt/dialogs/frame_centring.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace {
QMargins FrameOf(const QWindow& window)
{
    const QRect outer = window.frameGeometry();
    const QRect inner = window.geometry();
    // The thickness of each side: an outer left of 100 and an inner left of 104 give 4.
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

QMargins ExpectedFrame(const QWidget& window)
{
    // This window's own frame is already part of frameGeometry, so adding a margin would count it
    // twice.
    if (window.frameGeometry() != window.geometry())
        return {};
    for (const QWindow* other : QGuiApplication::topLevelWindows())
        if (other->isVisible() && other->frameGeometry() != other->geometry())
            return FrameOf(*other);
    return {};
}

// Waits on the window's native side, which hears of the frame first.
class FramedWatch : public QObject {
public:
    FramedWatch(QWidget& window, std::function<void()> centre)
        : QObject(&window), window_(window), centre_(std::move(centre))
    {
        // winId forces the native window into being; before that windowHandle may be null and
        // there would be nothing to watch.
        window.winId();
        if (QWindow* native = window.windowHandle())
            native->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent*) override
    {
        if (window_.isVisible() && window_.frameGeometry() != window_.geometry()) {
            // The filter goes first, since the move made by centre_ raises events that would
            // otherwise call it again.
            if (QWindow* native = window_.windowHandle())
                native->removeEventFilter(this);
            centre_();
            // Deletion is deferred because this object is still running its own event filter.
            deleteLater();
        }
        return false;
    }

private:
    QWidget& window_;
    std::function<void()> centre_;
};
} // namespace

QRect ToQRect(const DesignRect& rect) { return {rect.Left, rect.Top, rect.Width, rect.Height}; }

DesignRect ToDesignRect(const QRect& rect) { return {rect.left(), rect.top(), rect.width(), rect.height()}; }

DesignRect ScreenOf(const QWidget& window)
{
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? ToDesignRect(screen->geometry()) : DesignRect{};
}

void CentreOver(QWidget& window, const DesignRect& area)
{
    // With no screen ScreenOf returns an empty area, and the window stays where it is.
    if (area.Width <= 0 || area.Height <= 0)
        return;
    const QRect outer = window.frameGeometry().marginsAdded(ExpectedFrame(window));
    const DesignPoint at = CentredOver(area, outer.width(), outer.height());
    window.move(at.Left, at.Top);
}

void CentreAgainWhenFramed(QWidget& window, std::function<void()> centre)
{
    // The window owns the watcher as its parent, so it is freed even if no frame ever appears.
    new FramedWatch(window, std::move(centre));
}
