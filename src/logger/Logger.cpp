#include "logger/Logger.h"

Logger::Logger(IoContainer *container, bool, bool, QObject *parent)
    : QObject(parent), ioContainer(container)
{
}

QMap<int, VirtualLoggable *> Logger::getLoggables() const
{
    return {};
}

void Logger::logReceived(uint, uint, RepeatedInt_t)
{
}

void Logger::candumpStart()
{
}

void Logger::candumpStop()
{
}

void Logger::candump(int, int, int, bool, const std::string &)
{
}

LoggableContainer::LoggableContainer(const Logger *l, QObject *parent)
    : QObject(parent), logger(l)
{
}

QVariant LoggableContainer::getLoggerValueByFunction(int) const
{
    return QVariant();
}

QVariant LoggableContainer::getCurentTakeupStatus() const
{
    return QVariant();
}

int LoggableContainer::allLoggSize() const
{
    return logger ? logger->getLoggables().size() : 0;
}

QVariant LoggableContainer::getLoggerValueByChannel(int) const
{
    return QVariant();
}

LoggerData::LoggerData(const DriverIoFunctionDictionary *, QObject *parent)
    : QObject(parent)
{
}
