#include "app/qt/qt_message_backend.h"

#include "app/qt/progress_form.h"
#include "common/text.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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

// A box of a download belongs to the progress window, which stays on top of everything else:
// owned by the main window it would open beneath it.
QWidget* OwnerOfBox()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    if (TProgressForm* progress = CurrentProgressForm(); progress && progress->isVisible())
        return progress;
    return QApplication::activeWindow();
}
} // namespace

int QtMessageBackend::Show(MessageKind kind, const std::string& text)
{
    QWidget* parent = OwnerOfBox();
    QMessageBox box(IconOf(kind), QString::fromStdString(MessageTitle(kind)), QString::fromStdString(text),
                    QMessageBox::NoButton, parent);
    if (parent && (parent->windowFlags() & Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Above its owner and with the keys, whichever window had them.
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    if (kind != MessageKind::Confirmation) {
        box.addButton(QString::fromStdString(Text("app.button.ok")), QMessageBox::AcceptRole);
        box.exec();
        return 0;
    }
    QPushButton* yes = box.addButton(QString::fromStdString(Text("app.button.yes")), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QString::fromStdString(Text("app.button.no")), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? mrYes : mrNo;
}
