/*
 * Builds the password dialog around one masked, length-limited field. It only collects the text:
 * nothing here compares it with a password, so the caller reads TypedText and decides.
 */
#include "app/qt/dialogs/password_dialog.h"

#include "app/dialogs/dialog_designs.h"
#include "app/qt/dialogs/fixed_dialog.h"
#include "app/qt/dialogs/frame_centring.h"
#include "app/qt/dialogs/stock_buttons.h"

#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {
// Every typed character shows as "$", whatever the desktop's own password character is.
class DollarEchoStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // Only this hint is replaced; the rest of the look still comes from the base style.
        if (hint == SH_LineEdit_PasswordCharacter)
            return PasswordDesign::EchoCharacter;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

TPasswDlg::TPasswDlg(QWidget* parent) : QDialog(parent)
{
    using namespace PasswordDesign;
    SetUpFixedDialog(*this, Text(Caption), ClientWidth, ClientHeight);

    Label1 = MakeLabel(Text(Label1Text), this, PasswordDesign::Label1);
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);

    OKBtn = MakeStockButton(StockButton::Ok, this, PasswordDesign::OKBtn);
    CancelBtn = MakeStockButton(StockButton::Cancel, this, PasswordDesign::CancelBtn);

    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setGeometry(ToQRect(PasswordDesign::MaskEdit1));
    MaskEdit1->setMaxLength(MaxLength);
    // Accepts Unicode letters and decimal digits, so Cyrillic passes while blanks and punctuation
    // are refused. The lower bound of 0 makes an empty field acceptable too.
    MaskEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\p{L}\\p{Nd}]{0,%1}").arg(MaxLength)), MaskEdit1));
    auto* echo = new DollarEchoStyle;
    // setStyle does not take ownership, so the dialog is made the parent to free the style.
    echo->setParent(this);
    MaskEdit1->setStyle(echo);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setFocus();
}

// text() returns the characters typed, not the echo shown, and they leave here as UTF-8.
std::string TPasswDlg::TypedText() const { return MaskEdit1->text().toStdString(); }
