/*
 * Turns the three packed version words of a FirmwareId into display text; the message overload
 * only unpacks its fields and hands them to the numeric one.
 */
#include "comm/FirmwareIdentity.h"

#include "device_id.pb.h"

namespace FirmwareIdentity {

QString versionText(quint32 majorVersion, quint32 minorVersion, quint32 buildVersion)
{
    // Masking keeps the marker bits out of the printed number: major 0x0102, minor 0x0304 and
    // build 0x1005 give "1.2.3b4-5".
    const quint32 build = buildVersion & BuildNumberMask;
    const QString fourth = QString::number(minorVersion & 0xFF);
    // All six parts in one arg() call, so no part is scanned for markers again.
    return QStringLiteral("%1%2.%3.%4%5%6")
        .arg((buildVersion & TestBuildFlag) ? QStringLiteral("test-") : QString(),
             QString::number((majorVersion >> 8) & 0xFF),
             QString::number(majorVersion & 0xFF),
             QString::number((minorVersion >> 8) & 0xFF),
             (buildVersion & BetaBuildFlag) ? QStringLiteral("b") : QString(),
             build == 0 ? fourth : QStringLiteral("%1-%2").arg(fourth).arg(build));
}

QString versionText(const FirmwareId &id)
{
    return versionText(id.major_version(), id.minor_version(), id.build_version());
}

} // namespace FirmwareIdentity
