/*
 * Builds map and axis descriptions from two JSON files. readData() first reads configData, which
 * yields the axis descriptors and the list of map ids, then looks up each id in maps and turns the
 * complete entries into MapDesc objects. Both reads go through readTopLevel(), which fetches the
 * text, parses it through a cache shared by the whole process and notes a file it cannot use.
 * Wrong or absent values do not stop the read: they become 0, an empty text or an empty list, and
 * a map lacking a required text is skipped.
 */
#include "dictionaries/JsonMapService.h"
#include "base/LogCategories.h"

#include "dictionaries/MapDesc.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QMutex>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

// A JSON number with a whole value inside the int range; anything else is 0.
// (Converting an out-of-range double to int would be undefined.)
int jsonInt(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // The fraction test turns 12.5 into 0 rather than 12, so a malformed number is not quietly
    // rounded.
    if (!std::isfinite(d) || std::trunc(d) != d)
        return 0;
    // Both int limits are exact in a double, so the comparison is exact at the edges; 3000000000
    // gives 0.
    if (d < double(std::numeric_limits<int>::min()) || d > double(std::numeric_limits<int>::max()))
        return 0;
    return int(d);
}

// Missing entries keep the 0 of limits_i: [0, 1024] gives min 0 and max 1024, while a value that
// is not an array gives 0 and 0.
limits_i jsonLimits(const QJsonValue& value)
{
    const QJsonArray array = value.toArray();
    limits_i limits;
    if (array.size() > 0)
        limits.min = jsonInt(array.at(0));
    if (array.size() > 1)
        limits.max = jsonInt(array.at(1));
    return limits;
}

// Label -> value in the file; value -> label in memory. Members come in
// ascending name order, so of two labels with one value the later one wins.
QMap<int, QString> jsonComboOptions(const QJsonValue& value)
{
    QMap<int, QString> options;
    const QJsonObject object = value.toObject();
    // {"Off": 0, "On": 1} becomes 0 -> "Off", 1 -> "On". A label whose value is not a whole int is
    // filed under 0, like a label that really has 0.
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        options.insert(jsonInt(it.value()), it.key());
    return options;
}

// The files are read again on every gearbox choice, and mostly hold what
// they held the last time: the text last parsed for each file is kept with
// its result, so the same text is parsed once. Qt's parser keeps a little
// memory of every damaged text it reads (see fuzz/lsan/replay.supp); a
// damaged file now costs that once, not on every choice.
struct Parsed {
    QByteArray text;
    QJsonObject object;
    bool isObject;
};

// The mutex guards lastParsed, which all services of the process share; hold it for as long as an
// iterator into the map is in use.
struct ParsedFiles {
    QMutex mutex;
    QMap<QString, Parsed> lastParsed;
};

ParsedFiles& parsedFiles()
{
    static ParsedFiles files;
    return files;
}

QJsonObject topLevelObject(const QString& name, const QByteArray& text, bool* isObject)
{
    ParsedFiles& files = parsedFiles();
    // Held until the result has been copied out, because the iterator points into the shared map
    // and another thread could replace or clear the entry.
    const QMutexLocker lock(&files.mutex);
    auto it = files.lastParsed.find(name);
    // The whole text is compared, not a file time, so an edited file is parsed again on the next
    // read and an unchanged one is not.
    if (it == files.lastParsed.end() || it->text != text) {
        const QJsonDocument document = QJsonDocument::fromJson(text);
        // isObject is stored separately because "{}" and a text that fails to parse both leave an
        // empty object, yet only the second is an error.
        it = files.lastParsed.insert(name, Parsed{text, document.isObject() ? document.object() : QJsonObject(),
                                                 document.isObject()});
    }
    *isObject = it->isObject;
    return it->object;
}

} // namespace

JsonMapService::JsonMapService()
{
    // readConfigJson() reads just these keys of configData; a list under another name is ignored
    // until its key is added here.
    configKeys << QStringLiteral("MapIds") << QStringLiteral("axisType") << QStringLiteral("mapCategory")
               << QStringLiteral("mapFieldType") << QStringLiteral("mapVisibility");
}

JsonMapService::~JsonMapService() = default;

void JsonMapService::forgetParsedFiles()
{
    ParsedFiles& files = parsedFiles();
    const QMutexLocker lock(&files.mutex);
    files.lastParsed.clear();
}

QList<MapDesc*> JsonMapService::readData()
{
    // Cleared first so that the list speaks of this read alone. The config must then be read
    // before the maps, since readMaps() takes its ids from the lists filled there.
    unreadableFiles.clear();
    QMap<QString, QList<QString>> lists;
    readConfigJson(lists);
    return readMaps(lists);
}

void JsonMapService::saveData()
{
}

QString JsonMapService::jsonFilePath(const QString& name)
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON/%1.json").arg(name));
}

QJsonObject JsonMapService::readTopLevel(const QString& name)
{
    const QByteArray text = readJsonFile(name);
    bool isObject = false;
    const QJsonObject object = topLevelObject(name, text, &isObject);
    if (isObject)
        return object;
    // Without it no map can be described: the file is named for the user.
    const QString path = QDir::toNativeSeparators(jsonFilePath(name));
    // An empty text alone does not tell a missing file from one that could not be opened, so the
    // file system is asked. A file that exists but has no bytes counts as one that cannot be read.
    if (text.isEmpty() && !QFileInfo::exists(jsonFilePath(name)))
        unreadableFiles << QStringLiteral("\"%1\" is missing").arg(path);
    else if (text.isEmpty())
        unreadableFiles << QStringLiteral("\"%1\" cannot be read").arg(path);
    else
        unreadableFiles << QStringLiteral("\"%1\" is not a map description file (not a JSON object)").arg(path);
    return QJsonObject();
}

QByteArray JsonMapService::readJsonFile(QString name)
{
    QDir dir(QCoreApplication::applicationDirPath());
    // cd() fails when the JSON directory does not exist, which ends in the same empty result as a
    // file that cannot be opened.
    if (!dir.cd(QStringLiteral("JSON")))
        return QByteArray();
    QFile file(dir.filePath(QStringLiteral("%1.json").arg(name)));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QByteArray();
    const QByteArray content = file.readAll();
    file.close();
    return content;
}

void JsonMapService::readConfigJson(QMap<QString, QList<QString>>& lists)
{
    const QJsonObject top = readTopLevel(QStringLiteral("configData"));
    for (const QString& key : qAsConst(configKeys)) {
        const QJsonArray array = top.value(key).toArray();
        // The elements of axisType are objects, which toString() would turn into empty texts; they
        // are built into descriptors, and just their ids go into the list.
        if (key == QLatin1String("axisType")) {
            lists.insert(key, createAxesDescriptors(array));
            continue;
        }
        for (const QJsonValue& element : array)
            lists[key].append(element.toString());
    }
}

// Returns the ids in array order and, as a side effect, appends a new descriptor for each element
// to axisDescriptors.
QList<QString> JsonMapService::createAxesDescriptors(QJsonArray array)
{
    QList<QString> ids;
    for (const QJsonValue& element : qAsConst(array)) {
        const QJsonObject object = element.toObject();
        const QString id = object.value(QStringLiteral("id")).toString();

        QList<int> points;
        const QJsonArray pointArray = object.value(QStringLiteral("points")).toArray();
        for (const QJsonValue& point : pointArray) {
            // Tested before the append, so an axis keeps exactly MaxAxisPoints points (256) and
            // the next one ends the loop. The axis itself is still built from the points kept.
            if (points.size() >= MapCodes::MaxAxisPoints) {
                qCDebug(lcDictionaries) << Q_FUNC_INFO << "axis" << id << "has more than" << MapCodes::MaxAxisPoints
                         << "points; the rest is ignored";
                break;
            }
            points.append(jsonInt(point));
        }

        auto* axis = new AxisDescriptor(id, object.value(QStringLiteral("label")).toString(), points,
                                        object.value(QStringLiteral("field_type")).toString(),
                                        jsonComboOptions(object.value(QStringLiteral("combo_options"))),
                                        object.value(QStringLiteral("editable")).toBool(false),
                                        jsonLimits(object.value(QStringLiteral("limits"))));
        axisDescriptors.append(axis);
        ids.append(id);
    }
    return ids;
}

QList<MapDesc*> JsonMapService::readMaps(const QMap<QString, QList<QString>>& lists)
{
    QList<MapDesc*> result;
    const QJsonObject top = readTopLevel(QStringLiteral("maps"));
    const QList<QString> ids = lists.value(QStringLiteral("MapIds"));

    for (const QString& id : ids) {
        // An id without an entry in the maps file gives an empty object here, so it is rejected
        // below with "axis_x" as its first gap.
        const QJsonObject map = top.value(id).toObject();
        // A value that is not a string also comes back empty, and so counts as missing in the
        // check of required keys.
        auto text = [&map](const char* key) { return map.value(QLatin1String(key)).toString(); };

        const QString axisX = text("axis_x");
        const QString axisY = text("axis_y");
        const QString label = text("label");
        const QString fieldTag = text("field_tag");
        const QString category = text("mapCategory");
        const QString fieldType = text("mapFieldType");
        const QString visibility = text("mapVisibility");
        const QString gearboxCategory = text("gearboxCategory");
        const QUrl url(text("url"), QUrl::TolerantMode);

        // Fixed order (the keys sorted by name); only the first gap is reported.
        // A plain table: every map of the file passes through it.
        const QString urlText = url.toString();
        // The table holds pointers to the texts, which is why the URL needs a named string that
        // outlives the loop below.
        const struct {
            const char* key;
            const QString* value;
        } required[] = {
            {"axis_x", &axisX},
            {"axis_y", &axisY},
            {"field_tag", &fieldTag},
            {"gearboxCategory", &gearboxCategory},
            {"label", &label},
            {"mapCategory", &category},
            {"mapFieldType", &fieldType},
            {"mapVisibility", &visibility},
            {"url", &urlText},
        };
        const char* badKey = nullptr;
        for (const auto& entry : required) {
            if (entry.value->isEmpty()) {
                badKey = entry.key;
                break;
            }
        }
        // Rejected before the MapDesc is allocated, so there is nothing to free; the remaining ids
        // are still read.
        if (badKey) {
            const QString line = QStringLiteral("map %1 is bad. field %2").arg(id, QLatin1String(badKey));
            qCDebug(lcDictionaries).noquote() << line;
            if (reportBadMap)
                reportBadMap(line);
            continue;
        }

        auto* desc = new MapDesc;
        desc->mapLabel = label;
        desc->helpUrl = url;
        desc->mapCategory = category;
        desc->mapFieldType = fieldType;
        desc->comboOptions = jsonComboOptions(map.value(QStringLiteral("combo_options")));
        const QString gears = text("gears_to_hide");
        desc->gearsToHide = gears.isEmpty() ? QStringLiteral("none") : gears;

        const QJsonArray customAxes = map.value(QStringLiteral("custom_axes")).toArray();
        // The array holds the X type, X input, Y type and Y input fields in that order. at() past
        // the end gives an undefined value, so a shorter array leaves the remaining fields empty.
        if (customAxes.isEmpty()) {
            desc->customAxesPresent = false;
            desc->axesCustomizable = false;
        } else {
            desc->customAxesPresent = true;
            const QJsonValue customizable = map.value(QStringLiteral("axesCustomizable"));
            // Only an explicit false switches customizing off: an absent key or a value that is
            // not a boolean leaves it on.
            desc->axesCustomizable = !(customizable.isBool() && !customizable.toBool());
            desc->customAxisXTypeField = customAxes.at(0).toString();
            desc->customAxisXInputField = customAxes.at(1).toString();
            desc->customAxisYTypeField = customAxes.at(2).toString();
            desc->customAxisYInputField = customAxes.at(3).toString();
        }

        desc->fieldTag = fieldTag;
        desc->axisXId = axisX;
        desc->axisYId = axisY;
        desc->gearboxCategory = gearboxCategory;
        desc->tunerId = 0;
        desc->mapVisibility = visibility;
        desc->valueLimits = jsonLimits(map.value(QStringLiteral("limits")));
        // Until a dictionary is set here, axisX() and axisY() of the description return null.
        desc->axesDictionary = nullptr;
        result.append(desc);
    }
    return result;
}
