#pragma once

#include "common/window_geometry.h"

#include <QRect>

#include <functional>

class QWidget;

QRect ToQRect(const DesignRect& rect);
DesignRect ToDesignRect(const QRect& rect);

// The whole screen the window is on, or the primary one.
DesignRect ScreenOf(const QWidget& window);

// Moves a top-level window so that its outer frame is centred over `area`. A window manager
// tells the frame only once the window is on the screen; until then the frame of another framed
// window of the program stands in for it.
void CentreOver(QWidget& window, const DesignRect& area);

// Calls `centre` once more when the window manager has framed the window after it was shown.
void CentreAgainWhenFramed(QWidget& window, std::function<void()> centre);
