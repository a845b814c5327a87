/*
 * Gives dialogs one shared look and makes labels at fixed pixel positions, owned by their parent
 * widget.
 */
#include "link/dialogs/fixed_dialog.h"

#include "link/dialogs/design_font.h"

#include <QDialog>
#include <QLabel>

void SetUpFixedDialog(QDialog& dialog, const QString& caption, QSize clientSize)
{
    dialog.setWindowTitle(caption);
    // CustomizeWindowHint turns off the default title-bar hints, so only those named here apply.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    dialog.setFixedSize(clientSize);
    dialog.setFont(DesignFont(11));
}

QLabel* MakeLabel(const QString& text, QWidget* parent, const QRect& geometry)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(geometry);
    return label;
}
