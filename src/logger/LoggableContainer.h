#pragma once

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariant>

class Logger;
class VirtualLoggable;
struct IoUnitDesc;

// Read-only view of the logger's newest values, for the status bar and the
// live data window. It keeps nothing itself: every answer is taken from the
// logger at the moment of the call.
class LoggableContainer : public QObject
{
    Q_OBJECT
public:
    LoggableContainer(const Logger *logger, QObject *parent = nullptr);

    int getCurentTakeupStatus() const;
    QMap<int, VirtualLoggable *> allLogg() const;
    int allLoggSize() const;
    QVariant getLoggerValueByChannel(int channel) const;
    IoUnitDesc const *getUnitDesc(int channel) const;
    QVariant getLoggerValueByFunction(int function) const;

private:
    QMap<int, VirtualLoggable *> loggables() const;

    // Guarded: the application core deletes the logger before this view.
    QPointer<const Logger> logger;
};
