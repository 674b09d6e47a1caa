#pragma once

// Shared pieces of the tool window tests: a receiver that records the
// requests the windows send, a real gearbox model (catalogue dictionaries and
// map model read from the suite's own map descriptions), and helpers for the
// question boxes the windows ask.

#include "WaitBound.h"
#include "DebugLines.h"
#include "ProgramEnvironment.h"

#include "comm/Events.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/MapDictionary.h"
#include "maps/MapConfGuiIF.h"
#include "maps/MapData.h"
#include "maps/MapDataWidgetIF.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

// Records the suite's own events sent or posted to it, in arrival order.
class RequestRecorder : public QObject
{
    Q_OBJECT
public:
    QList<int> types;
    int count(int type) const { return types.count(type); }
    bool event(QEvent *e) override
    {
        if (int(e->type()) >= CustomEvent::First && int(e->type()) <= CustomEvent::Last) {
            types << int(e->type());
            return true;
        }
        return QObject::event(e);
    }
};

class NullMapView : public MapDataWidgetIF
{
public:
    void beginResetModel(map_id) override {}
    void endResetModel(map_id) override {}
    void cellModified(map_id, int, int) override {}
    void axisChanged(map_id, Qt::Orientation) override {}
    void axisIoChanged(map_id, Qt::Orientation) override {}
    void liveTuning_lastUsed(map_id, const LiveTuningData *) override {}
    QVector<int> getVisibleMapIds() const override { return {}; }
    void resizeMaps() override {}
};

// One gearbox of the catalogue with its dictionaries and map model.
struct GearboxModel
{
    explicit GearboxModel(const QString &gearboxName)
    {
        placeMapDescriptions();
        catalogue = buildGearboxCatalogue();
        for (GearboxDescriptor *g : catalogue)
            if (g->name == gearboxName)
                gearbox = g;
        if (!gearbox)
            qFatal("no gearbox %s", qPrintable(gearboxName));
        dictionaries = std::make_unique<AppDictionary>(gearbox, nullptr);
        dictionaries->mapDictionary->reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch,
                                                  gearbox->isVantix);
        JsonDriverIoFunctionDictionary functions(&gearbox->driverIoData,
                                                 dictionaries->driverIoFunctionDictionary);
        maps = new MapData(dictionaries->mapDictionary, gearbox, nullptr,
                           dictionaries->mapDictionary->axesDictionary, &view, nullptr);
    }
    ~GearboxModel()
    {
        delete maps;
        dictionaries.reset();
        qDeleteAll(catalogue);
    }
    // A map that the GCU knows by a tuner id, with that id.
    std::pair<const MapConfGuiIF *, int> mapWithTunerId() const
    {
        for (map_id id : maps->maps()) {
            const int tunerId = maps->getProtoIdFromMapId(id);
            if (tunerId > 0)
                return {maps->map(id), tunerId};
        }
        return {nullptr, -1};
    }

    QVector<GearboxDescriptor *> catalogue;
    GearboxDescriptor *gearbox = nullptr;
    std::unique_ptr<AppDictionary> dictionaries;
    NullMapView view;
    QPointer<MapData> maps;
};

// Answers the next question box that opens (within timeoutMs) with a button.
inline void answerNextMessageBox(QMessageBox::StandardButton button, QStringList *seen = nullptr,
                                 int timeoutMs = 5000)
{
    auto *timer = new QTimer();
    auto elapsed = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, button, seen, elapsed, timeoutMs] {
        *elapsed += 10;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible()) {
                if (seen)
                    *seen << box->windowTitle() + QLatin1Char('|') + box->text();
                box->button(button)->click();
                timer->deleteLater();
                timer->stop();
                return;
            }
        }
        if (*elapsed > WaitBound::ms(timeoutMs)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}
