#pragma once

// Publishes a GCU simulator as the GCU the firmware windows look for, in
// whichever mode it runs: two SUITE_TEST_PORTS entries with the application
// and the bootloader USB ids, each a symbolic link that exists only while the
// simulated unit is in that mode (a real GCU changes its USB identity the
// same way when it restarts into its bootloader and back).

#include "GcuSimulator.h"
#include "comm/PortEnumerator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <initializer_list>

class GcuModeLinks
{
public:
    // `folderTemplate`: where the links go (a QTemporaryDir template); by
    // default the system's temporary folder.
    explicit GcuModeLinks(GcuSimulator &sim, const QString &serial = QStringLiteral("SIM0001"),
                          const QString &folderTemplate = QString())
        : m_sim(sim)
        , m_dir(folderTemplate.isEmpty() ? defaultFolderTemplate() : folderTemplate)
    {
        QObject::connect(&sim, &GcuSimulator::unplugged, &m_guard, [this] { point(QString(), false); });
        QObject::connect(&sim, &GcuSimulator::portChanged, &m_guard,
                         [this](const QString &path, GcuSimulator::Mode mode) {
                             point(path, mode == GcuSimulator::Bootloader);
                         });
        m_entries = QStringLiteral("%1,04d8,eef0,%3;%2,04d8,eeef,%3").arg(applicationLink(), bootloaderLink(), serial);
        qputenv(SystemPortEnumerator::TestPortsVariable, m_entries.toUtf8());
    }
    ~GcuModeLinks() { qunsetenv(SystemPortEnumerator::TestPortsVariable); }

    // Several units attached at once, listed in this order (each one's
    // constructor lists it alone).
    static void listTogether(std::initializer_list<const GcuModeLinks *> units)
    {
        QStringList entries;
        for (const GcuModeLinks *unit : units)
            entries << unit->m_entries;
        qputenv(SystemPortEnumerator::TestPortsVariable, entries.join(QLatin1Char(';')).toUtf8());
    }

    bool start(QString *error, GcuSimulator::Mode mode = GcuSimulator::Application)
    {
        if (!m_dir.isValid()) {
            *error = QStringLiteral("no temporary folder");
            return false;
        }
        if (!m_sim.start(error, mode))
            return false;
        point(m_sim.portPath(), mode == GcuSimulator::Bootloader);
        return true;
    }
    QString applicationLink() const { return m_dir.filePath(QStringLiteral("gcu-application")); }
    QString bootloaderLink() const { return m_dir.filePath(QStringLiteral("gcu-bootloader")); }

private:
    // QTemporaryDir's own default.
    static QString defaultFolderTemplate()
    {
        const QString name = QCoreApplication::applicationName();
        return QDir::tempPath() + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("qt_temp") : name)
               + QStringLiteral("-XXXXXX");
    }

    void point(const QString &path, bool bootloader)
    {
        QFile::remove(applicationLink());
        QFile::remove(bootloaderLink());
        if (!path.isEmpty())
            QFile::link(path, bootloader ? bootloaderLink() : applicationLink());
    }

    GcuSimulator &m_sim;
    QTemporaryDir m_dir;
    QString m_entries;
    QObject m_guard;
};
