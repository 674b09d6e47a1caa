#pragma once

// The shipped map descriptions, put beside the benchmark as they stand
// beside the suite. A benchmark without them would time another workload
// and say nothing: false, with the file, when one is not placed.

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace bench {

inline bool placeMapDescriptions()
{
    const QDir exe(QCoreApplication::applicationDirPath());
    exe.mkpath(QStringLiteral("JSON"));
    for (const char *name : {"maps.json", "configData.json"}) {
        const QString to = exe.filePath(QStringLiteral("JSON/") + QLatin1String(name));
        QFile::remove(to);
        if (!QFile::copy(QStringLiteral(SUITE_JSON_DIR "/") + QLatin1String(name), to)) {
            std::fprintf(stderr, "the map descriptions could not be placed: %s\n", qPrintable(to));
            return false;
        }
    }
    return true;
}

} // namespace bench
