// The map and axis descriptions beside the program ("JSON/configData.json",
// "JSON/maps.json"), read into the map dictionary of a gearbox as on every
// gearbox choice.
//
// Input: one byte choosing the gearbox, then the bytes of configData.json, a
// NUL byte, and the bytes of maps.json (JSON text holds no NUL).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapDictionary.h"

#include <QDir>
#include <QFile>

namespace {

class InputJsonMapService : public JsonMapService
{
public:
    QByteArray configData;
    QByteArray maps;

    QByteArray readJsonFile(QString name) override
    {
        return name == QLatin1String("configData") ? configData : maps;
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

void fuzzJsonMaps(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const QVector<GearboxDescriptor *> &gearboxes = FuzzSupport::catalogue();
    const GearboxDescriptor *gearbox = gearboxes.at(uchar(input.at(0)) % gearboxes.size());
    const QByteArray rest = input.mid(1);
    const int split = rest.indexOf('\0');

    auto *service = new InputJsonMapService;
    service->configData = split < 0 ? rest : rest.left(split);
    service->maps = split < 0 ? QByteArray() : rest.mid(split + 1);

    MapDictionary dictionary;
    service->reportBadMap = dictionary.jsonService->reportBadMap;
    delete dictionary.jsonService;
    dictionary.jsonService = service;
    dictionary.reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);
}

QList<QByteArray> jsonMapsSeeds()
{
    // Every fixture folder of the map tests, and the program's own files.
    QList<QByteArray> seeds;
    const QDir source(FuzzSupport::sourceFolder());
    QStringList folders{source.filePath(QStringLiteral("src/resources/JSON"))};
    for (const QString &root : {QStringLiteral("tests/maps/fixtures"), QStringLiteral("tests/mapeditor/fixtures")}) {
        QDir dir(source.filePath(root));
        folders << dir.path();
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            folders << dir.filePath(sub);
            QDir inner(dir.filePath(sub));
            for (const QString &leaf : inner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders << inner.filePath(leaf);
        }
    }
    for (const QString &folder : qAsConst(folders)) {
        const QByteArray config = readFile(QDir(folder).filePath(QStringLiteral("configData.json")));
        const QByteArray maps = readFile(QDir(folder).filePath(QStringLiteral("maps.json")));
        if (config.isEmpty() && maps.isEmpty())
            continue;
        // A dual-clutch and a ZF gearbox: the two big map classes.
        for (char gearbox : {char(0), char(7)})
            seeds << (QByteArray(1, gearbox) + config + '\0' + maps);
    }
    return seeds;
}
