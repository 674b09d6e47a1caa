#pragma once

#include "comm/LinkInterfaces.h"

#include "logger/LineFile.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVector>

#include <memory>
#include <vector>

class CandumpViewIF;
class Io;
class IoContainer;
class VirtualLoggable;

// The data logger's engine. It chooses the channels the GCU streams, asks the
// link to start and stop the stream, turns every raw value of a data answer
// into a display value in its channel's sample container (shared with the
// plots), keeps the take-up status and writes the log file line by line. It
// also writes the CAN dump file and hands each frame on to the CAN dump window.
class Logger : public QObject, public LoggerLinkIF
{
    Q_OBJECT
public:
    // Driver IO function "outtakeupstatus" (Take-up status).
    static constexpr int TakeupStatusFunction = 157;

    Logger(IoContainer *ioContainer, bool isDualClutch, bool isVantix, QObject *parent = nullptr);
    ~Logger() override;

    // Every current channel by channel number: the logger's own channels and
    // the logged IOs (those of the run while one is in progress).
    QMap<int, VirtualLoggable *> getLoggables() const;
    // Found without rebuilding the channel map: it is rebuilt only when the
    // IOs or the run change.
    VirtualLoggable *getLoggable(int channel) const;
    // The channel map as getLoggables() returns it, without a copy.
    const QMap<int, VirtualLoggable *> &loggableMap() const;
    // Changes whenever the channel map may have changed.
    quint64 loggablesRevision() const;
    // How often the channel map was rebuilt (for tests of the lookup cost).
    int loggableMapBuilds() const { return m_mapBuilds; }
    int getCurrentTakeupStatus() const { return currentTakeupStatus; }
    bool isStarted() const { return started; }

    void clearLoggedData();
    void openLogFile();

    // The CAN dump window every frame is handed to; guarded, so a window that
    // is deleted is never touched. Null for none.
    void setCandumpWidget(CandumpViewIF *window);
    CandumpViewIF *getCandumpWidget() const;

    // Path of the current log / CAN dump file (empty when none was opened).
    QString logFilePath() const { return logFile.fileName(); }
    QString candumpFilePath() const { return candumpFile.fileName(); }

    // LoggerLinkIF
    void candumpStart() override;
    void candumpStop() override;
    void candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data) override;

    // An alias as a field of the log file's names line: a ';' or a line break
    // in it would shift every later column of the file.
    static QString logFieldText(const QString &alias);

public slots:
    void startLogging();
    void stopLogging();
    void logReceived(uint timestamp, uint seqNo, RepeatedInt_t loggerData) override;
    void configLoadEnded();

signals:
    void requestLoggerStart(QList<int> channels);
    void requestLoggerStop();
    void newLogAvailable(double time);
    void configLoadEnd();
    // A log or CAN dump file was closed complete (its path), so that the
    // user learns where it went.
    void logFileClosed(const QString &path);
    void candumpFileClosed(const QString &path);
    // A log or CAN dump file could not be created or written: said at once,
    // while the run goes on (on screen only from then on). `text` says which
    // file, why, and where what it holds ends.
    void logFileFailed(const QString &path, const QString &text);
    void candumpFileFailed(const QString &path, const QString &text);
    // Such a file was removed (or replaced) while it was written, and what it
    // held was written again: `text` says so and where it is now, `path`;
    // `title` names which of the two it was.
    void logFileMoved(const QString &path, const QString &text, const QString &title);
    void candumpFileMoved(const QString &path, const QString &text, const QString &title);
    // Such a file was cut or overwritten in place by another program: `text`
    // says so, where the recording goes on (`path`) and what of it is lost.
    void logFileChanged(const QString &path, const QString &text);
    void candumpFileChanged(const QString &path, const QString &text);
    // Such a file was closed: `text` says where it ends (never "saved").
    void logFileIncomplete(const QString &path, const QString &text);
    void candumpFileIncomplete(const QString &path, const QString &text);

private:
    QList<int> currentIoIds() const;
    static QString fileStamp();
    void closeLogFile();
    void closeCandumpFile();
    // Says a failure of the file once, when it happens.
    void checkLogFile();
    void checkCandumpFile();
    enum class FileKind { Log, Candump };
    // Sees that each open file is still at its path, and keeps it there.
    void keepFilesAtPaths();
    void keepFileAtPath(FileKind kind);
    void updatePlaceWatch();
    // Writes what is queued, after seeing to a file removed or changed under it.
    void flushFile(FileKind kind);
    static QString movedText(FileKind kind, const LineFile &file);
    static QString movedTitle(FileKind kind, const LineFile &file);
    static QString changedText(FileKind kind, const LineFile &file);
    static QString lostText(FileKind kind, const LineFile &file);
    static double logLineMark(const QByteArray &line);
    static double candumpLineMark(const QByteArray &line);
    // `ended`: said as the recording ends, when nothing of it goes on.
    static QString failureText(FileKind kind, const LineFile &file, bool ended);
    static QString endText(FileKind kind, const LineFile &file);
    static QString incompleteText(FileKind kind, const LineFile &file);

    LineFile logFile;
    LineFile candumpFile;
    bool logFailureSaid = false;
    bool candumpFailureSaid = false;
    // The recording in that file has ended (it is being closed, or was).
    bool logEnded = false;
    bool candumpEnded = false;
    // A file removed under a recording is noticed within this watch's period,
    // also while nothing is written to it.
    QTimer placeWatch;
    QElapsedTimer candumpFlushClock;
    // GCU time of the run's first answer; every 32-bit value is a valid time.
    quint32 firstTimestamp = 0;
    bool hasFirstTimestamp = false;
    bool started = false;
    IoContainer *ioContainer;
    QList<int> loggedIoIds;
    // The IOs of loggedIoIds, as of the container's revision.
    QVector<Io *> m_runIos;
    quint64 m_runIosRevision = 0;
    bool m_runIosValid = false;
    std::vector<std::unique_ptr<VirtualLoggable>> virtualLoggables;
    void refreshLoggableMap() const;

    mutable QMap<int, VirtualLoggable *> m_loggableMap;
    mutable QHash<int, VirtualLoggable *> m_byChannel;
    mutable quint64 m_mapContainerRevision = ~quint64(0);
    mutable bool m_mapStarted = false;
    mutable bool m_mapValid = false;
    mutable int m_mapBuilds = 0;
    quint64 m_runRevision = 0;
    CandumpViewIF *candumpWidget = nullptr;
    QPointer<QObject> candumpWidgetGuard;
    int currentTakeupStatus = 0;
};

// Kept here so that the users of the logger find all of its classes in one include.
#include "logger/LoggableContainer.h"
#include "logger/LoggerData.h"
