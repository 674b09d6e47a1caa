/*
 * Keeps a map from channel number to the plot rect and axis it is drawn on, and starts a
 * semicolon-separated log file with a line of names. Adding writes a channel's entry, while the
 * two removals search the entries by rect. The log file does not depend on the placements: its
 * names come from the caller's list.
 */
#include "logger/LoggerData.h"
#include "base/LogCategories.h"

#include "app/DataFolder.h"

#include <QDateTime>
#include <QDebug>

LoggerData::LoggerData(const DriverIoFunctionDictionary *d, QObject *parent)
    : LoggerDataGuiIF(parent), dictionary(d)
{
}

LoggerData::~LoggerData() = default;

void LoggerData::addChannel(int rect, int channel, int axis)
{
    // Creates the entry when the channel is new; a channel already placed is moved, since it has
    // one entry only.
    LoggablePlacementDesc &placement = placements[channel];
    placement.rect = rect;
    placement.axis = axis;
    qCDebug(lcLogger) << "LoggerData::addChannel: Channel" << channel << "added to rect" << rect << "to axis" << axis;
}

void LoggerData::removeChannel(int rect, int axis)
{
    for (LoggablePlacementDesc &placement : placements) {
        // The entry stays in the map with rect -1, whereas removeChart erases its entries.
        if (placement.rect == rect && placement.axis == axis)
            placement.rect = -1;
    }
}

void LoggerData::removeChart(int rect)
{
    // erase() returns the next entry, so the iterator advances by itself only when nothing was
    // erased.
    for (auto it = placements.begin(); it != placements.end();) {
        if (it->rect == rect)
            it = placements.erase(it);
        else
            ++it;
    }
}

void LoggerData::prependHardcodedChannels(QMap<int, IoDataLoggerIF::Loggable> &channels) const
{
    for (auto it = hardcodedChannels.constBegin(); it != hardcodedChannels.constEnd(); ++it)
        channels.insert(it.key(), it.value());
}

void LoggerData::openLogFile(QList<IoDataLoggerIF::Loggable> loggables)
{
    // The file must be closed before it is renamed. With the name cleared, logFilePath() no longer
    // reports the previous log if the folder lookup fails.
    logFile.close();
    logFile.setFileName(QString());

    QString error;
    const QString dir = DataFolder::subFolder(QString(), QStringLiteral("Logs"), &error);
    qCDebug(lcLogger) << "LOG DIR :" << dir;
    if (dir.isEmpty()) {
        qCDebug(lcLogger) << Q_FUNC_INFO << error;
        return;
    }
    const QString base = QStringLiteral("log-%1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-HHmmss")));
    logFile.setFileName(DataFolder::uniqueFilePath(dir, base, QStringLiteral(".log")));
    if (!logFile.open(QIODevice::WriteOnly)) {
        qCDebug(lcLogger) << Q_FUNC_INFO << "cannot open" << logFile.fileName() << logFile.errorString();
        return;
    }
    // Channels A and B give "#;timestamp;A;B;", with a semicolon after the last name too.
    QString names = QStringLiteral("#;timestamp;");
    for (const IoDataLoggerIF::Loggable &l : loggables)
        names += l.name + QLatin1Char(';');
    logFile.write(names.toUtf8() + '\n');
    logFile.flush();
}
