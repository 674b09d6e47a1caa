/*
 * Answers the logger's questions about one channel from stored fields. The description is built
 * through the virtual getters, so a subclass that overrides the alias or unit changes it too.
 */
#include "io/VirtualLoggable.h"

#include <qcustomplot.h>

VirtualLoggable::VirtualLoggable(int channel, QString alias, IoUnit_e unit)
    : samples(new QCPDataContainer<QCPGraphData>()), channel(channel), alias(alias), unit(unit)
{
}

int VirtualLoggable::getLoggableChannel() const
{
    return channel;
}

QString VirtualLoggable::getLoggableAlias() const
{
    return alias;
}

QList<int> VirtualLoggable::getLoggableFunctions() const
{
    return {0};
}

IoUnit_e VirtualLoggable::getLoggableUnit() const
{
    return unit;
}

QString VirtualLoggable::getLoggableDescription() const
{
    QString text = getLoggableAlias();
    const QString unitText = IoUnitDictionary::desc(getLoggableUnit())->text;
    // Alias Speed with unit text rpm gives Speed [rpm]; an empty unit text leaves the alias alone.
    if (!unitText.isEmpty())
        text += QStringLiteral(" [%1]").arg(unitText);
    return text;
}

QVariant VirtualLoggable::getLoggedData() const
{
    if (!samples || samples->isEmpty())
        return QVariant();
    return QVariant(double((samples->constEnd() - 1)->value));
}
