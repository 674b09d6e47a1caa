#include "gui/ParamWidgets.h"

#include <climits>

ParamWidgetBool::ParamWidgetBool(QWidget *parent)
    : QCheckBox(parent)
{
}

void ParamWidgetBool::setData(QVariant value)
{
    setChecked(value.toBool());
}

ParamWidgetInt::ParamWidgetInt(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, 15000);
}

void ParamWidgetInt::setData(QVariant value)
{
    setValue(value.toInt());
}

ParamWidgetHex::ParamWidgetHex(QWidget *parent)
    : QSpinBox(parent)
{
    setPrefix(QStringLiteral("0x"));
    setDisplayIntegerBase(16);
    setRange(0, 0x7fffffff);
}

void ParamWidgetHex::setData(QVariant value)
{
    setValue(value.toInt());
}

ParamWidgetPercent::ParamWidgetPercent(QWidget *parent)
    : QSpinBox(parent)
{
    setRange(0, 100);
}

void ParamWidgetPercent::setData(QVariant value)
{
    // Rounded to the nearest percent: a percentage the user entered is stored
    // truncated (40 % as 409), and must show as entered when read back.
    // In 64 bits: a stored value near the int limit must not overflow.
    setValue(int(qBound<qint64>(INT_MIN, qRound64(double(value.toInt()) * 100.0 / 1024.0), INT_MAX)));
}

ParamWidgetEnum::ParamWidgetEnum(QMap<int, QString> options, QWidget *parent)
    : QComboBox(parent)
{
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        addItem(it.value());
}

void ParamWidgetEnum::setData(QVariant value)
{
    const int index = findText(value.toString(), Qt::MatchExactly);
    if (index >= 0)
        setCurrentIndex(index);
}
