#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

// The simulator's end of a pseudo-terminal. The slave side is put in raw mode
// before its path is published, and the simulator keeps one slave descriptor
// open itself, so that a client closing and reopening the port is not seen
// as a hang-up. Closing the master is the simulated unplugging.
class PtyPort : public QObject
{
    Q_OBJECT

public:
    explicit PtyPort(QObject *parent = nullptr);
    ~PtyPort() override;

    bool open(QString *error = nullptr);
    void close();
    bool isOpen() const { return m_master >= 0; }
    QString slavePath() const { return m_slavePath; }

    // Queued and written as the terminal takes it, without blocking.
    void write(const QByteArray &bytes);
    int pendingOutput() const { return m_out.size(); }
    // Bytes in the terminal that the host has not read yet.
    int unreadByHost() const;
    // Waits up to `ms` (0: not at all) for bytes the host wrote that this end
    // has not read yet; true when there are some. Reads are not stalled for
    // it: received() still comes from the event loop.
    bool waitForHostBytes(int ms) const;
    // Milliseconds since bytes last went into the terminal (a large number
    // when none ever did). The terminal hands them on a moment later.
    qint64 msSinceWrite() const;
    // Reads nothing from the terminal for `ms` (as a unit busy erasing its
    // flash): what the host writes meanwhile fills the terminal until the
    // host's writes are refused. 0 reads again at once.
    void stallReads(int ms);
    bool readsStalled() const;

signals:
    void received(const QByteArray &bytes);

private:
    void onReadable();
    void flush();

    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QByteArray m_out;
    QTimer *m_stallTimer;
    QElapsedTimer m_lastWrite;
};
