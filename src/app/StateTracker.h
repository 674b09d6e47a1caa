#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Link state everybody may look at: whether a GCU with accepted firmware is
// connected, whether live tuning is on, and the serial number of the GCU.
// Live tuning only exists while connected: connecting switches it on unless
// the model is not known to be the GCU's (below), disconnecting switches it
// off. There is one instance, instance(); the window code names it
// AppManager::st.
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
    // The model in the suite is not known to be what the connected GCU
    // holds (another gearbox was chosen, a file loaded or the model edited
    // since the last upload to or download from it, edits went unanswered,
    // or the GCU was never met and is still being read): live tuning stays
    // off, whatever switches it on, so that no edit of this model is written
    // into the GCU's calibration. It describes the link of the moment: the
    // end of the link clears it, and whoever owns the model sets it again on
    // each connection from what it knows of that GCU (by its serial number).
    bool modelDiffersFromGcu = false;
    // Why, in the user's words ("GCU X holds a configuration for Y"), when
    // the GCU was read and found to hold something else; empty when that is
    // not known. The notes that say live tuning is off show it.
    QString liveTuningOffReason;
    // Live edits that were sent to the GCU and still unanswered when live
    // tuning went off, one line each in the user's words ("map \"X\", cell
    // (1, 1): 222"). The maps and IO tables add them as they drop their
    // queues; the owner of the model takes them, since the GCU may hold the
    // new values or the old ones.
    QStringList unansweredLiveWrites;

    // Refused (with a debug line) while no GCU is connected, also for false.
    // Emits on every accepted call, also when the value does not change.
    // While the model differs from the GCU's, switching on leaves it off
    // (and says so with the signal).
    void setLiveTuningEnabled(bool enabled);
    // Switching the mark on also switches live tuning off.
    void setModelDiffersFromGcu(bool differs);
    // Connecting: connectionStatusChanged(true), then live tuning on.
    // Disconnecting: live tuning off first, then connectionStatusChanged(false),
    // so listeners of the connection signal already find live tuning off.
    void setGcuConnected(bool connected);

signals:
    void liveTuningStatusChanged(bool status);
    void connectionStatusChanged(bool status);
};
