// A ".log" file opened in the offline log viewer: read back, then every
// value scaled the way the viewer plots it.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "logger/LogContainer.h"

#include <QDir>
#include <QFile>

void fuzzLogFile(const QByteArray &input)
{
    LogContainer log;
    if (!log.readFile(FuzzSupport::scratchFile(QStringLiteral("input.log"), input)))
        return;
    double sum = 0;
    for (const QString &name : qAsConst(log.channelNames)) {
        const LogContainer::Scale scale = log.scaleOf(name);
        for (qint32 raw : log.valuesByName.value(name))
            sum += scale(raw);
    }
    for (qint32 t : qAsConst(log.times))
        sum += t;
    static volatile double sink;
    sink = sum + log.problemText().size();
}

QList<QByteArray> logFileSeeds()
{
    QList<QByteArray> seeds;
    QDir dir(QDir(FuzzSupport::sourceFolder()).filePath(QStringLiteral("fuzz/seeds/logfile")));
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds << file.readAll();
    }
    return seeds;
}
