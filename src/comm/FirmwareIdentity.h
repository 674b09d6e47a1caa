#pragma once

#include <QMap>
#include <QString>
#include <QtGlobal>

class FirmwareId;

// Reading the GCU's FirmwareId answer. major_version holds the first number
// in bits 8-15 and the second in bits 0-7; minor_version the third and the
// fourth (a sub-release) likewise; build_version the build number in bits
// 0-11, a "b" build marker in 0x1000 and a test build marker in 0x2000.
namespace FirmwareIdentity {

constexpr quint32 BuildNumberMask = 0x0FFF;
constexpr quint32 BetaBuildFlag = 0x1000;
constexpr quint32 TestBuildFlag = 0x2000;

// The text the firmware update window shows: "%1%2.%3.%4%5%6" with "test-"
// for a test build, the first three numbers, "b" for a "b" build, then the
// fourth number, followed by "-" and the build number when that is not 0.
QString versionText(quint32 majorVersion, quint32 minorVersion, quint32 buildVersion);
QString versionText(const FirmwareId &id);

// The connection check compares the two numbers whole, as a pair; the build
// number and its markers take no part in it.
inline bool samePair(quint32 majorVersion, quint32 minorVersion,
                     quint32 acceptedMajor, quint32 acceptedMinor)
{
    return majorVersion == acceptedMajor && minorVersion == acceptedMinor;
}

// Looks the reported pair up in a table of accepted versions keyed by version
// name, whose values carry `majorVersion` and `minorVersion`. On a match,
// `name` receives the first matching key in key order and true is returned.
template <typename Pair>
bool findAccepted(quint32 majorVersion, quint32 minorVersion,
                  const QMap<QString, Pair> &accepted, QString *name = nullptr)
{
    for (auto it = accepted.cbegin(); it != accepted.cend(); ++it) {
        if (samePair(majorVersion, minorVersion, static_cast<quint32>(it.value().majorVersion),
                     static_cast<quint32>(it.value().minorVersion))) {
            if (name)
                *name = it.key();
            return true;
        }
    }
    return false;
}

} // namespace FirmwareIdentity
