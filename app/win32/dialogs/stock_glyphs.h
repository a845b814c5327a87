#pragma once

#include <windows.h>

// The glyph of a stock button beside its caption: a green tick on OK, a red cross on Cancel, a
// blue question mark on Help (command IDOK, IDCANCEL or IDHELP), drawn at the screen's scale.
void SetStockGlyph(HWND button, int command);
