/*
 * Draws the main window with Qt and leaves the decisions to behaviour_: clicks, the first show and
 * close requests go to it, and it answers through the window's Show, Set and Enable methods. File
 * names travel as the file system's bytes and become QString for display or for the file dialog.
 * RunMainForm ties it together: a second copy hands over to the running one before a window
 * appears, otherwise the form is shown and the event loop runs until the program ends.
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
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QTreeView>

#include <utility>

namespace {
// Decodes the file system's bytes; RunOpenDialog makes the opposite step with encodeName, so a
// chosen name can come back here unchanged.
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

QLabel* MakeLabel(QWidget* parent, const DesignRect& geometry, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setGeometry(ToQRect(geometry));
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Qt's own file dialog sizes its columns for English: the date and the places beside the files
// are cut in a longer language. Each column takes what its contents need, the names the rest.
void FitColumns(QFileDialog& dialog)
{
    // Found by the object name inside Qt's own dialog; without such a child the block is skipped.
    if (auto* files = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = files->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Column 0 can be given a mode only once the header has columns, which it may not have
        // yet. Hence the count check, and the second call when the number of sections changes.
        const auto stretchNames = [header] {
            if (header->count() > 0)
                header->setSectionResizeMode(0, QHeaderView::Stretch);
        };
        stretchNames();
        // header is also the context object, so the connection ends with the header that the
        // lambda points to.
        QObject::connect(header, &QHeaderView::sectionCountChanged, header, stretchNames);
    }
    if (auto* places = dialog.findChild<QListView*>(QStringLiteral("sidebar")))
        QTimer::singleShot(0, places, [places] {
            // Put off to the event loop by the zero timer, so that the width is measured on the
            // list's contents after the set-up has finished. places as context drops the call if
            // the list is gone by then.
            places->setMinimumWidth(places->sizeHintForColumn(0) + 2 * places->frameWidth() + 4);
        });
}

// The line in the label's one line, and whole on hover.
void ShowFitted(QLabel* label, const PathLine& line)
{
    const QFontMetrics metrics(label->font());
    // FittedLine tries texts against this measure, so the label must already have its final font
    // and width.
    const std::string shown = FittedLine(line, [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text)) <= label->width();
    });
    label->setText(QString::fromStdString(shown));
    label->setToolTip(QString::fromStdString(line.Whole()));
}
} // namespace

// behaviour_ receives the window before the body below has made the buttons and labels; a call
// back into the view during its construction would find no widgets.
TMainForm::TMainForm(MainFormOptions options) : behaviour_(*this, std::move(options))
{
    using namespace MainFormDesign;
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QString::fromStdString(Text(Caption)));
    setFixedSize(ClientWidth, ClientHeight);
    setFont(DesignFont(FontHeight));
    // The window background takes the buttons' colour by replacing the palette's Window role; the
    // automatic fill then paints it.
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
    FitColumns(*OpenDialog1);

    Image1 = new QLabel(this);
    Image1->setGeometry(ToQRect(MainFormDesign::Image1));
    Image1->setPixmap(DecorPicture());
    Image1->setScaledContents(true);

    bOpen = MakeButton(bOpenCaption, this, MainFormDesign::bOpen, bold);
    connect(bOpen, &QPushButton::clicked, this, [this] { behaviour_.bOpenClick(); });

    bLoadProg = MakeButton(bLoadProgCaption, this, MainFormDesign::bLoadProg, bold);
    connect(bLoadProg, &QPushButton::clicked, this, [this] { behaviour_.bLoadProgClick(); });

    lPort = MakeLabel(this, MainFormDesign::lPort, bold);
    lFN = MakeLabel(this, MainFormDesign::lFN, bold);
    lFN->setText(QString::fromUtf8(lFNText));
    lNote = MakeLabel(this, MainFormDesign::lNote, bold);
    lNote->setWordWrap(true);

    setTabOrder(bRS232, bOpen);
    setTabOrder(bOpen, bLoadProg);
    CentreAgainWhenFramed(*this, [this] {
        behaviour_.CentreOnScreen();
        placement_.ReassertState();
    });
    // Files handed over by later starts arrive in the main loop as in a download's waits.
    if (HandOverListener* handOvers = behaviour_.HandOvers(); handOvers && handOvers->Descriptor() >= 0) {
        // A read notifier keeps firing while the descriptor has data waiting, so Receive has to
        // take it out.
        auto* notifier = new QSocketNotifier(handOvers->Descriptor(), QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [handOvers] { handOvers->Receive(); });
    }
}

void TMainForm::ShowFileName(const std::string& fileName)
{
    // The name is the middle part of the line, with nothing before or after it. It is decoded
    // first because ShowFitted expects UTF-8, not the file system's bytes.
    ShowFitted(lFN, {"", FileNameText(fileName).toStdString(), ""});
}

void TMainForm::ShowPort(const PathLine& line) { ShowFitted(lPort, line); }

void TMainForm::ShowNote(const std::string& text) { lNote->setText(QString::fromStdString(text)); }

void TMainForm::ShowProgressNote(const std::string& text)
{
    // With no progress window open there is nowhere to show the note, and it is dropped.
    if (TProgressForm* progress = CurrentProgressForm())
        progress->SetNote(text);
}

void TMainForm::BringToFront()
{
    // Clears the minimized bit alone, leaving the other window state bits as they were.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // A box or dialog that is open keeps the keys, and a download's window does (its Cancel
    // answers Esc).
    QWidget* keys = QApplication::activeModalWidget();
    // An open modal window comes first, the progress window next. It is raised after the main
    // window, which would otherwise cover it or take the keyboard.
    if (!keys)
        keys = CurrentProgressForm();
    if (keys) {
        keys->raise();
        keys->activateWindow();
    }
}

void TMainForm::SetPortCaption(const std::string& caption) { bRS232->setText(QString::fromStdString(caption)); }

// bOpen is left out: choosing a file does not depend on the link commands being enabled.
void TMainForm::EnableLinkCommands(bool enabled)
{
    bRS232->setEnabled(enabled);
    bLoadProg->setEnabled(enabled);
}

DesignRect TMainForm::ScreenArea() const { return ScreenOf(*this); }

void TMainForm::SetOpenDialogFolder(const std::string& folder) { OpenDialog1->setDirectory(FileNameText(folder)); }

// Blocks until the dialog closes. Cancelling and an empty selection both give nullopt, so the
// caller sees a name or nothing.
std::optional<std::string> TMainForm::RunOpenDialog()
{
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(OpenDialog1->selectedFiles().constFirst()).toStdString();
}

// QLocale objects made by default from here on use the C locale, which writes 1.5 rather than 1,5
// whatever the user's region.
void TMainForm::UseFullStop() { QLocale::setDefault(QLocale::c()); }

// Spontaneous events come from the window system; one caused by the program's own show() is not
// spontaneous and reaches FirstShow.
void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the task bar shows the window again: the start-up runs at the first show only.
    if (!event->spontaneous())
        behaviour_.FirstShow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // An ignored event keeps the window open, so a refusal by the behaviour is enough to stop the
    // closing.
    if (behaviour_.CloseRequested())
        event->accept();
    else
        event->ignore();
}

int RunMainForm(const MainFormOptions& options)
{
    TMainForm form(options);
    if (form.SecondInstance())
        return form.Behaviour().HandOverToRunningCopy();
    // show() delivers the show event, and with it the start-up, before it returns; the progress
    // window is therefore installed first.
    InstallProgressForm(&form);
    form.show();
    return QApplication::exec();
}
