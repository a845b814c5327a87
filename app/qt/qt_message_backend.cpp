/*
 * Turns a message kind and text into a modal QMessageBox and its answer into a result code. Button
 * captions come from the program's own texts, not from Qt's. A confirmation returns mrYes or mrNo;
 * the other kinds have one button and return 0.
 */
#include "app/qt/qt_message_backend.h"

#include "common/text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

int QtMessageBackend::Show(MessageKind kind, const std::string& text)
{
    // An open modal dialog is preferred as parent, so the message appears above it; with no active
    // window either, the box has no parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    QMessageBox box(IconOf(kind), QString::fromStdString(MessageTitle(kind)), QString::fromStdString(text),
                    QMessageBox::NoButton, parent);
    if (kind != MessageKind::Confirmation) {
        box.addButton(QString::fromStdString(Text("app.button.ok")), QMessageBox::AcceptRole);
        box.exec();
        return 0;
    }
    QPushButton* yes = box.addButton(QString::fromStdString(Text("app.button.yes")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromStdString(Text("app.button.no")), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // Escape now counts as a click on this button, so dismissing the question returns mrNo.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? mrYes : mrNo;
}
