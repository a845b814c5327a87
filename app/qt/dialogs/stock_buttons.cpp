/*
 * Builds a button from a table of captions and icons, then wires its click according to its kind.
 * Only a QDialog parent gets the accept and reject connections.
 */
#include "app/qt/dialogs/stock_buttons.h"

#include "app/dialogs/dialog_designs.h"
#include "app/dialogs/dialog_rules.h"
#include "app/qt/dialogs/frame_centring.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

QPushButton* MakeStockButton(StockButton kind, QWidget* parent, const DesignRect& geometry, int helpContext)
{
    struct Look {
        TextKey Caption;
        QStyle::StandardPixmap Icon;
    };
    // Indexed by the enum's value, so the rows must stay in the order Ok, Cancel, Help: Cancel is
    // 1 and takes the second row.
    static const Look looks[] = {
        {OkCaption, QStyle::SP_DialogOkButton},
        {CancelCaption, QStyle::SP_DialogCancelButton},
        {HelpCaption, QStyle::SP_DialogHelpButton},
    };
    const Look& look = looks[static_cast<int>(kind)];

    auto* button =
        new QPushButton(parent->style()->standardIcon(look.Icon), QString::fromStdString(Text(look.Caption)), parent);
    button->setGeometry(ToQRect(geometry));
    // Null for a parent of another class, whose owner must then connect OK or Cancel itself.
    auto* dialog = qobject_cast<QDialog*>(parent);
    switch (kind) {
    case StockButton::Ok:
        if (dialog) {
            button->setDefault(true);
            QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::accept);
        }
        break;
    case StockButton::Cancel:
        if (dialog)
            QObject::connect(button, &QPushButton::clicked, dialog, &QDialog::reject);
        break;
    case StockButton::Help:
        QObject::connect(button, &QPushButton::clicked, button,
                         [helpContext] { ShowHelpTopic(helpContext); });
        break;
    }
    return button;
}
