#pragma once

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;

// "Выбор типа порта": part of the library's forms; nothing in the loader shows it.
class TZr_RS232_SetTypeDlg : public QDialog {
    Q_OBJECT
public:
    explicit TZr_RS232_SetTypeDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QComboBox* cbType;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QPushButton* HelpBtn;
};
