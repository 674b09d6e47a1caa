#pragma once

#include "dictionaries/JsonService.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class AxisDescriptor;
class MapDesc;

// Reads the map descriptions ("JSON/maps.json") and the axis descriptions
// ("JSON/configData.json") beside the program. The files are never written.
class JsonMapService : public JsonService
{
public:
    JsonMapService();
    ~JsonMapService() override;

    // One new description per good map, in "MapIds" order; the caller owns them.
    QList<MapDesc*> readData() override;
    void saveData() override;

    // The bytes of "JSON/<name>.json" beside the program; empty when unreadable.
    virtual QByteArray readJsonFile(QString name);
    // Where readJsonFile() looks for "<name>.json".
    static QString jsonFilePath(const QString& name);
    // The text last read of each file is kept with what it parsed to, for
    // every service of the process; this lets that go, so that the next
    // read parses anew. For a process that reads many different files and
    // must hold none of them afterwards (the fuzz runs, whose leak check
    // counts what each input leaves behind).
    static void forgetParsedFiles();
    void readConfigJson(QMap<QString, QList<QString>>& lists);
    QList<MapDesc*> readMaps(const QMap<QString, QList<QString>>& lists);
    QList<QString> createAxesDescriptors(QJsonArray array);

    // Every axis description built, in the order built; not owned (the axes
    // dictionary takes those it registers).
    QList<AxisDescriptor*> axisDescriptors;
    QList<QString> configKeys;
    // What the last readData() could not read, one entry per file, in words
    // naming the file ("\"/opt/suite/JSON/maps.json\" is missing"); empty
    // when both files were read.
    QStringList unreadableFiles;

    // Where a rejected map entry is reported besides the debug output (the
    // map dictionary points it at its error log so the user can find it).
    std::function<void(const QString&)> reportBadMap;

protected:
    // The top-level object of "<name>.json"; empty, with the file noted in
    // unreadableFiles, when it cannot be read or is not a JSON object.
    QJsonObject readTopLevel(const QString& name);
};
