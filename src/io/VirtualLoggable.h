#pragma once

#include "dictionaries/IoUnitDictionary.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

// The plot library's sample types; only VirtualLoggable.cpp and the plots
// need their definitions.
class QCPGraphData;
template <class DataType> class QCPDataContainer;

// One channel the data logger can record and plot. Every configured IO is
// one; the logger adds stand-alone channels of its own. The sample container
// is shared with every plot graph that shows the channel.
class VirtualLoggable
{
public:
    VirtualLoggable(int channel, QString alias, IoUnit_e unit);
    // Virtual so that a channel can be released through this interface.
    virtual ~VirtualLoggable() = default;

    virtual int getLoggableChannel() const;
    virtual QString getLoggableAlias() const;
    virtual QList<int> getLoggableFunctions() const;
    virtual IoUnit_e getLoggableUnit() const;
    virtual QString getLoggableDescription() const;

    // Value of the last sample in key order as a double; invalid when empty.
    QVariant getLoggedData() const;

    QSharedPointer<QCPDataContainer<QCPGraphData> > samples;
    int channel;
    QString alias;
    IoUnit_e unit;
};
