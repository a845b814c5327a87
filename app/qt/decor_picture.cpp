/*
 * Paints a small picture from left to right, a sheet, three chevrons and a chip, onto one
 * transparent pixmap. DecorPicture fixes the position of each part, and the helpers set the pens
 * and brushes they need, since all of them share one painter and inherit what the previous one
 * left.
 */
#include "app/qt/decor_picture.h"

#include <QPainter>
#include <QPainterPath>

namespace {
const QColor Ink(0x20, 0x30, 0x60);
const QColor Accent(0x2f, 0x7d, 0x32);

// A sheet with a folded corner and a few lines of "code" on it.
void DrawImageFile(QPainter& p, const QRectF& r)
{
    const qreal fold = 10;
    QPainterPath sheet;
    sheet.moveTo(r.left(), r.top());
    sheet.lineTo(r.right() - fold, r.top());
    sheet.lineTo(r.right(), r.top() + fold);
    sheet.lineTo(r.right(), r.bottom());
    sheet.lineTo(r.left(), r.bottom());
    sheet.closeSubpath();
    p.setPen(QPen(Ink, 2));
    p.setBrush(Qt::white);
    p.drawPath(sheet);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
    p.setPen(QPen(Accent, 2));
    for (int i = 0; i < 4; ++i) {
        // For the sheet at top 4 the lines lie at y 22, 30, 38 and 46; every second one ends 8
        // pixels earlier, which gives the ragged edge of text.
        const qreal y = r.top() + 18 + i * 8;
        p.drawLine(QPointF(r.left() + 6, y), QPointF(r.right() - 6 - (i % 2) * 8, y));
    }
}

// Three chevrons pointing from the file to the chip.
void DrawArrow(QPainter& p, qreal x, qreal y)
{
    p.setPen(QPen(Accent, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        // From x 122 the chevrons start at 122, 144 and 166, and the last tip at 176 stays clear
        // of the chip at 205.
        const qreal cx = x + i * 22;
        QPainterPath chevron;
        chevron.moveTo(cx, y - 10);
        chevron.lineTo(cx + 10, y);
        chevron.lineTo(cx, y + 10);
        p.drawPath(chevron);
    }
}

void DrawChip(QPainter& p, const QRectF& body)
{
    p.setPen(QPen(Ink, 2));
    const int pins = 7;
    // Seven pins need eight gaps to keep off the corners: a 90 wide body gives a step of 11.25.
    const qreal step = body.width() / (pins + 1);
    for (int i = 1; i <= pins; ++i) {
        const qreal x = body.left() + i * step;
        // Pins are drawn before the body, whose outline then covers their inner ends. They reach 7
        // pixels beyond it, to y 3 and 57 of the picture's 60.
        p.drawLine(QPointF(x, body.top() - 7), QPointF(x, body.top()));
        p.drawLine(QPointF(x, body.bottom()), QPointF(x, body.bottom() + 7));
    }
    p.setBrush(QColor(0x30, 0x30, 0x38));
    p.drawRoundedRect(body, 4, 4);
    p.setBrush(QColor(0x80, 0x80, 0x88));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(body.left() + 9, body.bottom() - 9), 3, 3);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(body, Qt::AlignCenter, "ARM");
}
} // namespace

QPixmap DecorPicture()
{
    QPixmap picture(355, 60);
    // A new pixmap has undefined content until it is filled.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    DrawImageFile(p, QRectF(60, 4, 40, 52));
    DrawArrow(p, 122, 30);
    DrawChip(p, QRectF(205, 10, 90, 40));
    return picture;
}
