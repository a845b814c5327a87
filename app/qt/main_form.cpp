/*
 * Creates the main window's widgets and passes their clicks, the first show and close requests to
 * behaviour_. The behaviour answers through the private MainFormView overrides, which set texts,
 * enable buttons and run the file dialog. RunMainForm keeps the form on its stack, installs the
 * progress window factory for it and runs the event loop until the program ends.
 */
#include "app/qt/main_form.h"

#include "app/forms/main_form_design.h"
#include "app/qt/decor_picture.h"
#include "app/qt/progress_form.h"
#include "app/qt/dialogs/design_font.h"
#include "app/qt/dialogs/frame_centring.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

#include <utility>

namespace {
// Decodes a path with the file system's encoding, not as plain UTF-8; RunOpenDialog goes the other
// way with encodeName, so a chosen name survives the round trip.
QString FileNameText(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

QPushButton* MakeButton(TextKey caption, QWidget* parent, const DesignRect& geometry, const QFont& font)
{
    auto* button = new QPushButton(QString::fromStdString(Text(caption)), parent);
    button->setGeometry(ToQRect(geometry));
    button->setFont(font);
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}

// A path has few blanks to wrap at: let the label break it after each folder as well.
QString WrappablePath(const std::string& path)
{
    QString text = FileNameText(path);
    // A zero-width space follows each slash: "/a/b" gets two and can break after either. They are
    // invisible but real characters, so this text is for display only and the tool tip takes the
    // plain path.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}
} // namespace

// The behaviour receives this view while the widget pointers are still null, so its constructor
// must not call the overrides that use them. placement_ is declared before behaviour_ and
// therefore exists already.
TMainForm::TMainForm(MainFormOptions options) : behaviour_(*this, std::move(options))
{
    using namespace MainFormDesign;
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(Text(Caption)));
    // Equal minimum and maximum sizes also make QtWindowPlacement::Resizable() return false.
    setFixedSize(ClientWidth, ClientHeight);
    setFont(DesignFont(FontHeight));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    QFont bold = DesignFont(FontHeight);
    bold.setBold(true);
    bRS232 = MakeButton(bRS232Caption, this, MainFormDesign::bRS232, bold);
    connect(bRS232, &QPushButton::clicked, this, [this] { behaviour_.bRS232Click(); });

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setNameFilter(QString::fromStdString(Text(FilterDescription)));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile); // an existing file in an existing folder
    OpenDialog1->setOption(QFileDialog::ReadOnly);
    OpenDialog1->setSizeGripEnabled(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(ToQRect(MainFormDesign::Image1));
    Image1->setPixmap(DecorPicture());
    Image1->setScaledContents(true);

    bOpen = MakeButton(bOpenCaption, this, MainFormDesign::bOpen, bold);
    connect(bOpen, &QPushButton::clicked, this, [this] { behaviour_.bOpenClick(); });

    bLoadProg = MakeButton(bLoadProgCaption, this, MainFormDesign::bLoadProg, bold);
    connect(bLoadProg, &QPushButton::clicked, this, [this] { behaviour_.bLoadProgClick(); });

    lFN = new QLabel(QString::fromUtf8(lFNText), this);
    lFN->setGeometry(ToQRect(MainFormDesign::lFN));
    lFN->setFont(bold);
    lFN->setWordWrap(true);
    lFN->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(bRS232, bOpen);
    setTabOrder(bOpen, bLoadProg);
    CentreAgainWhenFramed(*this, [this] {
        behaviour_.CentreOnScreen();
        placement_.ReassertState();
    });
}

void TMainForm::ShowFileName(const std::string& fileName)
{
    lFN->setText(WrappablePath(fileName));
    lFN->setToolTip(FileNameText(fileName));
}

void TMainForm::SetPortCaption(const std::string& caption) { bRS232->setText(QString::fromStdString(caption)); }

void TMainForm::EnableLinkCommands(bool enabled)
{
    // bOpen is left out, so a file can still be chosen while the link commands are disabled.
    bRS232->setEnabled(enabled);
    bLoadProg->setEnabled(enabled);
}

DesignRect TMainForm::ScreenArea() const { return ScreenOf(*this); }

void TMainForm::SetOpenDialogFolder(const std::string& folder) { OpenDialog1->setDirectory(FileNameText(folder)); }

std::optional<std::string> TMainForm::RunOpenDialog()
{
    // The list is tested as well because constFirst() needs at least one element.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(OpenDialog1->selectedFiles().constFirst()).toStdString();
}

// Changes the default for QLocale objects made from now on: the C locale writes 1.5 where others
// may write 1,5.
void TMainForm::UseFullStop() { QLocale::setDefault(QLocale::c()); }

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the task bar shows the window again: the start-up runs at the first show only.
    if (!event->spontaneous())
        behaviour_.FirstShow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // An ignored close event leaves the window open and the event loop running.
    if (behaviour_.CloseRequested())
        event->accept();
    else
        event->ignore();
}

int RunMainForm(const MainFormOptions& options)
{
    TMainForm form(options);
    // Installed before show(), because the first show already starts the behaviour's work.
    InstallProgressForm(&form);
    form.show();
    // show() delivers the show event before it returns, so FirstShow() has run by the time this is
    // asked.
    if (form.SecondInstance()) {
        // No event loop follows on this path: one round handles the pending events, such as
        // painting, before the form is destroyed.
        QCoreApplication::processEvents();
        return 0;
    }
    return QApplication::exec();
}
