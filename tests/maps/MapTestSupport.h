#pragma once

#include "DebugLines.h"

#include "comm/Events.h"
#include "maps/MapDataWidgetIF.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <memory>

// Stands in for the map dock area and records what the model told it.
class RecordingMapView : public MapDataWidgetIF
{
public:
    struct Call
    {
        QString what;
        map_id id;
        int a;
        int b;
    };

    void beginResetModel(map_id id) override { calls.append({"begin", id, 0, 0}); }
    void endResetModel(map_id id) override { calls.append({"end", id, 0, 0}); }
    void cellModified(map_id id, int x, int y) override { calls.append({"cell", id, x, y}); }
    void axisChanged(map_id id, Qt::Orientation o) override { calls.append({"axis", id, int(o), 0}); }
    void axisIoChanged(map_id id, Qt::Orientation o) override { calls.append({"axisIo", id, int(o), 0}); }
    void cellWriteRefused(map_id id, int x, int y, std::optional<int> value, int result) override
    {
        calls.append({"refused", id, x, y});
        refusedValues.append(value ? QString::number(*value) : QStringLiteral("none"));
        refusedResults.append(result);
    }
    void liveTuning_lastUsed(map_id id, const LiveTuningData* data) override
    {
        calls.append({"lastUsed", id, data->xIdx, data->yIdx});
        lastUsed = *data;
    }
    QVector<int> getVisibleMapIds() const override { return visible; }
    void resizeMaps() override { calls.append({"resize", 0, 0, 0}); }

    int count(const QString& what) const
    {
        int n = 0;
        for (const Call& c : calls)
            n += c.what == what ? 1 : 0;
        return n;
    }
    QStringList names() const
    {
        QStringList out;
        for (const Call& c : calls)
            out << c.what;
        return out;
    }

    QList<Call> calls;
    QStringList refusedValues;
    QList<int> refusedResults;
    QVector<int> visible;
    LiveTuningData lastUsed;
};

// Stands in for the GCU link: keeps the map-value writes posted to it and
// the requests to start or stop the live reading of a map.
class RecordingLink : public QObject
{
    Q_OBJECT

public:
    QList<MapTunerSetMapValueReq> writes;
    QList<int> otherEvents;
    QList<int> started;
    QList<int> stopped;

    Q_INVOKABLE void startLiveReadValues(int mapId) { started << mapId; }
    Q_INVOKABLE void stopLiveReadValues(int mapId) { stopped << mapId; }

    // Runs the events the model posted here.
    void deliver() { QCoreApplication::sendPostedEvents(this); }

protected:
    bool event(QEvent* e) override
    {
        if (e->type() == CustomEvent::type(CustomEvent::MapModifyRequest)) {
            writes << static_cast<EventMapModifyRequest*>(e)->payload;
            return true;
        }
        if (e->type() >= QEvent::User) {
            otherEvents << int(e->type());
            return true;
        }
        return QObject::event(e);
    }
};

namespace MapFixtures {

inline QString jsonDir()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON"));
}

inline QString errorLogPath()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("ErrorLog/mapErrors.log"));
}

// Puts a fixture file (or nothing, for an empty name) beside the program as
// "JSON/<target>.json".
inline bool place(const QString& source, const QString& target)
{
    QDir().mkpath(jsonDir());
    const QString destination = QDir(jsonDir()).filePath(target + QStringLiteral(".json"));
    QFile::remove(destination);
    if (source.isEmpty())
        return true;
    return QFile::copy(source, destination);
}

inline QString fixture(const QString& name)
{
    return QStringLiteral(TEST_SOURCE_DIR "/fixtures/") + name;
}

inline QStringList errorLogLines()
{
    QFile file(errorLogPath());
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("<no log>")};
    const QByteArray content = file.readAll();
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    // Every line ends with one line feed: the text after the last is empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace MapFixtures
