/*
 * Makes OK, Cancel and Help buttons with a fixed caption and an icon from the parent's style, each
 * wired to its action. OK and Cancel close the parent dialog, while Help shows a message and
 * leaves it open.
 */
#include "link/dialogs/stock_buttons.h"

#include "common/messages.h"

#include <QDialog>
#include <QPushButton>
#include <QStyle>

namespace {
// No help content ships with the program: the Help button says so, naming the topic asked for.
void ShowHelpTopic(int helpContext)
{
    ShowInfo("Справка недоступна (раздел " + std::to_string(helpContext) + ").");
}
} // namespace

QPushButton* MakeStockButton(StockButton kind, QWidget* parent, const QRect& geometry, int helpContext)
{
    struct Look {
        const char* Caption;
        QStyle::StandardPixmap Icon;
    };
    // Indexed by the StockButton value, so the rows must keep the order of that enumeration.
    static const Look looks[] = {
        {"OK", QStyle::SP_DialogOkButton},
        {"Cancel", QStyle::SP_DialogCancelButton},
        {"&Help", QStyle::SP_DialogHelpButton},
    };
    const Look& look = looks[static_cast<int>(kind)];

    auto* button =
        new QPushButton(parent->style()->standardIcon(look.Icon), QString::fromUtf8(look.Caption), parent);
    button->setGeometry(geometry);
    // Null when the parent is not a dialog; OK and Cancel then appear without an action.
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
        // The topic number is captured by value, since this function has returned by the time of a
        // click.
        QObject::connect(button, &QPushButton::clicked, button,
                         [helpContext] { ShowHelpTopic(helpContext); });
        break;
    }
    return button;
}
