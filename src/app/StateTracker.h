#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

// Link state everybody may look at: whether a GCU with accepted firmware is
// connected, whether live tuning is on, and the serial number of the GCU.
// Live tuning only exists while connected: connecting switches it on unless
// the model is not known to be the GCU's (below), disconnecting switches it
// off. There is one instance, instance(); the window code names it
// AppManager::st.
class GcuContent;

class StateTracker : public QObject
{
    Q_OBJECT

public:
    StateTracker() = default;
    ~StateTracker() override = default;

    // The one tracker, made on first use, so a caller during static
    // initialisation of another library finds it built.
    static StateTracker &instance();

    // USB serial number of the port on connecting, or the gcuNo of a decoded
    // configuration; kept across disconnections.
    QString connectedGcuSerial;
    bool liveTuningEnabled = false;
    bool gcuConnected = false;
    // Whether live tuning may come on, and why not, are what the connected
    // GCU holds and runs (GcuContent, read at each connection), not a copy
    // kept here. Without one (code and tests with no application manager)
    // nothing holds it back.
    void setGcuContent(const GcuContent *content);
    bool liveTuningMayComeOn() const;
    // Why live tuning is off while connected, in the user's words ("GCU X
    // holds a configuration for Y"), and what brings it back; empty when
    // not known.
    QString liveTuningOffReason() const;
    QString liveTuningWayBack() const;
    // The short note for live tuning off while connected, naming the way
    // back (GcuContent decides it; without one, a send or a download).
    static const QString OffSendOrDownloadText;
    static const QString OffSendOrLiveReadText;
    static const QString OffSendText;
    QString liveTuningOffLabel() const;
    // Whether the notes that live tuning is off keep what they show for now:
    // the GCU is being read, and not for long yet (GcuContent::readingQuietly).
    bool liveTuningNotesWait() const;
    // The note's tooltip: that `edits` ("Map edits") are not sent, why, and
    // the way back; a paragraph, so that it wraps on a small screen.
    QString liveTuningOffToolTip(const QString &edits) const;
    // What the connected GCU runs and has not stored ("GCU X runs 2
    // live-edited cells it has not stored (map \"Y\"): a Send stores
    // them"); empty when nothing or not connected. Said by the notes while
    // it is true, and by the quit question.
    QString unstoredLiveEdits() const;
    // The short note for it, and its tooltip (a paragraph).
    static const QString UnstoredText;
    QString unstoredLiveEditsToolTip() const;
    // Whether a map's live read may take the GCU's values into the model:
    // while live tuning is on, or when only maps the GCU runs differ.
    bool liveReadsMayBeTaken() const;
    // Live edits that were sent to the GCU and still unanswered when live
    // tuning went off, one line each in the user's words ("map \"X\", cell
    // (1, 1): 222"). The maps and IO tables add them as they drop their
    // queues; the owner of the model takes them, since the GCU may hold the
    // new values or the old ones.
    QStringList unansweredLiveWrites;

    // Refused (with a debug line) while no GCU is connected, also for false.
    // Emits on every accepted call, also when the value does not change.
    // While what the GCU holds and runs does not allow it, switching on
    // leaves it off (and says so with the signal).
    void setLiveTuningEnabled(bool enabled);
    // Connecting: connectionStatusChanged(true), then live tuning on.
    // Disconnecting: live tuning off first, then connectionStatusChanged(false),
    // so listeners of the connection signal already find live tuning off.
    void setGcuConnected(bool connected);

private:
    QPointer<const GcuContent> m_content;

signals:
    void liveTuningStatusChanged(bool status);
    void connectionStatusChanged(bool status);
    // unstoredLiveEdits() changed.
    void unstoredLiveEditsChanged();
};
