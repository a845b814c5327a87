#pragma once

#include <QFont>

// The windows were designed with an 8-point bitmap font that Linux lacks; this one has Cyrillic
// glyphs and keeps the designed pixel height (a font height of -11 is 11 pixels).
QFont DesignFont(int pixelHeight);
