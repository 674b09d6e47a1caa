#pragma once

// Stand-ins for the data logger until it is built: the engine the link feeds,
// the read-only view of the newest values and the older logger model. They
// log nothing; they keep the shape the application core, the link and the
// main window use.

#include "comm/LinkInterfaces.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QVariant>

class DriverIoFunctionDictionary;
class IoContainer;
class VirtualLoggable;

class Logger : public QObject, public LoggerLinkIF
{
    Q_OBJECT
public:
    Logger(IoContainer *ioContainer, bool isDualClutch, bool isVantix, QObject *parent = nullptr);

    QMap<int, VirtualLoggable *> getLoggables() const;

    void logReceived(uint timestamp, uint seqNo, RepeatedInt_t loggerData) override;
    void candumpStart() override;
    void candumpStop() override;
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override;

signals:
    void requestLoggerStart(QList<int> channels);
    void requestLoggerStop();

private:
    IoContainer *ioContainer;
};

class LoggableContainer : public QObject
{
    Q_OBJECT
public:
    LoggableContainer(const Logger *logger, QObject *parent = nullptr);

    QVariant getLoggerValueByFunction(int function) const;
    QVariant getCurentTakeupStatus() const;
    int allLoggSize() const;
    QVariant getLoggerValueByChannel(int channel) const;

private:
    const Logger *logger;
};

class LoggerData : public QObject
{
    Q_OBJECT
public:
    LoggerData(const DriverIoFunctionDictionary *dictionary, QObject *parent = nullptr);
};
