#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QFileSystemWatcher;

// Tells when the machine's list of serial ports may have changed, without
// listing the ports: listing them walks every terminal device of the system
// and is far too dear to repeat ten times a second for as long as a window
// is open. A device that comes or goes changes the device folder (or the
// folder of serial device links beneath it), which the system reports; the
// SUITE_TEST_PORTS entries (links to pseudo-terminals) are looked at with a
// few status calls every ScanIntervalMs. changed() comes at most once per
// interval.
class PortWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int ScanIntervalMs = 100;

    explicit PortWatch(QObject *parent = nullptr);
    ~PortWatch() override;

    void start();
    void stop();
    bool isWatching() const { return m_timer.isActive(); }

signals:
    void changed();

private:
    void watchFolders();
    void tick();
    QByteArray testPortsState() const;

    QFileSystemWatcher *m_watcher = nullptr;
    QTimer m_timer;
    bool m_foldersChanged = false;
    QByteArray m_testPorts;
};
