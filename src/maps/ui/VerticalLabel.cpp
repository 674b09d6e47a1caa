/*
 * Draws a label's text turned by `rotation` degrees and swaps width and height in both size hints,
 * so that a layout reserves a tall, narrow strip.
 */
#include "maps/ui/VerticalLabel.h"

#include <QPainter>

VerticalLabel::VerticalLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
}

QSize VerticalLabel::sizeHint() const
{
    return QLabel::sizeHint().transposed();
}

QSize VerticalLabel::minimumSizeHint() const
{
    return QLabel::minimumSizeHint().transposed();
}

void VerticalLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(palette().brush(QPalette::Current, QPalette::WindowText));
    const QSize hint = sizeHint();
    // The origin moves before the turn, because the painter rotates about it.
    painter.translate(hint.width(), hint.height());
    painter.rotate(rotation);
    painter.translate(-15, -(width() / 2) * 2.25);
    painter.drawText(QRect(0, 0, height(), width()), 0, text());
}
