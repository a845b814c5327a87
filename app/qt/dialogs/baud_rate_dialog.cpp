/*
 * Lays out the baud rate dialog from its design constants and keeps the rate within MinBaudRate
 * and MaxBaudRate, both when a caller sets it and when the user types it.
 */
#include "app/qt/dialogs/baud_rate_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/qt/dialogs/clamping_spin_box.h"
#include "app/qt/dialogs/frame_centring.h"
#include "app/qt/dialogs/fixed_dialog.h"
#include "app/qt/dialogs/stock_buttons.h"
#include "link/port_dialogs.h"

#include <QLabel>
#include <QPushButton>

#include <algorithm>

TZr_RS232_SetBRDlg::TZr_RS232_SetBRDlg(QWidget* parent) : QDialog(parent)
{
    using namespace BaudRateDesign;
    SetUpFixedDialog(*this, Text(Caption), ClientWidth, ClientHeight);

    // The member OKBtn hides the design rectangle of the same name, so the rectangle must be
    // qualified despite the using directive.
    OKBtn = MakeStockButton(StockButton::Ok, this, BaudRateDesign::OKBtn);
    CancelBtn = MakeStockButton(StockButton::Cancel, this, BaudRateDesign::CancelBtn);
    HelpBtn = MakeStockButton(StockButton::Help, this, BaudRateDesign::HelpBtn, HelpContext);
    Label2 = MakeLabel(Text(Label2Text), this, BaudRateDesign::Label2);

    BSE = new ClampingSpinBox(this);
    BSE->setGeometry(ToQRect(BaudRateDesign::BSE));
    // The range precedes any value, because a spin box starts with 0 to 99 and would cut a larger
    // rate to 99.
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
    // Clamping before the cast keeps a rate above the int range from turning negative.
    BSE->setValue(int(std::clamp(rate, MinBaudRate, MaxBaudRate)));
}

double TZr_RS232_SetBRDlg::Rate()
{
    // Commits text still being edited, so value() does not return the previous rate.
    BSE->interpretText();
    return BSE->value();
}
