/*
 * Gives dialogs their common frame, size, font and centred position, and makes their labels.
 */
#include "app/qt/dialogs/fixed_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/qt/dialogs/design_font.h"
#include "app/qt/dialogs/frame_centring.h"

#include <QDialog>
#include <QLabel>

void SetUpFixedDialog(QDialog& dialog, const std::string& caption, int clientWidth, int clientHeight)
{
    dialog.setWindowTitle(QString::fromStdString(caption));
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint);
    // The size must be fixed before the centring below, which computes the position from it.
    dialog.setFixedSize(clientWidth, clientHeight);
    dialog.setFont(DesignFont(DesignFontHeight));
    // Placed here, the dialog is not placed again by Qt when it is shown.
    CentreOver(dialog, ScreenOf(dialog));
    // The lambda holds the dialog by reference; the watcher that keeps it is the dialog's child
    // and so does not outlive it.
    CentreAgainWhenFramed(dialog, [&dialog] { CentreOver(dialog, ScreenOf(dialog)); });
}

QLabel* MakeLabel(const std::string& text, QWidget* parent, const DesignRect& geometry)
{
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setGeometry(ToQRect(geometry));
    return label;
}
