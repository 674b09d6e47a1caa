#pragma once

#include "comm/PortDrains.h"

#include "comm/PortLock.h"

#include <QByteArray>
#include <QString>

#include <memory>

class QSerialPort;
struct PortOpenFailure;

// One link's use of a GCU's port, from its opening to its end: the steps
// every link takes on the port (refused while a frame is still finished on
// it, told of a frame cut there that nobody was told of, its frames
// recorded, ended through the drains), kept in one place that the main
// window's link and the firmware windows' link both take.
class PortUse
{
public:
    // Why `path` cannot be opened now (this program still finishes a frame
    // on it: its bytes would land in that frame's middle; or another
    // program's lock holds it, in a format the serial library would
    // replace); empty when it can be tried.
    static QString refusal(const QString &path);
    // Opens `port` on the device at `path` for reading and writing, its
    // lock taken here first (PortLock::take). The serial library takes a
    // lock of its own as it opens, by a blocking open of whatever stands at
    // the lock's path: it is handed the device under a name nobody else
    // knows, so the lock it takes is a new file no other program can have
    // put anything at. False with why in `failure`.
    bool open(QSerialPort &port, const QString &path, PortOpenFailure *failure);
    // The port opened on `path`: its record starts afresh. Returns the bytes
    // left of a frame cut on that port that nobody was told of (0: none),
    // for the link to say.
    qint64 opened(const QString &path);
    // A frame handed to the port whole.
    void written(const QByteArray &frame) { m_frames.add(frame); }
    // The port still holds `waiting` of the bytes handed to it.
    void taken(qint64 waiting) { m_frames.taken(m_frames.queued() - waiting); }
    // The link on `port` ends (PortDrains::end()); the record starts afresh.
    void end(QSerialPort *port);

private:
    QString m_path;
    WrittenFrames m_frames;
    std::unique_ptr<PortLock::Lock> m_lock;
    // Where the serial library took its own lock as the port opened.
    QByteArray m_libraryLock;
};
