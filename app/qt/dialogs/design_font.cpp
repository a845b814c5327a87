#include "app/qt/dialogs/design_font.h"

#include <QStringList>

QFont DesignFont(int pixelHeight)
{
    // The condensed cut keeps the designed texts within their fixed label widths.
    QFont font;
    font.setFamilies({QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    return font;
}
