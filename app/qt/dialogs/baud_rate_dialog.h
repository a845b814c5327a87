#pragma once

#include <QDialog>

#include <cstdint>

class QLabel;
class QPushButton;
class ClampingSpinBox;

// "Выбор скорости обмена СОМ-порта": a whole-number rate between the spin edit's limits.
class TZr_RS232_SetBRDlg : public QDialog {
    Q_OBJECT
public:
    explicit TZr_RS232_SetBRDlg(QWidget* parent = nullptr);

    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
    QLabel* Label2;
    ClampingSpinBox* BSE;

    // Shows the rate brought within the limits.
    void SetRate(uint32_t rate);
    // The rate in the spin edit, text still being typed included.
    double Rate();
};
