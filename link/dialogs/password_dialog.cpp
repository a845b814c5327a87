/*
 * Builds a password prompt that accepts letters and digits, shows each as "$" and hands the typed
 * text back as UTF-8. The buttons merely end the dialog: the text is not compared with anything
 * here, which is left to the caller.
 */
#include "link/dialogs/password_dialog.h"

#include "link/dialogs/fixed_dialog.h"
#include "link/dialogs/stock_buttons.h"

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
        // The style hint carries the echo character as its character code.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '$';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
} // namespace

TPasswDlg::TPasswDlg(QWidget* parent) : QDialog(parent)
{
    SetUpFixedDialog(*this, QStringLiteral("Контроль доступа"), QSize(233, 139));

    Label1 = MakeLabel(
        QStringLiteral("Указанные изменения могут быть произведены только после верного ввода пароля:"), this,
        QRect(8, 9, 217, 39));
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1->setWordWrap(true);

    OKBtn = MakeStockButton(StockButton::Ok, this, QRect(18, 99, 77, 27));
    CancelBtn = MakeStockButton(StockButton::Cancel, this, QRect(130, 99, 77, 27));

    MaskEdit1 = new QLineEdit(this);
    MaskEdit1->setGeometry(53, 64, 128, 21);
    MaskEdit1->setMaxLength(MaxLength);
    // The classes cover letters and decimal digits of every script, so Cyrillic passes while
    // spaces and punctuation are refused. The lower bound of 0 keeps an empty field acceptable.
    MaskEdit1->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[\\p{L}\\p{Nd}]{0,%1}").arg(MaxLength)), MaskEdit1));
    auto* echo = new DollarEchoStyle;
    // QWidget::setStyle does not take ownership, so the dialog is made the parent that deletes the
    // style.
    echo->setParent(this);
    MaskEdit1->setStyle(echo);
    MaskEdit1->setEchoMode(QLineEdit::Password);
    MaskEdit1->setFocus();
}

std::string TPasswDlg::TypedText() const { return MaskEdit1->text().toStdString(); }
