#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>

// Hands out the plot colours in turn; a colour is never given back.
class ColorFactory : public QObject
{
    Q_OBJECT

public:
    explicit ColorFactory(QObject *parent = nullptr);

    QColor pickColor();

    static const QStringList colorNames;

private:
    int colorIndex = 0;
};
