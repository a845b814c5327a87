/*
 * Lays out the choice of the serial port type, where the index in the combo box stands for the
 * type. Inserting or reordering entries would therefore change what a selection means.
 */
#include "link/dialogs/port_type_dialog.h"

#include "link/dialogs/fixed_dialog.h"
#include "link/dialogs/stock_buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TZr_RS232_SetTypeDlg::TZr_RS232_SetTypeDlg(QWidget* parent) : QDialog(parent)
{
    SetUpFixedDialog(*this, QStringLiteral("Выбор типа порта"), QSize(415, 111));

    Label1 = MakeLabel(QStringLiteral("Выберите тип последовательного порта"), this, QRect(8, 8, 217, 13));
    Label2 = MakeLabel(QStringLiteral("Физический протокол:"), this, QRect(8, 40, 129, 13));

    // In the order of the PortType values 0, 1 and 2; the fourth entry is empty.
    cbType = new QComboBox(this);
    cbType->setGeometry(145, 36, 256, 21);
    cbType->addItems({QStringLiteral("RS232"), QStringLiteral("RS422 (RS485 без эха запроса)"),
                      QStringLiteral("RS485 с эхом запроса"), QString()});
    cbType->setCurrentIndex(0);

    // With the dialog as parent, OK and Cancel come already connected to accept and reject, so no
    // connections are made here. Help gets the topic number to show.
    OKBtn = MakeStockButton(StockButton::Ok, this, QRect(136, 72, 80, 27));
    CancelBtn = MakeStockButton(StockButton::Cancel, this, QRect(228, 72, 80, 27));
    HelpBtn = MakeStockButton(StockButton::Help, this, QRect(320, 72, 80, 27), HelpContext);
}
