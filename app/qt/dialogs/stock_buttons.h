#pragma once

#include "common/window_geometry.h"

class QPushButton;
class QWidget;

// The platform's stock buttons: fixed caption and icon. Inside a dialog, OK is the default button
// (Enter) and accepts, Cancel rejects (as Esc does).
enum class StockButton { Ok, Cancel, Help };

// helpContext names the help topic that a Help button asks for.
QPushButton* MakeStockButton(StockButton kind, QWidget* parent, const DesignRect& geometry, int helpContext = 0);
