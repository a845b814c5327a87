/*
 * Paints a percentage bar by drawing the text twice, black and then white, under different clips.
 * SetPosition stores the value and repaints before it returns.
 */
#include "app/qt/gauge.h"

#include <QPainter>

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetPosition(int percent)
{
    position_ = percent;
    repaint();
}

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    // Integer division rounds down: an inner width of 150 at 33 percent fills 49 pixels.
    const QRect filled(inner.left(), inner.top(), inner.width() * position_ / 100, inner.height());
    const QString text = QStringLiteral("%1%").arg(position_);

    painter.setPen(Qt::black);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.fillRect(inner, Qt::white);
    painter.fillRect(filled, Qt::black);

    // The text is inverted where the bar has reached it, so it reads on both colours.
    painter.setFont(font());
    painter.setClipRect(inner);
    painter.drawText(inner, Qt::AlignCenter, text);
    painter.setClipRect(filled);
    painter.setPen(Qt::white);
    painter.drawText(inner, Qt::AlignCenter, text);
}
