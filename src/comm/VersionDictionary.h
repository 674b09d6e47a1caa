#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <QtGlobal>

// A firmware version as the GCU reports it in its FirmwareId answer.
struct FwVersion {
    qint32 majorVersion;
    qint32 minorVersion;
    bool operator==(const FwVersion &other) const
    {
        return majorVersion == other.majorVersion && minorVersion == other.minorVersion;
    }
};

// The GCU firmware versions this suite accepts on connecting, by name.
class FirmwareVersionDictionary
{
public:
    FirmwareVersionDictionary() {}
    static const QMap<QString, FwVersion> versionMap;
};

// The suite's own versions in release order; the last is this suite's.
class VersionDictionary
{
public:
    VersionDictionary() {}
    static const QVector<QString> versions;
    static QString getLastVersion();
};
