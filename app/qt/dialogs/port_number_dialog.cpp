/*
 * Fills the port chooser and keeps the lines beneath the prompt in step with the selected entry.
 * Each combo box item carries its path and description as item data, so ShowPath reads what it
 * shows from the box and no copy of the entries is kept. SetEntries replaces the whole list, and
 * SelectedText gives back the chosen entry's text.
 */
#include "app/qt/dialogs/port_number_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/dialogs/dialog_rules.h"
#include "app/qt/dialogs/fixed_dialog.h"
#include "app/qt/dialogs/frame_centring.h"
#include "app/qt/dialogs/stock_buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
// Qt::UserRole itself holds the path, as addItem stores its user data there.
constexpr int DescriptionRole = Qt::UserRole + 1;
}

TZr_RS232_SetNumDlg::TZr_RS232_SetNumDlg(QWidget* parent) : QDialog(parent)
{
    using namespace PortNumberDesign;
    SetUpFixedDialog(*this, Text(Caption), ClientWidth, ClientHeight);

    // Qualified because the members of the same names hide the design's rectangles here.
    OKBtn = MakeStockButton(StockButton::Ok, this, PortNumberDesign::OKBtn);
    CancelBtn = MakeStockButton(StockButton::Cancel, this, PortNumberDesign::CancelBtn);

    PCB = new QComboBox(this);
    PCB->setGeometry(ToQRect(PortNumberDesign::PCB));
    PCB->setEditable(false);

    Label1 = MakeLabel(Text(Label1Text), this, PortNumberDesign::Label1);
    Label1->setWordWrap(true);
    PathLabel = MakeLabel("", this, PortNumberDesign::PathLabel);
    DescriptionLabel = MakeLabel("", this, PortNumberDesign::DescriptionLabel);
    DescriptionLabel->setWordWrap(true);
    DescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    connect(PCB, &QComboBox::currentIndexChanged, this, &TZr_RS232_SetNumDlg::ShowPath);
    setTabOrder(PCB, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    PCB->setFocus();
}

void TZr_RS232_SetNumDlg::SetEntries(const std::vector<PortDialogs::PortEntry>& entries, int selectedIndex)
{
    PCB->clear();
    for (const PortDialogs::PortEntry& entry : entries) {
        const QString path = QString::fromStdString(PortPathShown(entry));
        PCB->addItem(QString::fromStdString(entry.Text), path);
        PCB->setItemData(PCB->count() - 1, path, Qt::ToolTipRole);
        PCB->setItemData(PCB->count() - 1, QString::fromStdString(entry.Description), DescriptionRole);
    }
    // An index outside the list, such as 3 with 3 entries, selects nothing.
    PCB->setCurrentIndex(selectedIndex >= 0 && selectedIndex < PCB->count() ? selectedIndex : -1);
    // Adding the first item to the empty box already selects it and fires ShowPath, before its
    // description is stored. Choosing index 0 afterwards changes nothing and sends no signal, so
    // the labels are refreshed by hand.
    ShowPath(PCB->currentIndex());
}

std::string TZr_RS232_SetNumDlg::SelectedText() const
{
    return PCB->currentIndex() < 0 ? std::string() : PCB->currentText().toStdString();
}

void TZr_RS232_SetNumDlg::ShowPath(int index)
{
    const QString path = index < 0 ? QString() : PCB->itemData(index).toString();
    PathLabel->setText(path);
    PCB->setToolTip(path);
    DescriptionLabel->setText(index < 0 ? QString() : PCB->itemData(index, DescriptionRole).toString());
}
