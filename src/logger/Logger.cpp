/*
 * Turns each answer received during a run into plotted samples and a line of the log file, and
 * each CAN frame into a row of the dump window and a line of the dump file. startLogging() fixes
 * the run's list of IOs, logReceived() matches values to channels by position, and stopLogging()
 * closes the file. Both files are handled alike: opened, appended to, flushed, checked at their
 * path, closed. A timer and flushFile() both lead to keepFileAtPath(), which reports a failed,
 * changed or moved file by signal with a text made here. The map of channels is built on demand
 * and kept until the container or the run state changes.
 */
#include "logger/Logger.h"
#include "base/LogCategories.h"

#include "app/DataFolder.h"
#include "app/StateTracker.h"
#include "dictionaries/IoUnitDictionary.h"
#include "io/Io.h"
#include "io/IoContainer.h"
#include "io/VirtualLoggable.h"
#include "logger/CandumpViewIF.h"

#include <QDateTime>
#include <QDir>
#include <QDebug>

#include <qcustomplot.h>

namespace {

// The default aliases of the GCU's own supply and ignition inputs: the GCU
// reports these in 1/1024 V whatever unit their IO carries. A channel's
// description is its alias, followed by " [<unit>]" for a unit with a text;
// none of these names ends so, so only an alias alone, of a channel whose
// unit has no text, is one of them. Told without making the description:
// it runs for every channel of every answer.
bool isSystemVoltageChannel(const VirtualLoggable &channel, const IoUnitDesc &unit)
{
    if (!unit.text.isEmpty())
        return false;
    const QString alias = channel.getLoggableAlias();
    return alias == QLatin1String("Battery V") || alias == QLatin1String("GCU 5V Out")
           || alias == QLatin1String("IGN status");
}

// As QByteArray::number() writes it, without a byte array of its own.
void appendNumber(QByteArray &line, qint64 value)
{
    // The longest number takes 20 characters: 20 digits for the largest quint64, or 19 digits and
    // a sign for the lowest qint64.
    char digits[24];
    char *const end = digits + sizeof digits;
    char *at = end;
    // The negation is done on the unsigned value, because the lowest qint64 has no positive
    // counterpart and negating it as signed would overflow. For -5 the cast gives 2^64 - 5, and 0
    // minus that wraps to 5.
    quint64 rest = value < 0 ? 0 - quint64(value) : quint64(value);
    // Digits are made from the last to the first, so the buffer fills backwards: 305 stores 5,
    // then 0, then 3. The body runs once before the test, so that 0 is written as "0" and not as
    // nothing.
    do {
        *--at = char('0' + rest % 10);
        rest /= 10;
    } while (rest);
    if (value < 0)
        *--at = '-';
    line.append(at, int(end - at));
}

} // namespace

Logger::Logger(IoContainer *container, bool isDualClutch, bool /*isVantix*/, QObject *parent)
    : QObject(parent), ioContainer(container)
{
    if (container)
        connect(container, &IoContainer::configLoadEnd, this, &Logger::configLoadEnded);
    // The order of this list matters: logReceived() gives the first values of an answer to these
    // entries one after the other. With a dual clutch three values go here, otherwise one, and the
    // IOs take those that follow.
    virtualLoggables.emplace_back(new VirtualLoggable(0, QStringLiteral("CPU load"), IO_UNIT_PERCENT));
    if (isDualClutch) {
        virtualLoggables.emplace_back(new VirtualLoggable(1, QStringLiteral("Clutch A Voltage"), IO_UNIT_VOLT));
        virtualLoggables.emplace_back(new VirtualLoggable(2, QStringLiteral("Clutch B Voltage"), IO_UNIT_VOLT));
    }
    // Both readers return a time in seconds taken from the text of a line, or -1 for a line that
    // carries none. The report texts below treat a mark under 0 as "no time known".
    logFile.setMarkReader(&Logger::logLineMark);
    candumpFile.setMarkReader(&Logger::candumpLineMark);
    // Only set up here; updatePlaceWatch() starts it while a file is open. It finds a removed or
    // changed file within about half a second even when no data arrives to trigger flushFile().
    placeWatch.setInterval(500);
    connect(&placeWatch, &QTimer::timeout, this, &Logger::keepFilesAtPaths);
}

// Both files close with their destruction; no stop request is sent.
Logger::~Logger() = default;

// During a run this is the list taken at its start, so a configuration loaded meanwhile does not
// change which IO a position stands for. Outside a run it follows the container.
QList<int> Logger::currentIoIds() const
{
    if (started)
        return loggedIoIds;
    return ioContainer ? ioContainer->getLoggables() : QList<int>();
}

// Builds the two channel indexes again only when something they depend on has changed. `started`
// is part of the test because currentIoIds() takes its list from another place during a run, which
// the container's revision would not show.
void Logger::refreshLoggableMap() const
{
    const quint64 revision = ioContainer ? ioContainer->revision() : 0;
    if (m_mapValid && revision == m_mapContainerRevision && started == m_mapStarted)
        return;
    m_loggableMap.clear();
    // The virtual channels go in first and the IOs after them. An insert replaces an entry with
    // the same key, so an IO with the channel number of a virtual channel takes its place in the
    // map.
    for (const auto &v : virtualLoggables)
        m_loggableMap.insert(v->getLoggableChannel(), v.get());
    if (ioContainer) {
        for (int id : currentIoIds()) {
            // An id the container no longer holds gives null and gets no entry, so the map can
            // have fewer IOs than the list has ids.
            Io *io = ioContainer->ios.value(id);
            if (io)
                m_loggableMap.insert(io->getLoggableChannel(), io);
        }
    }
    // Holds the same pairs as the map, for lookups by channel number alone. Both are filled in one
    // go, so they cannot disagree.
    m_byChannel.clear();
    m_byChannel.reserve(m_loggableMap.size());
    for (auto it = m_loggableMap.cbegin(); it != m_loggableMap.cend(); ++it)
        m_byChannel.insert(it.key(), it.value());
    m_mapContainerRevision = revision;
    m_mapStarted = started;
    m_mapValid = true;
    // Doubles as the revision that loggablesRevision() hands out. It counts builds, so it also
    // rises when a new build ends up with the same content.
    ++m_mapBuilds;
}

// Returns a copy, which stays as it is when the map is built again. The pointers in it are still
// the logger's and the container's objects.
QMap<int, VirtualLoggable *> Logger::getLoggables() const
{
    refreshLoggableMap();
    return m_loggableMap;
}

// Returns the map itself to spare the copy. A later call of any function that refreshes the map
// can clear and refill it, so a caller must not hold an iterator across such a call.
const QMap<int, VirtualLoggable *> &Logger::loggableMap() const
{
    refreshLoggableMap();
    return m_loggableMap;
}

quint64 Logger::loggablesRevision() const
{
    // The refresh comes first, so that a change of the container since the last call is already
    // counted in the number returned.
    refreshLoggableMap();
    return quint64(m_mapBuilds);
}

VirtualLoggable *Logger::getLoggable(int channel) const
{
    refreshLoggableMap();
    return m_byChannel.value(channel, nullptr);
}

// startLogging() calls this while `started` is still false, so the channels cleared are those the
// container lists now, not those of the run before.
void Logger::clearLoggedData()
{
    const QMap<int, VirtualLoggable *> all = getLoggables();
    for (VirtualLoggable *l : all)
        if (l && l->samples)
            l->samples->clear();
}

QString Logger::fileStamp()
{
    // The fields run from year to second with fixed widths, so file names sort in order of time.
    // `MM` is the month and `mm` the minute. Two calls within one second give the same text, so
    // callers still have to make the name unique.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd-HHmmss"));
}

// Does nothing when no recording is active, so it can be called before every start and at every
// stop. It ends with exactly one of two signals, closed or incomplete, after any report of a
// failure or a change.
void Logger::closeLogFile()
{
    if (!logFile.isActive())
        return;
    // Set before the calls below, because a failure found from here on must be worded for a run
    // that has ended, not for one that goes on.
    logEnded = true;
    // Removed just before the stop: written again first, never called saved where it is not.
    keepFileAtPath(FileKind::Log);
    // The result is kept until the other reports are out. updatePlaceWatch() has to come after the
    // close, since it goes by which files are still open.
    const bool whole = logFile.close();
    updatePlaceWatch();
    checkLogFile();
    // Overwritten where the watch does not look: found by the read-back at the close.
    if (logFile.changedAtClose())
        emit logFileChanged(logFile.fileName(), changedText(FileKind::Log, logFile));
    if (whole)
        emit logFileClosed(logFile.fileName());
    else
        emit logFileIncomplete(logFile.fileName(), incompleteText(FileKind::Log, logFile));
}

// Takes the same steps in the same order as closeLogFile(). candumpStart() relies on it to finish
// the previous dump before the file object is used again.
void Logger::closeCandumpFile()
{
    if (!candumpFile.isActive())
        return;
    candumpEnded = true;
    keepFileAtPath(FileKind::Candump);
    const bool whole = candumpFile.close();
    updatePlaceWatch();
    checkCandumpFile();
    if (candumpFile.changedAtClose())
        emit candumpFileChanged(candumpFile.fileName(), changedText(FileKind::Candump, candumpFile));
    if (whole)
        emit candumpFileClosed(candumpFile.fileName());
    else
        emit candumpFileIncomplete(candumpFile.fileName(), incompleteText(FileKind::Candump, candumpFile));
}

// Reports a failure once per file. flushFile() comes here after every answer, so without the flag
// a full disk would bring the same message for each of them. openLogFile() clears the flag.
void Logger::checkLogFile()
{
    if (!logFile.failed() || logFailureSaid)
        return;
    logFailureSaid = true;
    qCDebug(lcLogger) << "log file failed:" << logFile.fileName() << logFile.reason();
    emit logFileFailed(logFile.fileName(), failureText(FileKind::Log, logFile, logEnded));
}

// The same for the dump, with a flag of its own that candumpStart() clears, so a failure of one
// file does not silence that of the other.
void Logger::checkCandumpFile()
{
    if (!candumpFile.failed() || candumpFailureSaid)
        return;
    candumpFailureSaid = true;
    qCDebug(lcLogger) << "CAN dump file failed:" << candumpFile.fileName() << candumpFile.reason();
    emit candumpFileFailed(candumpFile.fileName(), failureText(FileKind::Candump, candumpFile, candumpEnded));
}

// Run by the timer for both files. The watch is updated last, because a file that failed in these
// calls may no longer be open, and the timer stops when neither is.
void Logger::keepFilesAtPaths()
{
    keepFileAtPath(FileKind::Log);
    keepFileAtPath(FileKind::Candump);
    updatePlaceWatch();
}

// Has the file put right at its path if needed and sends one report. A failure is tested first,
// since the texts for a changed or moved file say that the recording goes on being saved.
void Logger::keepFileAtPath(FileKind kind)
{
    LineFile &file = kind == FileKind::Log ? logFile : candumpFile;
    if (!file.keepAtPath())
        return;
    qCDebug(lcLogger) << "file left its path:" << file.leftPath() << "now" << file.fileName() << file.reason();
    if (file.failed()) {
        if (kind == FileKind::Log)
            checkLogFile();
        else
            checkCandumpFile();
        return;
    }
    // A file that was both changed and replaced is not reported here but as moved below;
    // movedText() then mentions the cut or overwriting when lines were lost with it.
    if (file.changedInPlace() && !file.wasReplaced()) {
        if (kind == FileKind::Log)
            emit logFileChanged(file.fileName(), changedText(kind, file));
        else
            emit candumpFileChanged(file.fileName(), changedText(kind, file));
        return;
    }
    if (kind == FileKind::Log)
        emit logFileMoved(file.fileName(), movedText(kind, file), movedTitle(kind, file));
    else
        emit candumpFileMoved(file.fileName(), movedText(kind, file), movedTitle(kind, file));
}

void Logger::flushFile(FileKind kind)
{
    LineFile &file = kind == FileKind::Log ? logFile : candumpFile;
    // Not one more line into a file that is no longer the recording's:
    // another program's bytes would be overwritten, or lost with the close.
    if (file.disturbed()) {
        keepFileAtPath(kind);
        updatePlaceWatch();
    }
    // Comes after the check of the path, so the pending lines go to the file the recording has
    // now. The check for failure follows for both steps at once: it reports what either of them
    // ran into, and only once.
    file.flush();
    if (kind == FileKind::Log)
        checkLogFile();
    else
        checkCandumpFile();
}

void Logger::updatePlaceWatch()
{
    // One timer serves both files, so it runs on while either is open. A running timer is not
    // started again: that would begin its interval anew and put off the next look with each call.
    if (logFile.isOpen() || candumpFile.isOpen()) {
        if (!placeWatch.isActive())
            placeWatch.start();
    } else {
        placeWatch.stop();
    }
}

// Another file or a link at its path (a rename over it, `sed -i`) is not a removal.
QString Logger::movedTitle(FileKind kind, const LineFile &file)
{
    const QString what = kind == FileKind::Log ? QStringLiteral("Log file") : QStringLiteral("CAN dump file");
    // A link in the way counts as a removal here, as in movedText(), where that case also begins
    // with "was removed". Title and text must keep to the same choice.
    const bool replaced = file.wasReplaced() && file.linkInTheWay().isEmpty();
    return what + (replaced ? QStringLiteral(" replaced") : QStringLiteral(" removed"));
}

// The text has two halves: what happened at the old path, and where the recording is now. Both
// test for a link in the way before wasReplaced(), so that they always speak of the same case.
QString Logger::movedText(FileKind kind, const LineFile &file)
{
    const bool log = kind == FileKind::Log;
    const QString what = log ? QStringLiteral("log file") : QStringLiteral("CAN dump file");
    const QString recording = log ? QStringLiteral("run") : QStringLiteral("dump");
    const QString left = QDir::toNativeSeparators(file.leftPath());
    const QString now = QDir::toNativeSeparators(file.fileName());
    QString happened;
    if (!file.linkInTheWay().isEmpty())
        happened = QStringLiteral("The %1 %2 was removed while the %3 was being recorded, and its folder %4 was replaced "
                                  "by a link to %5, which leads to no folder. That link was left as it is.")
                       .arg(what, left, recording, QDir::toNativeSeparators(file.linkInTheWay()),
                            QDir::toNativeSeparators(file.linkTarget()));
    else if (file.wasReplaced())
        happened = QStringLiteral("The %1 %2 was replaced by %3 while the %4 was being recorded. That %5 was left as it "
                                  "is.")
                       .arg(what, left, file.inTheWay(), recording, file.inTheWayNoun());
    else
        happened = QStringLiteral("The %1 %2 was removed while the %3 was being recorded.%4")
                       .arg(what, left, recording,
                            file.folderMadeAgain() ? QStringLiteral(" Its folder was gone as well and was made again.")
                                                   : QString());
    // Cut or overwritten before it went: what it held is not the recording's.
    if (file.linesLostNow() > 0)
        return QStringLiteral("%1 It had been cut or overwritten by another program before.\n\nWhat the %2 records from "
                              "now on is written to %3, and the %2 goes on being saved there.%4")
            .arg(happened, recording, now, lostText(kind, file));
    // Reached only when no line was lost, which is what allows the sentences below to say "All".
    // With lost lines the function has returned above, with lostText() in their place.
    QString where;
    if (!file.linkInTheWay().isEmpty())
        where = QStringLiteral("All the %1 had recorded was written to %2, in a folder made beside the link, and the %1 "
                               "goes on being saved there.")
                    .arg(recording, now);
    else if (file.wasReplaced())
        where = QStringLiteral("All the %1 had recorded was written to %2, and the %1 goes on being saved there.")
                    .arg(recording, now);
    else
        where = QStringLiteral("All the %1 had recorded was written back to it, and the %1 goes on being saved there.")
                    .arg(recording);
    return happened + QStringLiteral("\n\n") + where;
}

// Joins two parts: `how` tells what the other program did to the file, and `goesOn` tells what
// became of the recording. The kind only selects words: run or dump, lines or frames, run time or
// GCU time.
QString Logger::changedText(FileKind kind, const LineFile &file)
{
    const bool log = kind == FileKind::Log;
    const QString what = log ? QStringLiteral("log file") : QStringLiteral("CAN dump file");
    const QString recording = log ? QStringLiteral("run") : QStringLiteral("dump");
    const QString time = log ? QStringLiteral("of the run") : QStringLiteral("GCU time");
    const QString left = QDir::toNativeSeparators(file.leftPath());
    const QString now = QDir::toNativeSeparators(file.fileName());
    // The bytes beyond those the recording wrote: 1250 found and 1000 written give 250. Used only
    // for a file that was appended to or made larger; for a cut file the difference would be
    // negative.
    const QString added = QString::number(file.sizeFound() - file.sizeWritten());
    QString how;
    switch (file.change()) {
    case LineFile::Change::Emptied:
        how = QStringLiteral("was emptied by another program while the %1 was being recorded.").arg(recording);
        break;
    case LineFile::Change::CutAndOverwritten: {
        // With no line kept, only byte counts are given, because not even the channel names can
        // then be said to be there. Otherwise the count of lines is given, which tells a user more
        // than bytes.
        const QString held = file.linesKeptThere() == 0
                                 ? QStringLiteral("it holds %1 of the %2 bytes written to it.")
                                       .arg(file.sizeFound())
                                       .arg(file.sizeWritten())
                             : log ? QStringLiteral("it holds the run's channel names and the first %1 of the %2 "
                                                    "lines of values written to it as they were written.")
                                         .arg(file.linesKeptThere())
                                         .arg(file.dataLinesWritten())
                                   : QStringLiteral("it holds the first %1 of the %2 frames written to it as they "
                                                    "were written.")
                                         .arg(file.linesKeptThere())
                                         .arg(file.dataLinesWritten());
        // A mark below 0 means that no time is known for the changed lines, so the range is left
        // out instead of printing a negative number. The same test guards the range for
        // OverwrittenInPart.
        const QString changed = file.changedFromMark() < 0
                                    ? QStringLiteral("Some of its lines before the cut are no longer as they were "
                                                     "written.")
                                    : QStringLiteral("Some of its lines from %1 s to %2 s %3, before the cut, are no "
                                                     "longer as they were written.")
                                          .arg(QString::number(file.changedFromMark(), 'f', 3),
                                               QString::number(file.changedToMark(), 'f', 3), time);
        how = QStringLiteral("was cut short and overwritten in part by another program while the %1 was being "
                             "recorded: %2 %3")
                  .arg(recording, held, changed);
        break;
    }
    case LineFile::Change::CutShort:
        // As above: bytes when no line was kept, lines of values or frames otherwise.
        if (file.linesKeptThere() == 0)
            how = QStringLiteral("was cut short by another program while the %1 was being recorded: it holds %2 of "
                                 "the %3 bytes written to it.")
                      .arg(recording)
                      .arg(file.sizeFound())
                      .arg(file.sizeWritten());
        else if (log)
            how = QStringLiteral("was cut short by another program while the run was being recorded: it holds the "
                                 "run's channel names and the first %1 of the %2 lines of values written to it.")
                      .arg(file.linesKeptThere())
                      .arg(file.dataLinesWritten());
        else
            how = QStringLiteral("was cut short by another program while the dump was being recorded: it holds the "
                                 "first %1 of the %2 frames written to it.")
                      .arg(file.linesKeptThere())
                      .arg(file.dataLinesWritten());
        break;
    case LineFile::Change::Overwritten:
        how = QStringLiteral("was overwritten by another program while the %1 was being recorded: it holds %2 bytes "
                             "that are not the %1's.")
                  .arg(recording)
                  .arg(file.sizeFound());
        break;
    case LineFile::Change::OverwrittenInPart:
        how = file.changedFromMark() < 0
                  ? QStringLiteral("was overwritten in part by another program while the %1 was being recorded: some "
                                   "of its lines are no longer as they were written.")
                        .arg(recording)
                  : QStringLiteral("was overwritten in part by another program while the %1 was being recorded: some "
                                   "of its lines from %2 s to %3 s %4 are no longer as they were written.")
                        .arg(recording, QString::number(file.changedFromMark(), 'f', 3),
                             QString::number(file.changedToMark(), 'f', 3), time);
        break;
    case LineFile::Change::AppendedTo:
        how = QStringLiteral("was appended to by another program while the %1 was being recorded: it holds all the "
                             "%1 had written to it, and %2 bytes more after that.")
                  .arg(recording, added);
        break;
    case LineFile::Change::Grown:
        how = QStringLiteral("was made larger by another program while the %1 was being recorded: it holds all the "
                             "%1 had written to it, and %2 bytes of zeros after that.")
                  .arg(recording, added);
        break;
    // Takes StartOverwritten, which has no case of its own, and any other value not listed. A new
    // kind of change needs its own case, or it will be described as an overwritten start.
    default:
        how = QStringLiteral("had its start overwritten by another program while the %1 was being recorded.")
                  .arg(recording);
        break;
    }
    QString goesOn;
    // Tested first because the recording has ended by then: the other three texts all say that it
    // goes on being saved somewhere.
    if (file.changedAtClose())
        goesOn = QStringLiteral("This was found when the %1 ended. The rest of the file is as the %1 recorded it; no "
                                "other copy of those lines is kept.")
                     .arg(recording);
    else if (file.linesLostNow() == 0)
        goesOn = QStringLiteral("All the %1 had recorded was written to %2, and the %1 goes on being saved there.")
                     .arg(recording, now);
    else if (log)
        goesOn = QStringLiteral("The run's channel names and all it records from now on are written to %1, and the "
                                "run goes on being saved there.%2")
                     .arg(now, lostText(kind, file));
    else
        goesOn = QStringLiteral("Every frame the dump records from now on is written to %1, and the dump goes on "
                                "being saved there.%2")
                     .arg(now, lostText(kind, file));
    // All four texts are filled in with one call, so a "%1" that happens to stand in a path stays
    // as it is. With chained calls the next one would take it for a place to fill.
    return QStringLiteral("The %1 %2 %3 That file was left as it is.\n\n%4").arg(what, left, how, goesOn);
}

// What became of the lines that are no longer in the recording's file: only
// those that no file holds are lost.
QString Logger::lostText(FileKind kind, const LineFile &file)
{
    const int lost = file.linesLostNow();
    // Callers add the result straight to their last sentence without a test of their own. So
    // nothing lost gives an empty text, and the others begin with the blank line that sets them
    // apart.
    if (lost == 0)
        return QString();
    const bool log = kind == FileKind::Log;
    const auto at = [](double mark) { return QString::number(mark, 'f', 3); };
    const bool cut = file.change() == LineFile::Change::CutShort || file.change() == LineFile::Change::CutAndOverwritten;
    // The detailed account is for a cut file that still stands at its old path and holds at least
    // some lines. A file cut to nothing, or replaced afterwards, falls through to the single
    // sentence at the end.
    if (cut && !file.wasReplaced() && (file.linesKeptThere() > 0 || file.linesLeftThere() > 0)) {
        // From the start: the lines as written, those the cut went through or
        // another write changed, and those after the cut.
        QStringList said;
        if (file.linesKeptThere() > 0)
            said << (log ? QStringLiteral("The %1 lines of values from %2 s to %3 s of the run are left in that file "
                                          "as they were written.")
                         : QStringLiteral("The %1 frames from %2 s to %3 s GCU time are left in that file as they were "
                                          "written."))
                        .arg(file.linesKeptThere())
                        .arg(at(file.keptFromMark()), at(file.keptToMark()));
        // These lines lie between the ones known to be unchanged and the cut. What can be said of
        // them depends on the three tests below.
        const int left = file.linesLeftThere();
        const QString after = file.linesKeptThere() > 0 ? QStringLiteral(" after them") : QString();
        // Known changes come first, then a single line cut through, then lines that could not be
        // checked. One line cut through gets a sentence in the singular; with 3 lines the last
        // branch is used and adds ", the last of them cut through".
        if (left > 0 && file.leftChanged())
            said << (log ? QStringLiteral("The %1 lines of values%2 up to the cut are left in that file as the other "
                                          "program left it, some of them no longer as they were written; no other "
                                          "copy of them is kept.")
                         : QStringLiteral("The %1 frames%2 up to the cut are left in that file as the other program "
                                          "left it, some of them no longer as they were written; no other copy of "
                                          "them is kept."))
                        .arg(left)
                        .arg(after);
        else if (left == 1 && file.leftCutThrough())
            said << (log ? QStringLiteral("The line of values%1 is left in that file cut through: the part of it "
                                          "before the cut is there, the rest is not; no other copy of it is kept.")
                         : QStringLiteral("The frame%1 is left in that file cut through: the part of it before the "
                                          "cut is there, the rest is not; no other copy of it is kept."))
                        .arg(after);
        else if (left > 0)
            said << (log ? QStringLiteral("The %1 lines of values%2 up to the cut are left in that file%3; they could "
                                          "not be checked against what was written, and no other copy of them is "
                                          "kept.")
                         : QStringLiteral("The %1 frames%2 up to the cut are left in that file%3; they could not be "
                                          "checked against what was written, and no other copy of them is kept."))
                        .arg(left)
                        .arg(after,
                             file.leftCutThrough() ? QStringLiteral(", the last of them cut through") : QString());
        // Uses linesGone() and not `lost`, since the lines still in the file have been accounted
        // for in the sentences before.
        if (file.linesGone() > 0)
            said << QStringLiteral("The %1 it had recorded after them, up to %2 s, are lost: no copy of them is left.")
                        .arg(file.linesGone())
                        .arg(at(file.lostToMark()));
        return QStringLiteral("\n\n") + said.join(QLatin1Char(' '));
    }
    const QString recorded = log ? QStringLiteral("%1 lines of values it had recorded, from %2 s to %3 s of the run")
                                 : QStringLiteral("%1 frames it had recorded, from %2 s to %3 s GCU time");
    // Only written over: the rest stays in that file, for whoever can pick
    // it out from there.
    const bool overwritten = file.change() == LineFile::Change::StartOverwritten
                             || file.change() == LineFile::Change::OverwrittenInPart;
    // Lines that were only written over may still be partly readable in the old file, so they are
    // called lost only when that file was replaced. An emptied file also comes here and gets the
    // second text.
    const QString fate = overwritten && !file.wasReplaced()
                             ? QStringLiteral("are left in that file as the other program left it; no other copy of "
                                              "them is kept.")
                             : QStringLiteral("are lost: they were in that file, and no copy of them is left.");
    return QStringLiteral("\n\nThe %1, %2")
        .arg(recorded.arg(lost).arg(at(file.lostFromMark()), at(file.lostToMark())), fate);
}

// The run time of a data line, as written ("seq;ms;…"); none for a header line.
double Logger::logLineMark(const QByteArray &line)
{
    const QList<QByteArray> fields = line.split(';');
    // The count is tested first, so that field 1 exists when it is read below. The three signs are
    // the first fields of the header lines LogContainer knows: names, units and time origin.
    if (fields.size() < 2 || fields.at(0) == "#" || fields.at(0) == "^" || fields.at(0) == "$")
        return -1;
    bool ok = false;
    const quint32 d = fields.at(1).toUInt(&ok);
    // The file holds the difference modulo 2^32, so it is read as signed again, the way
    // logReceived() makes its plot time. A line "3;1500;20;" gives 1.5 s.
    return ok ? qint32(d) * 0.001 : -1;
}

// The GCU time of a frame line, as written ("(seconds) can…").
double Logger::candumpLineMark(const QByteArray &line)
{
    const int close = line.indexOf(')');
    if (!line.startsWith('(') || close < 0)
        return -1;
    bool ok = false;
    // `close` - 1 is the length of the text between the brackets. In "(12.345000) can0 123#00" the
    // bracket closes at index 10, so 9 characters from index 1 are taken and give 12.345.
    const double t = line.mid(1, close - 1).toDouble(&ok);
    return ok ? t : -1;
}

// Says what a file holds after a failure. The tests go from no file at all to one with data, and
// each relies on those before it: line counts are used only once it is known that a file was made
// and not lost.
QString Logger::endText(FileKind kind, const LineFile &file)
{
    if (file.fileName().isEmpty())
        return QStringLiteral("No file was made.");
    if (file.lost())
        return QStringLiteral("Nothing of it is on the disk.");
    if (!file.made())
        return QStringLiteral("No file was made.");
    if (file.wholeLines() == 0)
        return QStringLiteral("The file is empty.");
    // Whole lines without any time among them are the header lines, so there is no last moment to
    // name.
    if (file.lastMark() < 0)
        return QStringLiteral("It holds the channel names only, no values.");
    const QString time = QString::number(file.lastMark(), 'f', 3);
    const QString size = QStringLiteral("%1 lines, %2 bytes").arg(file.wholeLines()).arg(file.wholeBytes());
    if (kind == FileKind::Log)
        return QStringLiteral("It ends with the values at %1 s of the run (%2), its last line whole.").arg(time, size);
    return QStringLiteral("It ends with the frame at %1 s GCU time (%2), its last line whole.").arg(time, size);
}

// Chooses between three messages: the file was never made, it could not be checked at the end, or
// writing it failed. `ended` decides whether the text may say that the recording goes on.
QString Logger::failureText(FileKind kind, const LineFile &file, bool ended)
{
    const QString what = kind == FileKind::Log ? QStringLiteral("log file") : QStringLiteral("CAN dump file");
    const QString recording = kind == FileKind::Log ? QStringLiteral("run") : QStringLiteral("dump");
    const QString path = QDir::toNativeSeparators(file.fileName());
    // Without a path only the kind of file is named, which avoids a gap in the sentence.
    const QString which = path.isEmpty() ? QStringLiteral("The %1").arg(what)
                                         : QStringLiteral("The %1 %2").arg(what, path);
    // A lost file is kept out of this branch, because endText() has its own words for it and
    // "could not be made" would be wrong.
    if (!file.made() && !file.lost()) {
        // Never made: nothing of the recording reaches the disk.
        const QString unsaved = kind == FileKind::Log
                                    ? QStringLiteral("The run goes on on screen, but none of it is saved.")
                                    : QStringLiteral("The dump goes on in its window, but none of it is saved.");
        const QString none = path.isEmpty() ? QStringLiteral("No %1 could be made").arg(what)
                                            : QStringLiteral("The %1 %2 could not be made").arg(what, path);
        return QStringLiteral("%1: %2.\n\n%3").arg(none, file.reason(), unsaved);
    }
    // Found as the recording ends: nothing goes on any more, on screen or on the disk.
    if (ended && file.unreadAtClose())
        return QStringLiteral("%1 could not be checked when the %2 ended: %3.\n\n%4\n\nThe check could not read the "
                              "file, so it is not said to be saved: what it holds may not be what the %2 recorded.")
            .arg(which, recording, file.reason(), endText(kind, file));
    // Once the recording has ended, both kinds share one sentence; the other two promise that
    // something goes on.
    const QString goesOn = ended ? QStringLiteral("The %1 has ended, and its file is not said to be saved.").arg(recording)
                           : kind == FileKind::Log
                               ? QStringLiteral("The run goes on on screen, but nothing more of it is saved.")
                               : QStringLiteral("The dump goes on in its window, but nothing more of it is saved.");
    return QStringLiteral("%1 could not be written: %2.\n\n%3\n\n%4")
        .arg(which, file.reason(), endText(kind, file), goesOn);
}

// The short counterpart of failureText(), kept to one line without paragraphs because it is meant
// for the status bar.
QString Logger::incompleteText(FileKind kind, const LineFile &file)
{
    const QString what = kind == FileKind::Log ? QStringLiteral("Log") : QStringLiteral("CAN dump");
    const QString path = QDir::toNativeSeparators(file.fileName());
    if (!file.made() && !file.lost())
        return QStringLiteral("%1 not saved: no file could be made (%2).").arg(what, file.reason());
    // The verdict first: where the status bar has room for little, it is what shows.
    const QString where = path.isEmpty() ? QStringLiteral("(%1)").arg(file.reason())
                                         : QStringLiteral("%1 (%2)").arg(path, file.reason());
    return QStringLiteral("%1 not saved whole: %2. %3").arg(what, where, endText(kind, file));
}

// Makes a new file and writes the two header lines. Every way out without a file goes through
// checkLogFile(), so the user hears of it, while startLogging() carries on.
void Logger::openLogFile()
{
    closeLogFile();
    logFile.reset();
    // Cleared only after the close above: closeLogFile() sets `logEnded` and may set
    // `logFailureSaid` for the previous file. Cleared earlier, the new file would start with the
    // old one's state.
    logFailureSaid = false;
    logEnded = false;

    const QString serial = StateTracker::instance().connectedGcuSerial;
    QString error;
    const QString dir = DataFolder::subFolder(serial, QStringLiteral("Logs"), &error);
    qCDebug(lcLogger) << "LOG DIR :" << dir;
    if (dir.isEmpty()) {
        // The run goes on without a file: samples are still stored and plotted.
        qCDebug(lcLogger) << Q_FUNC_INFO << error;
        logFile.refuse(error);
        checkLogFile();
        return;
    }
    // Never the name of an existing file: two runs within one second would
    // otherwise empty the first run's log.
    const QString base = QStringLiteral("%1-log-%2").arg(DataFolder::safePathComponent(serial), fileStamp());
    if (!logFile.open(DataFolder::uniqueFilePath(dir, base, QStringLiteral(".log")))) {
        qCDebug(lcLogger) << Q_FUNC_INFO << "cannot open" << logFile.fileName() << logFile.reason();
        checkLogFile();
        return;
    }

    const QMap<int, VirtualLoggable *> all = getLoggables();
    // LogContainer takes names from the third field of the "#" line but units from the second
    // field of the "^" line, so "timestamp" has no counterpart below it. Two channels give
    // "#;timestamp;A;B;" and "^;1;2;". One loop fills both lines, which keeps the n-th unit with
    // the n-th name.
    QString names = QStringLiteral("#;timestamp;");
    QString units = QStringLiteral("^;");
    for (VirtualLoggable *l : all) {
        names += logFieldText(l->getLoggableAlias()) + QLatin1Char(';');
        units += QString::number(int(l->getLoggableUnit())) + QLatin1Char(';');
    }
    logFile.append(names.toUtf8() + '\n');
    logFile.append(units.toUtf8() + '\n');
    // Written out at once, so that a run that never gets an answer still leaves a file with its
    // channel names, and a disk that cannot be written shows up at the start.
    logFile.flush();
    checkLogFile();
    updatePlaceWatch();
}

void Logger::startLogging()
{
    if (started) {
        // A second start would split one run over two files; the run goes on.
        qCDebug(lcLogger) << Q_FUNC_INFO << "already logging";
        return;
    }
    // Old samples go first: the time axis starts at 0 again with each run, and new points would
    // otherwise mix with those of the last run.
    clearLoggedData();
    openLogFile();

    // The request names the virtual channels first and the IOs after them. logReceived() hands out
    // the values in that same order, so the two must be changed together.
    QList<int> channels;
    for (const auto &v : virtualLoggables)
        channels << v->getLoggableChannel();
    // Fixed for the whole run: the values of an answer carry no channel numbers and are matched to
    // this list by position.
    loggedIoIds = ioContainer ? ioContainer->getLoggables() : QList<int>();
    for (int id : qAsConst(loggedIoIds)) {
        Io *io = ioContainer->ios.value(id);
        if (io)
            channels << io->getLoggableChannel();
    }
    started = true;
    // The looked-up IOs belong to the previous run's list. The container's revision may be
    // unchanged while the list is a new one, so it cannot be left to the revision test in
    // logReceived().
    m_runIosValid = false;
    m_mapValid = false; // the run's own IO list from now on
    // Sent last, so that a slot called directly finds the run's list and `started` already in
    // place.
    emit requestLoggerStart(channels);
}

void Logger::stopLogging()
{
    // Cleared before anything else, so that answers still arriving are dropped by logReceived()
    // and do not reach a file that is being closed.
    started = false;
    m_mapValid = false;
    emit requestLoggerStop();
    closeLogFile();
    // The next run takes its time origin from its own first answer. startLogging() does not clear
    // this flag, so it depends on this line.
    hasFirstTimestamp = false;
}

// Each answer is one moment for all channels: a sequence number, a GCU time and the values in the
// order requested. It becomes one line of the file and one sample per channel found, all with the
// same time.
void Logger::logReceived(uint timestamp, uint seqNo, RepeatedInt_t loggerData)
{
    if (!started)
        return;
    if (!hasFirstTimestamp) {
        firstTimestamp = timestamp;
        hasFirstTimestamp = true;
    }
    // GCU time counts milliseconds and wraps at 2^32. The file keeps the
    // difference as it is (modulo 2^32); the plot reads it as signed, as the
    // log viewer reads the file: a time just below the origin is a little
    // negative, not 49 days later, and a run across the wrap goes on.
    const quint32 d = quint32(timestamp) - firstTimestamp;
    // With the first answer at 4294967290 ms and this one at 10 ms, after the wrap, `d` is 16 and
    // the time 0.016 s. An answer 5 ms before the first gives 4294967291 for `d`, which reads as
    // -0.005 s.
    const double x = qint32(d) * 0.001;

    // Built as the bytes written, without a format string or a text to
    // encode: it runs for every channel of every answer.
    QByteArray line;
    // Room for the longest line, so it grows without another allocation. Two numbers of 10 digits,
    // their ';' and the line break take 23 bytes, and a value such as -2147483648 takes 11 and its
    // ';'. Three values reserve 60 bytes.
    line.reserve(24 + loggerData.size() * 12);
    appendNumber(line, seqNo);
    line += ';';
    appendNumber(line, d);
    line += ';';
    // The run's IOs, looked up again only when the container's IOs changed.
    if (ioContainer && (!m_runIosValid || m_runIosRevision != ioContainer->revision())) {
        m_runIos.resize(loggedIoIds.size());
        // Index i stays the place of the i-th id of the run, also when that IO is gone and the
        // pointer is null. Leaving such entries out would move all later IOs to the wrong values.
        for (int i = 0; i < loggedIoIds.size(); ++i)
            m_runIos[i] = ioContainer->ios.value(loggedIoIds.at(i));
        m_runIosRevision = ioContainer->revision();
        m_runIosValid = true;
    }
    auto virtualIt = virtualLoggables.cbegin();
    int ioIndex = 0;
    // The value goes into the line before any of the skips below, so the file also keeps values
    // that have no channel here. With one virtual channel and two IOs, the first of four values is
    // the CPU load, the next two go to the IOs, and the fourth is only written.
    for (const int32_t raw : loggerData) {
        // Written exactly: a shortened form would lose digits of large values.
        appendNumber(line, raw);
        line += ';';

        if (virtualIt != virtualLoggables.cend()) {
            VirtualLoggable *v = virtualIt->get();
            ++virtualIt;
            const IoUnitDesc *unit = IoUnitDictionary::desc(v->getLoggableUnit());
            v->samples->add(QCPGraphData(x, unit->factor * (double(raw) / double(unit->divider))));
            continue;
        }
        if (ioIndex >= loggedIoIds.size())
            continue;
        Io *io = ioContainer ? m_runIos.at(ioIndex) : nullptr;
        // Moved on before the test for null, so a missing IO uses up its own value and the next
        // one still gets the right one.
        ++ioIndex;
        if (!io)
            continue;
        // Kept as the raw value, not scaled like the sample below.
        if (io->getLoggableFunctions().contains(TakeupStatusFunction))
            currentTakeupStatus = raw;
        const IoUnitDesc *unit = IoUnitDictionary::desc(io->getLoggableUnit());
        // The factor is 1/1024: a raw value of 12288 is plotted as 12 V. For other channels the
        // divider and factor of the unit apply.
        const double value = isSystemVoltageChannel(*io, *unit)
                                 ? raw * 0.0009765625
                                 : double(raw) / double(unit->divider) * unit->factor;
        io->samples->add(QCPGraphData(x, value));
    }

    // Sent after the loop, so that a plot drawn in response finds the samples of all channels up
    // to the same time.
    emit newLogAvailable(x);

    line += '\n';
    // A run whose file could not be made, or was given up later, ends here for each answer; its
    // samples are already stored.
    if (logFile.isOpen()) {
        // Each answer reaches the disk as it comes: a run cut short (the
        // GCU pulled, the program ended) keeps all it recorded.
        logFile.append(line, qint32(d) * 0.001);
        flushFile(FileKind::Log);
    }
}

// Keeps an alias within one field of one line. LogContainer splits at every ';', so an alias "a;b"
// written as it is would count as two names and shift all that follow; it becomes "a,b". A line
// break would end the names line early.
QString Logger::logFieldText(const QString &alias)
{
    QString text = alias;
    for (QChar &c : text)
        if (c == QLatin1Char(';') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            c = QLatin1Char(',');
    return text;
}

void Logger::configLoadEnded()
{
    emit configLoadEnd();
}

// ------------------------------------------------------------------ CAN dump

void Logger::setCandumpWidget(CandumpViewIF *window)
{
    candumpWidget = window;
    // getCandumpWidget() goes by this guard and not by the plain pointer. A window that is not a
    // QObject leaves it null and is treated as no window at all; passing null takes the window
    // away.
    candumpWidgetGuard = dynamic_cast<QObject *>(window);
    if (window && !candumpWidgetGuard)
        qCWarning(lcLogger) << Q_FUNC_INFO << "CRITICAL: the CAN dump window is not a QObject; frames are not shown";
}

CandumpViewIF *Logger::getCandumpWidget() const
{
    return candumpWidgetGuard ? candumpWidget : nullptr;
}

void Logger::candumpStart()
{
    // A second confirmation starts a new file; the previous one stays complete.
    closeCandumpFile();
    candumpFlushClock.invalidate(); // the first frame of a dump reaches the disk at once
    // Must follow the close above, which still needs the old file's name and state for its
    // reports. The same goes for the two flags below.
    candumpFile.reset();
    candumpFailureSaid = false;
    candumpEnded = false;

    const QString serial = StateTracker::instance().connectedGcuSerial;
    QString error;
    const QString dir = DataFolder::subFolder(serial, QStringLiteral("Candumps"), &error);
    if (dir.isEmpty()) {
        qCDebug(lcLogger) << Q_FUNC_INFO << error;
        candumpFile.refuse(error);
        checkCandumpFile();
        return;
    }
    const QString base = QStringLiteral("%1-can-%2").arg(DataFolder::safePathComponent(serial), fileStamp());
    // A failed open does not return early: updatePlaceWatch() goes by the files that are open, so
    // it starts nothing for this one.
    if (!candumpFile.open(DataFolder::uniqueFilePath(dir, base, QStringLiteral(".candump")))) {
        qCDebug(lcLogger) << Q_FUNC_INFO << "cannot open" << candumpFile.fileName() << candumpFile.reason();
        checkCandumpFile();
    }
    updatePlaceWatch();
}

void Logger::candumpStop()
{
    closeCandumpFile();
}

void Logger::candump(int canId, int timestamp, int msgId, bool isExtended, const std::string &data)
{
    if (candumpFile.isOpen()) {
        // "(seconds) can<bus> <id>#<hex>", built without a format string: it runs per frame.
        QByteArray line;
        line.reserve(48 + int(data.size()) * 2);
        line += '(';
        // The time is the GCU's own, read as unsigned, and not counted from the start of the dump:
        // 1234567 ms is written as "1234.567000". candumpLineMark() reads this form back.
        line += QByteArray::number(quint32(timestamp) / 1000.0, 'f', 6);
        line += ") can";
        line += QByteArray::number(canId);
        line += ' ';
        const QByteArray id = QByteArray::number(uint(msgId), 16);
        // Short ids are filled up with spaces on the left to three characters, so 0x7f becomes "
        // 7f"; longer ones are written in full.
        if (id.size() < 3)
            line += QByteArray(3 - id.size(), ' ');
        line += id;
        line += '#';
        // The byte array only refers to the frame's data without copying it, which is enough
        // because toHex() makes its result at once. Each byte gives two digits, zero bytes
        // included.
        line += QByteArray::fromRawData(data.data(), int(data.size())).toHex();
        line += '\n';
        candumpFile.append(line, quint32(timestamp) / 1000.0);
        // Written through to the disk every so often rather than per frame;
        // stopping the dump closes (and so flushes) the file.
        if (!candumpFlushClock.isValid() || candumpFlushClock.elapsed() >= 100) {
            // Runs only when a frame arrives, at most about ten times a second. Frames appended in
            // between wait for the next frame after the 100 ms, or for the close if the bus falls
            // silent.
            flushFile(FileKind::Candump);
            candumpFlushClock.start();
        }
    }
    // Outside the test for an open file, so frames are shown even when no dump file could be made.
    if (CandumpViewIF *window = getCandumpWidget())
        window->addRow(canId, timestamp, msgId, isExtended, data);
}
