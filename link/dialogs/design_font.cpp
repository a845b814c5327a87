/*
 * Builds a font whose height is set in pixels, so it does not vary with the screen's DPI.
 */
#include "link/dialogs/design_font.h"

QFont DesignFont(int pixelHeight)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}
