#pragma once

#include "common/window_geometry.h"

#include <string>

class QDialog;
class QLabel;
class QWidget;

// A dialog of the link library: fixed client size, title bar with a close box only (closing it
// counts as Cancel), the design font, centred on the screen by its outer frame.
void SetUpFixedDialog(QDialog& dialog, const std::string& caption, int clientWidth, int clientHeight);

// A fixed-size label of the design font.
QLabel* MakeLabel(const std::string& text, QWidget* parent, const DesignRect& geometry);
