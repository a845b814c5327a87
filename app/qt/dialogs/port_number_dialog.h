#pragma once

#include "link/port_dialogs.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

// "Выбор номера порта": the available ports as COMn entries; the system's device path of the
// entry selected is shown beneath the prompt and as each entry's tool tip, and what is behind it
// (a USB adapter's maker, product and serial number) beneath the path.
class TZr_RS232_SetNumDlg : public QDialog {
    Q_OBJECT
public:
    explicit TZr_RS232_SetNumDlg(QWidget* parent = nullptr);

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QComboBox* PCB;
    QLabel* Label1;
    QLabel* PathLabel;
    QLabel* DescriptionLabel;

    // selectedIndex -1 selects nothing.
    void SetEntries(const std::vector<PortDialogs::PortEntry>& entries, int selectedIndex);
    // "" while nothing is selected.
    std::string SelectedText() const;

private:
    void ShowPath(int index);
};
