#pragma once

// Publishes a GCU simulator as the GCU the firmware windows look for, in
// whichever mode it runs: two SUITE_TEST_PORTS entries with the application
// and the bootloader USB ids, each a symbolic link that exists only while the
// simulated unit is in that mode (a real GCU changes its USB identity the
// same way when it restarts into its bootloader and back). Both are listed
// where the simulator is plugged in (GcuSimulator::location; none where that
// is empty).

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
        , m_serial(serial)
        , m_dir(folderTemplate.isEmpty() ? defaultFolderTemplate() : folderTemplate)
    {
        QObject::connect(&sim, &GcuSimulator::unplugged, &m_guard, [this] { point(QString(), false); });
        QObject::connect(&sim, &GcuSimulator::portChanged, &m_guard,
                         [this](const QString &path, GcuSimulator::Mode mode) {
                             point(path, mode == GcuSimulator::Bootloader);
                         });
        m_folder = m_dir.path();
        list();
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
    QString applicationLink() const { return m_folder + QStringLiteral("/gcu-application"); }
    QString bootloaderLink() const { return m_folder + QStringLiteral("/gcu-bootloader"); }

    // From now on the unit comes at the paths `other` had, as the system
    // hands a freed device path to the next device plugged in; listed (with
    // listTogether) in its stead, where this unit is plugged in.
    void takePathsOf(const GcuModeLinks &other)
    {
        m_folder = other.m_folder;
        list();
    }

private:
    void list()
    {
        const QString location = m_sim.location();
        const QString place = location.isEmpty() ? QString() : QLatin1Char(',') + location;
        m_entries = QStringLiteral("%1,04d8,eef0,%3%4;%2,04d8,eeef,%3%4")
                        .arg(applicationLink(), bootloaderLink(), m_serial, place);
    }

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
    QString m_serial;
    QTemporaryDir m_dir;
    QString m_folder;
    QString m_entries;
    QObject m_guard;
};
