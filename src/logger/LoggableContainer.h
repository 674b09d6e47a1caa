#pragma once

#include <QHash>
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
    // The lowest channel carrying the function; -1 when none does.
    int channelOfFunction(int function) const;

    // Function -> lowest channel, built in one walk of the channels and kept
    // while the logger, its channels and the functions bound stay the same:
    // the status bar asks for a dozen functions ten times a second.
    mutable QHash<int, int> m_channelOfFunction;
    mutable const Logger *m_indexLogger = nullptr;
    mutable quint64 m_indexChannels = 0;
    mutable quint64 m_indexFunctions = 0;

    // Guarded: the application core deletes the logger before this view.
    QPointer<const Logger> logger;
};
