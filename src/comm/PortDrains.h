#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

namespace PortLock {
class Lock;
}
class QSerialPort;
class QSocketNotifier;
class QTimer;

// The frames handed to one open port, each kept until the system has taken
// it whole: where the link ends, the rest of the frame the system stopped
// inside is what the GCU still needs.
class WrittenFrames
{
public:
    void reset();
    void add(const QByteArray &frame);
    // Bytes handed to the port since it opened.
    qint64 queued() const { return m_queued; }
    // The system has taken the first `taken` bytes: frames it took whole are let go.
    void taken(qint64 taken);
    // What is left of the frame the system stopped inside once it took the
    // first `taken` bytes; empty when it stopped between two frames.
    QByteArray restOfBegun(qint64 taken) const;

private:
    struct Entry {
        qint64 end;
        QByteArray bytes;
    };
    std::deque<Entry> m_frames;
    qint64 m_queued = 0;
};

// Where every link to a GCU ends, whatever ends it: a Disconnect, a lost
// device, a port opened again, a firmware window closed, the program's end by
// its window or by a signal. A frame cut off would leave the GCU reading the
// next opener's bytes as its rest, and the bytes the system took are the
// GCU's already (clearing them would cut a frame), so the frame the system
// has begun is finished and only the whole frames it never began are
// dropped. The finishing belongs to the program, not to the link or window
// that began the frame: it goes on after they are gone, on a descriptor of
// its own, is bounded, and whoever opens the port meanwhile is refused: in
// this program by refusal(), in any other by the port's lock, which the
// drain holds till its end. At the program's quit what is left is finished, within the
// same bound, before it ends, and so is a link ended once the quit has begun
// (a window deleted after the event loop ended). A frame not finished within
// the bound is reported (frameCut); with no one to tell then, to the next
// opener of that port (takeUntoldCut()), and at the program's end on
// standard error.
class PortDrains : public QObject
{
    Q_OBJECT

public:
    static constexpr int LimitMs = 15000;

    static PortDrains &instance();

    // The link on `port` ends: the port is closed at once (its owner may open
    // it again or delete it), the bytes the system took stay with it, and
    // the rest of the frame it began, from `frames`, goes out from here.
    // `lock`, the port's lock, is held till the drain's end.
    void end(QSerialPort *port, const QString &path, const WrittenFrames &frames,
             std::unique_ptr<PortLock::Lock> lock);
    bool isDraining(const QString &path) const;
    // Why a port still finishing cannot be opened now.
    static QString refusal();
    // A cut on this port that nobody was told of: its bytes left, else 0.
    qint64 takeUntoldCut(const QString &path);
    // Writes out whatever is left, blocking, within each port's bound (the
    // program is ending: nothing else runs meanwhile). Every link ended
    // afterwards is finished at once, the same way.
    void finishAll();

signals:
    // A frame not taken whole: set *told when someone said so.
    void frameCut(const QString &path, qint64 bytesLeft, bool *told);

private:
    struct Drain {
        int fd;
        QString path;
        QByteArray rest;
        QElapsedTimer clock;
        QSocketNotifier *notifier;
        // The port's lock, held for as long as the drain lasts.
        std::shared_ptr<PortLock::Lock> lock;
    };
    PortDrains();
    ~PortDrains() override;
    void check();
    void writeSome(int index);
    void finish(int index);
    // Writes what it can of the rest without waiting; false when the
    // descriptor failed.
    static bool writeNow(Drain &d);
    // Blocks until the rest is written, the bound from its clock has passed,
    // the descriptor fails or the device is gone; says so when the GCU keeps
    // a cut frame.
    static void writeOut(Drain &d);

    QList<Drain> m_drains;
    QList<QPair<QString, qint64>> m_untold;
    QTimer *m_timer;
    bool m_quitting = false;
};
