#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

// "Контроль доступа": asks for the password of the access gate.
class TPasswDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPasswDlg(QWidget* parent = nullptr);

    QLabel* Label1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QLineEdit* MaskEdit1;

    std::string TypedText() const;
};
