/*
 * Gives out a fixed list of colours in order, starting over at its end.
 */
#include "logger/ui/ColorFactory.h"

const QStringList ColorFactory::colorNames{QStringLiteral("#0100ff"), QStringLiteral("#863f7a"),
                                           QStringLiteral("#fa0304"), QStringLiteral("#00cb04"),
                                           QStringLiteral("#ff25ff"), QStringLiteral("#ffad29")};

ColorFactory::ColorFactory(QObject *parent)
    : QObject(parent)
{
}

QColor ColorFactory::pickColor()
{
    const QColor color(colorNames.value(colorIndex));
    // Six names: the index runs from 0 to 5, so the seventh pick repeats the first colour.
    colorIndex = (colorIndex + 1) % colorNames.size();
    return color;
}
