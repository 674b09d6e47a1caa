#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>

class QSerialPort;
class QTimer;

// Serial ports closed with a frame the GCU has not taken whole yet, still
// writing it out. A frame cut off would leave the GCU reading the next
// opener's bytes as its rest, so the finishing belongs to the program, not to
// the window or link that began the frame: it goes on after they are gone, is
// bounded, and whoever opens the port meanwhile is refused (refusal()). At the
// program's quit what is left is finished, within the same bound, before it
// ends, and so is a port handed over once the quit has begun (a window deleted
// after the event loop ended). A frame not finished within the bound is
// reported (frameCut); with no one to tell then, to the next opener of that
// port (takeUntoldCut()), and at the program's end on standard error.
class PortDrains : public QObject
{
    Q_OBJECT

public:
    static constexpr int LimitMs = 15000;

    static PortDrains &instance();

    // Takes over an open port with bytes still to write; it is closed and
    // deleted once they are out, or at the bound.
    void take(QSerialPort *port, const QString &path);
    bool isDraining(const QString &path) const;
    // Why a port still finishing cannot be opened now.
    static QString refusal();
    // A cut on this port that nobody was told of: its bytes left, else 0.
    qint64 takeUntoldCut(const QString &path);
    // Writes out whatever is left, blocking, within each port's bound (the
    // program is ending: nothing else runs meanwhile). Every port handed over
    // afterwards is finished at once, the same way.
    void finishAll();
    // The program ends and so does `port`, which its owner keeps (the main
    // link's): what is left of its frame is written out the same way,
    // blocking, within the bound; the port stays open and its owner's.
    void finishNow(QSerialPort *port, const QString &path);

signals:
    // A frame not taken whole: set *told when someone said so.
    void frameCut(const QString &path, qint64 bytesLeft, bool *told);

private:
    struct Drain {
        QSerialPort *port;
        QString path;
        QElapsedTimer clock;
    };
    PortDrains();
    ~PortDrains() override;
    void check();
    void finish(int index, bool whole);
    int indexOf(QSerialPort *port) const;
    // Blocks until the port has written everything, the bound from `clock`
    // has passed or its device is gone; says so when the GCU keeps a cut
    // frame. Whether everything was written.
    static bool writeOut(QSerialPort *port, const QString &path, const QElapsedTimer &clock);

    QList<Drain> m_drains;
    QList<QPair<QString, qint64>> m_untold;
    QTimer *m_timer;
    bool m_quitting = false;
};
