/*
 * Lets the user pick a port from a list and shows the path and description of the current choice.
 * SetEntries stores both as item data, and ShowPath reads them back when the selection changes.
 * SelectedText gives the text of the chosen entry, or an empty string when none is chosen.
 */
#include "link/dialogs/port_number_dialog.h"

#include "link/dialogs/fixed_dialog.h"
#include "link/dialogs/stock_buttons.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace {
// The path is stored under Qt::UserRole, the default of addItem, so the description needs a role
// of its own.
constexpr int DescriptionRole = Qt::UserRole + 1;
}

TZr_RS232_SetNumDlg::TZr_RS232_SetNumDlg(QWidget* parent) : QDialog(parent)
{
    // Taller than the old design by the two lines of the port's description.
    SetUpFixedDialog(*this, QStringLiteral("Выбор номера порта"), QSize(337, 115));

    OKBtn = MakeStockButton(StockButton::Ok, this, QRect(152, 78, 80, 27));
    CancelBtn = MakeStockButton(StockButton::Cancel, this, QRect(244, 78, 80, 27));

    PCB = new QComboBox(this);
    PCB->setGeometry(224, 8, 105, 21);
    PCB->setEditable(false);

    Label1 = MakeLabel(QStringLiteral("Выберите последовательный порт"), this, QRect(8, 8, 201, 13));
    Label1->setWordWrap(true);
    PathLabel = MakeLabel(QString(), this, QRect(8, 27, 201, 13));
    DescriptionLabel = MakeLabel(QString(), this, QRect(8, 44, 321, 28));
    DescriptionLabel->setWordWrap(true);
    DescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // Connected after the labels are made, because ShowPath writes to them.
    connect(PCB, &QComboBox::currentIndexChanged, this, &TZr_RS232_SetNumDlg::ShowPath);
    setTabOrder(PCB, OKBtn);
    setTabOrder(OKBtn, CancelBtn);
    PCB->setFocus();
}

void TZr_RS232_SetNumDlg::SetEntries(const std::vector<PortDialogs::PortEntry>& entries, int selectedIndex)
{
    PCB->clear();
    for (const PortDialogs::PortEntry& entry : entries) {
        const QString path = QString::fromStdString(entry.DevicePath);
        PCB->addItem(QString::fromStdString(entry.Text), path);
        PCB->setItemData(PCB->count() - 1, path, Qt::ToolTipRole);
        PCB->setItemData(PCB->count() - 1, QString::fromStdString(entry.Description), DescriptionRole);
    }
    // An index outside the list selects nothing: with three entries, both 3 and -1 end up as -1.
    PCB->setCurrentIndex(selectedIndex >= 0 && selectedIndex < PCB->count() ? selectedIndex : -1);
    // Adding the first item to an empty box selects it at once, before its description is stored,
    // and setCurrentIndex(0) then signals no change. This direct call is what shows the
    // description in that case.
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
