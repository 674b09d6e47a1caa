/*
 * Passes each question about the channels on to the Logger, and answers 0, an empty map, a null
 * pointer or an invalid QVariant when there is no logger. A lookup by function goes through
 * channelOfFunction() first, which keeps an index from function to channel, and then reads the
 * value by channel like the other lookups.
 */
#include "logger/LoggableContainer.h"

#include "dictionaries/IoUnitDictionary.h"
#include "io/Io.h"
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

// Needs a living logger: getLoggerValueByFunction() checks for that before the call, since nothing
// in here does. The index is built again when the logger or either revision differs from the one
// it was built for.
int LoggableContainer::channelOfFunction(int function) const
{
    const quint64 channels = logger->loggablesRevision();
    const quint64 functions = Io::functionsRevision();
    if (m_indexLogger != logger.data() || m_indexChannels != channels || m_indexFunctions != functions) {
        m_channelOfFunction.clear();
        // Ascending channel order: the lowest channel carrying a function answers for it.
        const QMap<int, VirtualLoggable *> &map = logger->loggableMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!it.value())
                continue;
            for (int f : it.value()->getLoggableFunctions()) {
                // With a function carried by channels 4 and 9, the walk enters 4 and this test
                // keeps 9 from replacing it.
                if (!m_channelOfFunction.contains(f))
                    m_channelOfFunction.insert(f, it.key());
            }
        }
        m_indexLogger = logger.data();
        m_indexChannels = channels;
        m_indexFunctions = functions;
    }
    return m_channelOfFunction.value(function, -1);
}

QVariant LoggableContainer::getLoggerValueByFunction(int function) const
{
    if (!logger)
        return QVariant();
    const int channel = channelOfFunction(function);
    if (channel < 0)
        return QVariant();
    VirtualLoggable *l = logger->getLoggable(channel);
    return l ? l->getLoggedData() : QVariant();
}
