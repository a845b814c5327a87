#include "link/dialogs/baud_rate_dialog.h"

#include "link/dialogs/clamping_spin_box.h"
#include "link/dialogs/fixed_dialog.h"
#include "link/dialogs/stock_buttons.h"
#include "link/port_dialogs.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

TZr_RS232_SetBRDlg::TZr_RS232_SetBRDlg(QWidget* parent) : QDialog(parent)
{
    // The С and О of СОМ are Cyrillic letters, as in the program's other texts.
    SetUpFixedDialog(*this, QStringLiteral("Выбор скорости обмена СОМ-порта"), QSize(301, 89));

    OKBtn = MakeStockButton(StockButton::Ok, this, QRect(8, 48, 80, 27));
    CancelBtn = MakeStockButton(StockButton::Cancel, this, QRect(108, 48, 80, 27));
    HelpBtn = MakeStockButton(StockButton::Help, this, QRect(208, 48, 80, 27), HelpContext);
    Label2 = MakeLabel(QStringLiteral("Скорость обмена, бод"), this, QRect(8, 16, 153, 13));

    BSE = new ClampingSpinBox(this);
    BSE->setGeometry(192, 12, 97, 21);
    BSE->setRange(MinBaudRate, MaxBaudRate);
    BSE->setSingleStep(BaudRateStep);
    BSE->setAlignment(Qt::AlignRight);
    BSE->setValue(MinBaudRate);

    // OK comes first in the tab order and so has the focus when the dialog opens.
    setTabOrder(OKBtn, CancelBtn);
    setTabOrder(CancelBtn, HelpBtn);
    setTabOrder(HelpBtn, BSE);
    OKBtn->setFocus();
}

void TZr_RS232_SetBRDlg::SetRate(uint32_t rate)
{
    BSE->setValue(int(std::clamp(rate, MinBaudRate, MaxBaudRate)));
}

double TZr_RS232_SetBRDlg::Rate()
{
    BSE->interpretText();
    return BSE->value();
}
