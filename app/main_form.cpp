/*
 * Builds the main window and carries it from the first show to the close. The first show calls
 * FormShow, which loads the port names, makes the link and reads the settings into it; clicks then
 * choose a port, pick a firmware file or start a download on that one link. settingsRead_ and
 * linkReady_ record how far the start-up came: the first permits writing the settings at the
 * close, the second permits using the link. Exceptions from the start-up, port choice, download
 * and save are caught in the methods here and shown as messages.
 */
#include "app/main_form.h"

#include "app/core/download_command.h"
#include "app/core/settings_file.h"
#include "app/decor_picture.h"
#include "app/progress_form.h"
#include "app/qt_window_placement.h"
#include "common/messages.h"
#include "common/sys.h"
#include "link/access_gate.h"
#include "link/dialogs/design_font.h"
#include "link/rs_link.h"
#include "platform/port_names.h"
#include "platform/settings_folder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <utility>

namespace {
constexpr uint32_t LinkBaudRate = 19200;
constexpr uint8_t Rs485WithEcho = 2;
constexpr uint16_t IdleReplyTimeout = 100;

QPushButton* MakeButton(const QString& caption, QWidget* parent, const QRect& geometry, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    button->setFont(font);
    return button;
}

// A path has few blanks to wrap at: let the label break it after each folder as well.
QString WrappablePath(const std::string& path)
{
    QString text = QFile::decodeName(QByteArray::fromStdString(path));
    // A zero-width space follows each slash, so this text is for display only: it no longer names
    // the file and must not be read back as a path.
    text.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
    return text;
}
} // namespace

// JustOne1 is declared before options_, so it reads its strings before std::move empties the
// parameter. Swapping the two declarations would hand it moved-from strings.
TMainForm::TMainForm(TMainFormOptions options)
    : JustOne1(options.InstanceName, options.LockFolder), options_(std::move(options))
{
    // CustomizeWindowHint drops the default title bar buttons, so just those listed appear. There
    // is no maximize button, in keeping with the fixed size.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("BootLoader for ARM  (Лорпа)"));
    setFixedSize(411, 216);
    setFont(DesignFont(11));
    QPalette buttonFace = palette();
    buttonFace.setColor(QPalette::Window, buttonFace.color(QPalette::Button));
    setPalette(buttonFace);
    setAutoFillBackground(true);

    QFont bold = DesignFont(11);
    bold.setBold(true);
    bRS232 = MakeButton(QStringLiteral("Выбрать СОМ-порт"), this, QRect(8, 8, 393, 25), bold);
    connect(bRS232, &QPushButton::clicked, this, &TMainForm::bRS232Click);

    OpenDialog1 = new QFileDialog(this);
    OpenDialog1->setNameFilter(QStringLiteral("Файлы прошивок (*.rom)"));
    OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog1->setFileMode(QFileDialog::ExistingFile); // an existing file in an existing folder
    OpenDialog1->setOption(QFileDialog::ReadOnly);
    OpenDialog1->setSizeGripEnabled(true);

    Image1 = new QLabel(this);
    Image1->setGeometry(96, 160, 240, 40);
    Image1->setPixmap(DecorPicture());
    // The 355 x 60 picture is squeezed into 240 x 40; the ratios, about 5.9 and 6, are close
    // enough that it hardly distorts.
    Image1->setScaledContents(true);

    bOpen = MakeButton(QStringLiteral("Открыть файл прошивки"), this, QRect(8, 48, 393, 25), bold);
    connect(bOpen, &QPushButton::clicked, this, &TMainForm::bOpenClick);

    bLoadProg = MakeButton(QStringLiteral("Загрузить"), this, QRect(8, 120, 393, 25), bold);
    connect(bLoadProg, &QPushButton::clicked, this, &TMainForm::bLoadProgClick);

    lFN = new QLabel(QStringLiteral("lFN"), this);
    lFN->setGeometry(16, 88, 369, 33);
    lFN->setFont(bold);
    lFN->setWordWrap(true);
    lFN->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    setTabOrder(bRS232, bOpen);
    setTabOrder(bOpen, bLoadProg);
}

// LinkDevice may still be null before FormShow or after it failed, so the pointer is tested first.
bool TMainForm::DownloadRunning() const { return LinkDevice && LinkDevice->DownloadActive; }

std::string TMainForm::SettingsPath() const
{
    return options_.SettingsFile.empty() ? SettingsFileName() : options_.SettingsFile;
}

void TMainForm::FormShow()
{
    try {
        EnterExeDir();
        // Number text that uses the default QLocale no longer depends on the desktop's language
        // from here on.
        QLocale::setDefault(QLocale::c());
        // Ports named in the settings file must be known before the link scans them. Read only:
        // a missing file is created by the settings pass below.
        LoadPortPaths(TIniFile(SettingsPath()));
        LinkDevice = new TZr_RS(nullptr, nullptr);
        FirmwareFileName.clear();
        {
            TMIniFile ini(SettingsPath());
            LinkDevice->LoadSettings(ini);
            // The current value is passed as the default for a missing key.
            FirmwareFileName = ini.ReadString("Common", "FN", FirmwareFileName);
            AccessPassword = ini.ReadString("Access", "Password", AccessPassword);
            QtWindowPlacement placement(*this);
            ini.ReadPlacement("MainWindow", placement);
            // Such a file is left as it is: the close writes nothing over it.
            settingsRead_ = ini.Readable();
            if (!settingsRead_)
                ShowError(WithFileName(UnreadableSettingsFormat, ini.FileName()));
        }
        AccessGranted = true;
        OpenDialog1->setDirectory(QFile::decodeName(QByteArray::fromStdString(ProgramOpenDialogFolder())));
        // The fixed line settings come after LoadSettings, so they replace whatever it may have
        // loaded for them.
        LinkDevice->SetBaudRate(LinkBaudRate);
        LinkDevice->SetActive(false);
        LinkDevice->SetPortType(Rs485WithEcho);
        bRS232->setText(QStringLiteral("Выбрать СОМ-порт"));
        LinkDevice->ReplyTimeout = IdleReplyTimeout;
        ShowFileName();
        // Set last, so an exception from any step above leaves it false. If SetBaudRate throws,
        // for example, settingsRead_ may already be true: the close still saves, while the port
        // and download buttons stay disabled.
        linkReady_ = true;
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    // A link that was not made, or not set up for the line, must not be used.
    bRS232->setEnabled(linkReady_);
    bLoadProg->setEnabled(linkReady_);
}

void TMainForm::FormClose()
{
    // A true flag also means that LinkDevice was made, since FormShow sets it after creating the
    // link; the save below relies on this.
    if (!settingsRead_)
        return;
    try {
        EnterExeDir();
        TMIniFile ini(SettingsPath());
        LinkDevice->SaveSettings(ini);
        ini.WriteString("Common", "FN", FirmwareFileName);
        const QtWindowPlacement placement(*this);
        ini.WritePlacement("MainWindow", placement);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TMainForm::bRS232Click()
{
    // The buttons stay enabled during a download, so this test is what refuses a click that
    // arrives while one runs.
    if (!linkReady_ || DownloadRunning())
        return;
    try {
        LinkDevice->ChoosePort();
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
    // Reached after a choice and after a failure alike, so the link is set inactive either way.
    LinkDevice->SetActive(false);
}

void TMainForm::bOpenClick()
{
    if (DownloadRunning())
        return;
    // Cancelling keeps the earlier file name and its label.
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    // encodeName gives the bytes the file system uses; ShowFileName turns them back with
    // decodeName.
    FirmwareFileName = QFile::encodeName(OpenDialog1->selectedFiles().constFirst()).toStdString();
    ShowFileName();
}

void TMainForm::bLoadProgClick()
{
    if (!linkReady_ || DownloadRunning())
        return;
    // An exception must not travel out through Qt's signal delivery, so it ends here as a message.
    try {
        DownloadFirmware(*LinkDevice, FirmwareFileName);
    } catch (const std::exception& e) {
        ShowError(e.what());
    }
}

void TMainForm::ShowFileName()
{
    lFN->setText(WrappablePath(FirmwareFileName));
    lFN->setToolTip(QFile::decodeName(QByteArray::fromStdString(FirmwareFileName)));
}

void TMainForm::CentreOnScreen()
{
    const QScreen* display = screen();
    if (!display)
        return;
    const QRect area = display->geometry();
    const QRect frame = frameGeometry();
    // A 411 x 240 frame on a 1920 x 1080 screen goes to 754, 420 from the screen's corner. A frame
    // larger than the screen gives a negative half, which max turns into 0 so that the title bar
    // stays reachable.
    move(area.left() + std::max(0, (area.width() - frame.width()) / 2),
         area.top() + std::max(0, (area.height() - frame.height()) / 2));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Restoring from the task bar shows the window again: the start-up runs at the first show only.
    if (shown_ || event->spontaneous())
        return;
    // Set before FormShow, so that a show event arriving while it displays an error cannot start
    // it twice.
    shown_ = true;
    FormShow();
    // Comes after FormShow, so the centred position replaces any that the settings restored.
    CentreOnScreen();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // The run holds the one link object in a wait: it must not be destroyed under it.
    if (DownloadRunning()) {
        event->ignore();
        return;
    }
    if (!SecondInstance())
        FormClose();
    event->accept();
}

int RunMainForm(const TMainFormOptions& options)
{
    TMainForm form(options);
    InstallProgressForm(&form);
    form.show();
    // show() has already delivered the show event here. One pass over the pending events lets the
    // window paint, then leaving the function destroys it without a close event, so nothing is
    // saved.
    if (form.SecondInstance()) {
        QCoreApplication::processEvents();
        return 0;
    }
    return QApplication::exec();
}
