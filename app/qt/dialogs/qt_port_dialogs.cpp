/*
 * Answers the port commands' questions with dialogs built on the stack. Each method fills its
 * dialog, blocks in exec() and reads the answer while the dialog object still exists. Any ending
 * other than Accepted comes back as nullopt, which keeps a cancelled question apart from a given
 * answer.
 */
#include "app/qt/dialogs/qt_port_dialogs.h"

#include "app/qt/dialogs/baud_rate_dialog.h"
#include "app/qt/dialogs/password_dialog.h"
#include "app/qt/dialogs/port_number_dialog.h"

#include <QLabel>

// Each dialog lives only while it is shown; no parent, so Qt centres it on the screen.
std::optional<std::string> QtPortDialogs::AskPassword(const std::string& prompt)
{
    TPasswDlg dialog;
    dialog.Label1->setText(QString::fromStdString(prompt));
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.TypedText();
}

std::optional<std::string> QtPortDialogs::ChoosePortEntry(const std::vector<PortEntry>& entries,
                                                          int selectedIndex)
{
    TZr_RS232_SetNumDlg dialog;
    // The list must be filled first, since exec() returns only after the user has finished.
    dialog.SetEntries(entries, selectedIndex);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.SelectedText();
}

std::optional<double> QtPortDialogs::ChooseBaudRate(uint32_t current)
{
    TZr_RS232_SetBRDlg dialog;
    dialog.SetRate(current);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Rate();
}
