// Writes the seed inputs of every fuzz target into <folder>/<target>/, one
// file per seed: `fuzz-seeds <folder>`.

#include "entries/FuzzTargets.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstdio>

int main(int argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz-seeds <folder>\n");
        return 2;
    }
    const QDir root(QString::fromLocal8Bit(argv[1]));
    // Before any seed is made: the gearboxes' starting configurations only
    // hold maps when the map descriptions are beside the program.
    ensureFuzzApplication();
    for (const FuzzTarget &target : fuzzTargets()) {
        const QString folder = root.filePath(QLatin1String(target.name));
        if (!QDir().mkpath(folder)) {
            std::fprintf(stderr, "cannot make %s\n", qPrintable(folder));
            return 1;
        }
        const QList<QByteArray> seeds = target.seeds();
        for (const QByteArray &seed : seeds) {
            const QString name = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
            QFile file(QDir(folder).filePath(QStringLiteral("seed-") + name));
            if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
                return 1;
            }
        }
        std::printf("%-10s %d seeds\n", target.name, int(seeds.size()));
    }
    return 0;
}
