#pragma once

// The shipped map descriptions, put beside the benchmark as they stand
// beside the suite.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace bench {

inline void placeMapDescriptions()
{
    const QDir exe(QCoreApplication::applicationDirPath());
    exe.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"maps.json", "configData.json"}) {
        QFile::remove(exe.filePath(QStringLiteral("JSON/") + QLatin1String(name)));
        QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name),
                    exe.filePath(QStringLiteral("JSON/") + QLatin1String(name)));
    }
}

} // namespace bench
