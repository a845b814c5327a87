/*
 * Lays out a fixed-size dialog from the PortTypeDesign constants: two labels, a combo box and
 * three stock buttons. The constructor does all the work, and MakeStockButton connects OK and
 * Cancel to the dialog's own accept and reject. The choice is left in cbType for whoever ran the
 * dialog.
 */
#include "app/qt/dialogs/port_type_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/qt/dialogs/fixed_dialog.h"
#include "app/qt/dialogs/frame_centring.h"
#include "app/qt/dialogs/stock_buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

TZr_RS232_SetTypeDlg::TZr_RS232_SetTypeDlg(QWidget* parent) : QDialog(parent)
{
    using namespace PortTypeDesign;
    SetUpFixedDialog(*this, Text(Caption), ClientWidth, ClientHeight);

    // In here the bare name means the member, so the design rectangle of the same name needs its
    // namespace.
    Label1 = MakeLabel(Text(Label1Text), this, PortTypeDesign::Label1);
    Label2 = MakeLabel(Text(Label2Text), this, PortTypeDesign::Label2);

    cbType = new QComboBox(this);
    cbType->setGeometry(ToQRect(PortTypeDesign::cbType));
    for (const std::string& entry : cbTypeEntries())
        cbType->addItem(QString::fromStdString(entry));
    cbType->setCurrentIndex(0);

    OKBtn = MakeStockButton(StockButton::Ok, this, PortTypeDesign::OKBtn);
    CancelBtn = MakeStockButton(StockButton::Cancel, this, PortTypeDesign::CancelBtn);
    HelpBtn = MakeStockButton(StockButton::Help, this, PortTypeDesign::HelpBtn, HelpContext);
}
