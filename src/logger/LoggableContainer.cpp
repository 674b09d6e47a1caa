#include "logger/LoggableContainer.h"

#include "dictionaries/IoUnitDictionary.h"
#include "io/VirtualLoggable.h"
#include "logger/Logger.h"

LoggableContainer::LoggableContainer(const Logger *l, QObject *parent)
    : QObject(parent), logger(l)
{
}

QMap<int, VirtualLoggable *> LoggableContainer::loggables() const
{
    return logger ? logger->getLoggables() : QMap<int, VirtualLoggable *>();
}

int LoggableContainer::getCurentTakeupStatus() const
{
    return logger ? logger->getCurrentTakeupStatus() : 0;
}

QMap<int, VirtualLoggable *> LoggableContainer::allLogg() const
{
    return loggables();
}

int LoggableContainer::allLoggSize() const
{
    return logger ? logger->loggableMap().size() : 0;
}

QVariant LoggableContainer::getLoggerValueByChannel(int channel) const
{
    VirtualLoggable *l = logger ? logger->getLoggable(channel) : nullptr;
    return l ? l->getLoggedData() : QVariant();
}

IoUnitDesc const *LoggableContainer::getUnitDesc(int channel) const
{
    VirtualLoggable *l = logger ? logger->getLoggable(channel) : nullptr;
    return l ? IoUnitDictionary::desc(l->getLoggableUnit()) : nullptr;
}

QVariant LoggableContainer::getLoggerValueByFunction(int function) const
{
    // Ascending channel order: the lowest channel carrying the function answers.
    if (!logger)
        return QVariant();
    for (VirtualLoggable *l : logger->loggableMap()) {
        if (l && l->getLoggableFunctions().contains(function))
            return l->getLoggedData();
    }
    return QVariant();
}
