/*
 * Defines two constant tables, firmware versions by name and the suite's own versions in order,
 * and reads the suite's current version off the second. The tables are independent: "1.0.10"
 * stands only in the first, "1.0.15c" only in the second.
 */
#include "comm/VersionDictionary.h"

// The pairs are those the firmware reports, not derived from the names:
// "1.0.10" reports minor 0x1000.
const QMap<QString, FwVersion> FirmwareVersionDictionary::versionMap = {
    {QStringLiteral("1.0.10"), {0x100, 0x1000}},
    {QStringLiteral("1.0.12"), {0x100, 0xC00}},
    {QStringLiteral("1.0.13"), {0x100, 0xD00}},
    {QStringLiteral("1.0.13-1"), {0x100, 0xD01}},
    {QStringLiteral("1.0.14"), {0x100, 0xE00}},
    {QStringLiteral("1.0.14-1"), {0x100, 0xE01}},
    {QStringLiteral("1.0.15"), {0x100, 0xF00}},
    {QStringLiteral("1.0.17"), {0x100, 0x1100}},
    {QStringLiteral("1.0.18"), {0x100, 0x1200}},
    {QStringLiteral("1.0.19"), {0x100, 0x1300}},
    {QStringLiteral("1.1.0"), {0x101, 0x000}},
    {QStringLiteral("1.1.1"), {0x101, 0x100}},
    {QStringLiteral("1.1.2"), {0x101, 0x200}},
    {QStringLiteral("1.1.3"), {0x101, 0x300}},
    {QStringLiteral("1.1.3a"), {0x101, 0x301}},
    {QStringLiteral("1.1.4"), {0x101, 0x400}},
};

// Position counts here: a new version goes at the end, or getLastVersion() keeps returning the old
// one, now "1.1.4".
const QVector<QString> VersionDictionary::versions = {
    QStringLiteral("1.0.12"),  QStringLiteral("1.0.13"),  QStringLiteral("1.0.14"),
    QStringLiteral("1.0.15c"), QStringLiteral("1.0.17d"), QStringLiteral("1.0.18"),
    QStringLiteral("1.0.18a"), QStringLiteral("1.0.19a"), QStringLiteral("1.0.19b"),
    QStringLiteral("1.0.19c"), QStringLiteral("1.0.19e"), QStringLiteral("1.1.0"),
    QStringLiteral("1.1.1"),   QStringLiteral("1.1.2"),   QStringLiteral("1.1.3"),
    QStringLiteral("1.1.3a"),  QStringLiteral("1.1.3b"),  QStringLiteral("1.1.4"),
};

QString VersionDictionary::getLastVersion()
{
    // last() needs a filled list, so this must not be called from another file's static
    // initialiser, which may run before the table is built.
    return versions.last();
}
