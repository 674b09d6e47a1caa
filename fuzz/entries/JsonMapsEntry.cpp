// The map and axis descriptions beside the program ("JSON/configData.json",
// "JSON/maps.json"), read into the map dictionary of a gearbox as on every
// gearbox choice.
//
// Input: one byte choosing the gearbox, then the bytes of configData.json, a
// NUL byte, and the bytes of maps.json (JSON text holds no NUL).
//
// With bit 7 of the first byte set, the harness writes both files itself
// from the rest of the input (see describe()): axes with points it chooses,
// maps of the gearbox's driver fields on axes it describes or on axes nothing
// describes, of its gearbox class or another, with a key missing or not. The
// dictionary must then hold exactly the maps that are whole, of the gearbox's
// class and on described axes, each as described (its label, field, axes,
// limits), numbered by field number from the first tuner id; and every
// described axis with its points, label, limits and editability.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapDictionary.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/MapDesc.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <google/protobuf/descriptor.h>

#include <cstdio>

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

struct Bytes {
    const QByteArray &bytes;
    int at = 0;
    bool atEnd() const { return at >= bytes.size(); }
    quint8 byte() { return at < bytes.size() ? quint8(bytes.at(at++)) : 0; }
    int value() { return qint16(quint16(byte() << 8 | byte())); }
};

struct Described {
    QByteArray configData;
    QByteArray maps;
    // What the dictionary must hold, one line each.
    QStringList axes;
    QStringList keptMaps;
};

QString axisLine(const QString &id, const QString &label, const QList<int> &points, bool editable, int min, int max)
{
    QStringList p;
    for (int v : points)
        p << QString::number(v);
    return QStringLiteral("axis %1 \"%2\" points %3 editable %4 limits %5..%6")
        .arg(id, label, p.join(QLatin1Char(' ')))
        .arg(editable)
        .arg(min)
        .arg(max);
}

QString mapLine(const QString &tag, const QString &label, const QString &x, const QString &y, int min, int max,
                unsigned tunerId)
{
    return QStringLiteral("map %1 \"%2\" on %3 x %4, limits %5..%6, tuner id %7")
        .arg(tag, label, x, y)
        .arg(min)
        .arg(max)
        .arg(tunerId);
}

Described describe(Bytes in, const GearboxDescriptor *gearbox)
{
    Described d;
    // The driver message's map fields (the number of each map's record):
    // the fields a description can bind to.
    QList<const google::protobuf::FieldDescriptor *> fields;
    const google::protobuf::Descriptor *driver = gearbox->driverConfigDescriptor;
    for (int i = 0; driver && i < driver->field_count(); ++i) {
        const google::protobuf::FieldDescriptor *f = driver->field(i);
        if (f->lowercase_name().rfind("map", 0) == 0)
            fields << f;
    }
    const QString ownClass = gearbox->isVantix       ? QStringLiteral("GC_VANTIX")
                             : gearbox->isDualClutch ? QStringLiteral("GC_DUALCLUTCH")
                                                     : QStringLiteral("GC_ZF8HP");
    const QString otherClass = gearbox->isVantix ? QStringLiteral("GC_BOTH")
                               : gearbox->isDualClutch ? QStringLiteral("GC_ZF8HP")
                                                       : QStringLiteral("GC_DUALCLUTCH");

    QJsonArray axisArray;
    const int axisCount = 1 + in.byte() % 6;
    for (int a = 0; a < axisCount; ++a) {
        const QString id = QStringLiteral("AXIS_%1").arg(a);
        const QString label = QStringLiteral("Axis %1").arg(in.byte());
        // Up to the most points an axis holds, and past it.
        const quint8 sizeByte = in.byte();
        const int count = sizeByte >= 250 ? MapCodes::MaxAxisPoints + (sizeByte - 250) : sizeByte % 17;
        QList<int> points;
        QJsonArray pointArray;
        const int base = in.value();
        const int step = 1 + in.byte();
        for (int i = 0; i < count; ++i) {
            const int v = base + i * step;
            pointArray.append(v);
            if (points.size() < MapCodes::MaxAxisPoints)
                points << v;
        }
        const bool editable = in.byte() & 1;
        const int min = in.value();
        const int max = in.value();
        axisArray.append(QJsonObject{{QStringLiteral("id"), id},
                                     {QStringLiteral("label"), label},
                                     {QStringLiteral("points"), pointArray},
                                     {QStringLiteral("limits"), QJsonArray{min, max}},
                                     {QStringLiteral("field_type"), QStringLiteral("MFT_INT")},
                                     {QStringLiteral("editable"), editable}});
        d.axes << axisLine(id, label, points, editable, min, max);
    }

    QJsonArray ids;
    QJsonObject maps;
    QMap<int, QString> keptByNumber; // field number -> what the map must read as, less its tuner id
    QList<const google::protobuf::FieldDescriptor *> unused = fields;
    while (!in.atEnd() && !unused.isEmpty()) {
        const google::protobuf::FieldDescriptor *field = unused.takeAt(in.byte() % unused.size());
        const quint8 how = in.byte();
        const quint8 xChoice = in.byte();
        const quint8 yChoice = in.byte();
        const int min = in.value();
        const int max = in.value();
        // Axes by number, now and then one nothing describes.
        auto axisOf = [axisCount](quint8 choice) {
            return choice % 8 == 7 ? QStringLiteral("AXIS_UNDESCRIBED_%1").arg(choice)
                                   : QStringLiteral("AXIS_%1").arg(choice % axisCount);
        };
        const QString x = axisOf(xChoice);
        const QString y = axisOf(yChoice);
        const QString tag = QString::fromStdString(field->name());
        const QString id = QStringLiteral("map_%1").arg(tag);
        const QString label = QStringLiteral("Map of %1").arg(tag);
        const bool ownGearbox = (how & 3) != 3;
        const QString gearboxClass = ownGearbox ? ((how & 4) && !gearbox->isVantix ? QStringLiteral("GC_BOTH") : ownClass)
                                                : otherClass;
        QJsonObject map{{QStringLiteral("label"), label},
                        {QStringLiteral("field_tag"), tag},
                        {QStringLiteral("gearboxCategory"), gearboxClass},
                        {QStringLiteral("mapCategory"), QStringLiteral("MC_FUZZ")},
                        {QStringLiteral("mapFieldType"), QStringLiteral("MFT_INT")},
                        {QStringLiteral("mapVisibility"), QStringLiteral("MV_VISIBLE")},
                        {QStringLiteral("url"), QStringLiteral("none")},
                        {QStringLiteral("axis_x"), x},
                        {QStringLiteral("axis_y"), y},
                        {QStringLiteral("limits"), QJsonArray{min, max}}};
        // Now and then a map without one of the keys it needs.
        static const char *const required[] = {"label", "field_tag", "gearboxCategory", "mapCategory",
                                               "mapFieldType", "mapVisibility", "url", "axis_x", "axis_y"};
        const bool whole = (how & 0xf0) != 0xf0;
        if (!whole)
            map.remove(QLatin1String(required[(how >> 2) % 9]));
        ids.append(id);
        maps.insert(id, map);
        const bool onAxes = !x.startsWith(QLatin1String("AXIS_UNDESCRIBED")) && !y.startsWith(QLatin1String("AXIS_UNDESCRIBED"));
        if (whole && ownGearbox && onAxes)
            keptByNumber.insert(field->number(), mapLine(tag, label, x, y, min, max, 0));
    }
    unsigned tunerId = MapDictionary::FirstTunerId;
    for (QString line : keptByNumber) {
        line.chop(1);
        d.keptMaps << line + QString::number(tunerId++);
    }
    d.configData = QJsonDocument(QJsonObject{{QStringLiteral("MapIds"), ids},
                                             {QStringLiteral("axisType"), axisArray},
                                             {QStringLiteral("mapCategory"), QJsonArray{QStringLiteral("MC_FUZZ")}},
                                             {QStringLiteral("mapFieldType"), QJsonArray{QStringLiteral("MFT_INT")}},
                                             {QStringLiteral("mapVisibility"), QJsonArray{QStringLiteral("MV_VISIBLE")}}})
                       .toJson(QJsonDocument::Compact);
    d.maps = QJsonDocument(maps).toJson(QJsonDocument::Compact);
    return d;
}

void expectLines(const QStringList &expected, const QStringList &held, const char *what)
{
    for (int i = 0; i < qMax(expected.size(), held.size()); ++i) {
        if (expected.value(i) != held.value(i)) {
            std::fprintf(stderr, "described: %s\nheld:      %s\n", qPrintable(expected.value(i, QStringLiteral("(nothing)"))),
                         qPrintable(held.value(i, QStringLiteral("(nothing)"))));
            FuzzSupport::fault(what);
        }
    }
}

} // namespace

void fuzzJsonMaps(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const QVector<GearboxDescriptor *> &gearboxes = FuzzSupport::catalogue();
    const bool built = uchar(input.at(0)) & 0x80;
    const GearboxDescriptor *gearbox = gearboxes.at((uchar(input.at(0)) & 0x7f) % gearboxes.size());
    const QByteArray rest = input.mid(1);
    const int split = rest.indexOf('\0');

    auto *service = new InputJsonMapService;
    Described described;
    if (built) {
        described = describe(Bytes{rest}, gearbox);
        service->configData = described.configData;
        service->maps = described.maps;
    } else {
        service->configData = split < 0 ? rest : rest.left(split);
        service->maps = split < 0 ? QByteArray() : rest.mid(split + 1);
    }

    MapDictionary dictionary;
    service->reportBadMap = dictionary.jsonService->reportBadMap;
    delete dictionary.jsonService;
    dictionary.jsonService = service;
    dictionary.reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);
    if (!built)
        return;

    QStringList axes;
    for (const AxisDescriptor *axis : dictionary.axesDictionary->axes())
        axes << axisLine(axis->axisId, axis->axisLabel, axis->defaultPoints, axis->isEditable(),
                         axis->pointLimits().min, axis->pointLimits().max);
    // Both by id: the harness numbers its axes below ten.
    expectLines(described.axes, axes, "an axis held other than described");
    QMap<unsigned, QString> byTunerId;
    for (const MapDesc *desc : dictionary.getMapDescs()) {
        const QString line = mapLine(desc->fieldTag, desc->mapLabel, desc->axisXId, desc->axisYId,
                                     desc->valueLimits.min, desc->valueLimits.max, desc->tunerId);
        if (byTunerId.contains(desc->tunerId))
            FuzzSupport::fault("two maps with one tuner id");
        byTunerId.insert(desc->tunerId, line);
    }
    expectLines(described.keptMaps, byTunerId.values(), "a map held other than described, or one not whole kept");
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
    // Files the harness writes: four axes (one of the most points an axis
    // holds and more, one empty), then maps kept and maps on an axis nothing
    // describes (as X, as Y), of another gearbox class, without a key.
    QByteArray described;
    auto put = [&described](std::initializer_list<int> bytes) {
        for (int b : bytes)
            described.append(char(b));
    };
    put({3});
    put({11, 5, 0xff, 0x38, 40, 1, 0x80, 0x00, 0x7f, 0xff});
    put({12, 255, 0, 0, 3, 0, 0, 0, 0x10, 0});
    put({13, 16, 0, 100, 7, 1, 0xff, 0xff, 0, 50});
    put({14, 0, 0, 0, 1, 0, 0, 0, 0, 0});
    for (std::initializer_list<int> map :
         {std::initializer_list<int>{0, 0x00, 0, 1, 0, 0, 0x4e, 0x20}, {0, 0x00, 2, 7, 0, 0, 1, 0},
          {0, 0x00, 15, 3, 0, 5, 0, 6}, {0, 0x03, 1, 1, 0, 0, 0, 9}, {0, 0xf4, 0, 0, 0, 0, 0, 8},
          {0, 0x04, 3, 2, 0xff, 0x00, 0x01, 0x00}, {0, 0x00, 1, 2, 0, 1, 0, 2}, {0, 0x08, 2, 0, 0, 3, 0, 4}})
        put(map);
    for (int gearbox = 0; gearbox < FuzzSupport::catalogue().size(); ++gearbox)
        seeds << (QByteArray(1, char(0x80 | gearbox)) + described);
    return seeds;
}
