#include "loader/PortWatch.h"

#include "comm/PortEnumerator.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Where a serial device shows up: its node in /dev, and the links the
// device manager makes for it once it knows its identity (the serial
// number the port list reads may come only then).
const char *const Folders[] = {"/dev", "/dev/serial", "/dev/serial/by-id"};

} // namespace

PortWatch::PortWatch(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(ScanIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PortWatch::tick);
}

PortWatch::~PortWatch() = default;

void PortWatch::start()
{
    if (m_timer.isActive())
        return;
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        m_foldersChanged = true;
        watchFolders(); // a folder of links may have come or gone with it
    });
    watchFolders();
    m_foldersChanged = false;
    m_testPorts = testPortsState();
    m_timer.start();
}

void PortWatch::stop()
{
    m_timer.stop();
    // No notifications are kept for a closed window.
    delete m_watcher;
    m_watcher = nullptr;
}

void PortWatch::watchFolders()
{
    if (!m_watcher)
        return;
    const QStringList watched = m_watcher->directories();
    for (const char *folder : Folders) {
        const QString path = QString::fromLatin1(folder);
        if (!watched.contains(path) && QDir(path).exists())
            m_watcher->addPath(path);
    }
}

QByteArray PortWatch::testPortsState() const
{
    // Each entry's link and what it points to: a link may stay while the
    // pseudo-terminal behind it closes.
    QByteArray state = qgetenv(SystemPortEnumerator::TestPortsVariable);
    for (const PortEntry &p : SystemPortEnumerator::parseTestPorts(QString::fromLocal8Bit(state))) {
        const QByteArray path = QFile::encodeName(p.path);
        char pointsTo[512];
        const ssize_t n = ::readlink(path.constData(), pointsTo, sizeof pointsTo);
        struct stat target = {};
        const bool present = ::stat(path.constData(), &target) == 0;
        state += '\n' + (n > 0 ? QByteArray(pointsTo, int(n)) : QByteArray()) + '\t' + QByteArray::number(present)
                 + ':' + QByteArray::number(qulonglong(target.st_ino)) + ':'
                 + QByteArray::number(qulonglong(target.st_rdev));
    }
    return state;
}

void PortWatch::tick()
{
    bool changedNow = m_foldersChanged;
    m_foldersChanged = false;
    const QByteArray testPorts = testPortsState();
    if (testPorts != m_testPorts) {
        m_testPorts = testPorts;
        changedNow = true;
    }
    if (changedNow)
        emit changed();
}
