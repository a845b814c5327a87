/*
 * Draws the station window and hands its clicks, first show and close requests to a behaviour
 * object, which answers through the private view methods that fill the header, tiles, totals,
 * status and buttons. A tile keeps the last look it was given and paints itself from that alone.
 * The behaviour is started by the first show, once the constructor has made the widgets it writes
 * to. Updates asked for with Wake pass through the event queue, and RunStationWindow keeps the
 * form alive until the application's loop ends.
 */
#include "app/qt/station_window.h"

#include "app/forms/station_setup.h"
#include "app/qt/dialogs/design_font.h"
#include "app/qt/dialogs/frame_centring.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <utility>

namespace {
using namespace StationWindowDesign;

QString Q(const std::string& text) { return QString::fromStdString(text); }
QColor ColourOf(uint32_t rgb) { return QColor::fromRgb(rgb); }

QFont BoldFont(int pixelHeight)
{
    QFont font = DesignFont(pixelHeight);
    font.setBold(true);
    return font;
}

QLabel* MakeLabel(QWidget* parent, const DesignRect& geometry, const QFont& font)
{
    auto* label = new QLabel(parent);
    label->setGeometry(ToQRect(geometry));
    label->setFont(font);
    // Names and paths appear letter for letter: with Qt's automatic format a text that looks like
    // HTML would be rendered as such.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QPushButton* MakeButton(QWidget* parent, TextKey caption, const DesignRect& geometry)
{
    auto* button = new QPushButton(Q(Text(caption)), parent);
    button->setGeometry(ToQRect(geometry));
    button->setFont(BoldFont(ButtonFontHeight));
    // Enter on a focused button presses it, as Space does.
    button->setAutoDefault(true);
    return button;
}
} // namespace

TStationTile::TStationTile(QWidget* parent) : QWidget(parent) {}

void TStationTile::SetLook(const TileLook& look)
{
    // An unchanged look costs no repaint, so the behaviour may send the same one repeatedly.
    if (look == look_)
        return;
    look_ = look;
    // The words are painted, not held in labels, so a screen reader learns port and state from
    // here.
    setAccessibleName(Q(look.Port + ": " + look.State));
    update();
}

void TStationTile::paintEvent(QPaintEvent*)
{
    const TileColours colours = ColoursOf(look_.Colour);
    const TileLayout parts = TileLayoutFor(width());
    QPainter painter(this);
    painter.fillRect(rect(), ColourOf(colours.Back));
    painter.setPen(ColourOf(colours.Words));
    // Sets the font with each text, because the painter would otherwise go on with the one used
    // before.
    auto text = [&](const DesignRect& where, const std::string& words, const QFont& font, int flags) {
        painter.setFont(font);
        painter.drawText(ToQRect(where), flags, Q(words));
    };
    text(parts.Port, look_.Port, BoldFont(PortFontHeight), Qt::AlignLeft | Qt::AlignVCenter);
    text(parts.State, look_.State, BoldFont(StateFontHeight), Qt::AlignLeft | Qt::AlignVCenter);
    text(parts.Detail, look_.Detail, DesignFont(DetailFontHeight),
         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    if (look_.Bar) {
        const QRect bar = ToQRect(parts.Bar);
        painter.setPen(QPen(ColourOf(colours.Words), 2));
        // The two-pixel pen straddles the line it draws; one pixel inwards keeps the frame inside
        // the bar's rectangle.
        painter.drawRect(bar.adjusted(1, 1, -1, -1));
        // The filling starts four pixels inside the bar and is shortened from the right by the
        // part still to do. For a bar 208 wide at 25 percent, 200 * 75 / 100 = 150 pixels come off
        // and 50 stay filled; at 100 nothing comes off.
        painter.fillRect(
            bar.adjusted(4, 4, -4, -4).adjusted(0, 0, -(bar.width() - 8) * (100 - look_.Percent) / 100, 0),
            ColourOf(colours.Words));
        painter.setPen(ColourOf(colours.Words));
    }
    text(parts.NextStep, look_.NextStep, DesignFont(DetailFontHeight),
         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap);
    text(parts.Counts, look_.Counts, BoldFont(CountsFontHeight), Qt::AlignLeft | Qt::AlignVCenter);
}

// The behaviour receives this view while the labels and buttons are still null and the tile list
// is empty, so the view methods may be called only after the constructor has finished.
TStationForm::TStationForm(StationDescription description, StationRunner& runner)
    : behaviour_(*this, std::move(description), runner)
{
    // Asked of the behaviour, as the parameter has been moved from by now.
    const StationLayout layout = StationLayoutFor(behaviour_.Description().Ports.size());
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(layout.ClientWidth, layout.ClientHeight);
    setFont(DesignFont(HeaderFontHeight));

    Name = MakeLabel(this, layout.Name, BoldFont(NameFontHeight));
    Image = MakeLabel(this, layout.Image, DesignFont(HeaderFontHeight));
    Variant = MakeLabel(this, layout.Variant, DesignFont(HeaderFontHeight));
    Log = MakeLabel(this, layout.Log, DesignFont(HeaderFontHeight));
    // Tiles are stored in layout order; ShowTile's index counts in the same order.
    for (const DesignRect& place : layout.Tiles) {
        auto* tile = new TStationTile(this);
        tile->setGeometry(ToQRect(place));
        Tiles.push_back(tile);
    }
    Totals = MakeLabel(this, layout.Totals, BoldFont(TotalsFontHeight));
    Status = MakeLabel(this, layout.Status, DesignFont(StatusFontHeight));
    Start = MakeButton(this, StartCaption, layout.Start);
    Stop = MakeButton(this, StopCaption, layout.Stop);
    connect(Start, &QPushButton::clicked, this, [this] { behaviour_.StartClicked(); });
    connect(Stop, &QPushButton::clicked, this, [this] { behaviour_.StopClicked(); });
    setTabOrder(Start, Stop);
    CentreAgainWhenFramed(*this, [this] { CentreOver(*this, ScreenOf(*this)); });
}

void TStationForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window
    // returns, and must not start the behaviour again.
    if (shown_ || event->spontaneous())
        return;
    // Set before the call, so that a show event raised from within FirstShow is not taken for the
    // first one.
    shown_ = true;
    behaviour_.FirstShow();
    CentreOver(*this, ScreenOf(*this));
}

void TStationForm::closeEvent(QCloseEvent* event)
{
    // The behaviour may refuse, and the window then stays. CloseWindow ends up here too, since
    // close() sends this event.
    if (behaviour_.CloseRequested())
        event->accept();
    else
        event->ignore();
}

void TStationForm::SetCaption(const std::string& caption) { setWindowTitle(Q(caption)); }

void TStationForm::ShowHeader(const StationHeaderTexts& header)
{
    Name->setText(Q(header.Name));
    Image->setText(Q(header.Image));
    Variant->setText(Q(header.Variant));
    Log->setText(Q(header.Log));
    // The tool tip gives the whole text when the label is too narrow for it.
    Log->setToolTip(Q(header.Log));
}

// An index outside the tile list throws std::out_of_range.
void TStationForm::ShowTile(std::size_t tile, const TileLook& look) { Tiles.at(tile)->SetLook(look); }

void TStationForm::ShowTotals(const std::string& totals) { Totals->setText(Q(totals)); }

void TStationForm::ShowStatus(const std::string& status) { Status->setText(Q(status)); }

void TStationForm::EnableCommands(bool start, bool stop)
{
    // Enabled before the focus is set, as a disabled button cannot take it. Start wins when both
    // are on; with both off no focus is set here.
    Start->setEnabled(start);
    Stop->setEnabled(stop);
    if (start)
        Start->setFocus();
    else if (stop)
        Stop->setFocus();
}

void TStationForm::CloseWindow()
{
    // Not inside the behaviour's own update: the window goes once it has returned.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TStationForm::Wake()
{
    // Queued, the update runs in the window's own thread after the caller has returned, so a
    // worker thread may call Wake while the form exists. Calls still waiting when the form is
    // destroyed are dropped by Qt.
    QMetaObject::invokeMethod(
        this, [this] { behaviour_.Update(); }, Qt::QueuedConnection);
}

int RunStationWindow(const std::string& jobFile)
{
    return RunStation(jobFile, [](const StationDescription& description, StationRunner& runner) {
        // The form is gone before control returns to RunStation, so it does not outlive the runner
        // it refers to. The loop's exit code becomes the callback's result.
        TStationForm form(description, runner);
        form.show();
        return QApplication::exec();
    });
}
