// Costs that grow with the configuration: the status bar's live values
// looked up by driver function on every 100 ms refresh, with very many
// logged inputs; and the map dictionary binding a description file that
// lists very many map ids.

#include "BenchReport.h"

#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapDictionary.h"
#include "dictionaries/gearboxes/GearboxFactories.h"
#include "io/GuiDictionary.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/JsonIoDictionary.h"
#include "logger/LoggableContainer.h"
#include "logger/Logger.h"

#include "Config.pb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <memory>

namespace {

// What the status bar asks for on each refresh (live values, clutch
// pressures, shift mode and the rest): a dozen and a half functions.
const QList<int> statusBarFunctions{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

class TextJsonMapService : public JsonMapService
{
public:
    QByteArray configData;
    QByteArray maps;
    QByteArray readJsonFile(QString name) override
    {
        return name == QLatin1String("configData") ? configData : maps;
    }
};

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.warning=false");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    std::unique_ptr<GearboxDescriptor> gearbox(DriverDesc_Dq250());
    AppDictionary dictionary(gearbox.get(), nullptr);
    GuiDictionary gui(&dictionary);
    JsonIoDictionary(dictionary.ioDictionary, gui.ioGuiDictionary);
    JsonDriverIoFunctionDictionary(&gearbox->driverIoData, dictionary.driverIoFunctionDictionary);

    // --- the status bar refresh with 64,000 logged inputs
    {
        const int count = 64000;
        ConfigData config;
        for (int i = 0; i < count; ++i) {
            Input *in = config.add_inputs();
            in->set_type(Input_Type_AdcInput);
            in->set_id(100 + i);
            in->set_dataloggerchannel(100 + i);
            in->set_alias("input " + std::to_string(i));
        }
        IoContainerExtender container(dictionary.driverIoFunctionDictionary, dictionary.ioDictionary);
        QVector<const Input *> inputs;
        for (const Input &r : config.inputs())
            inputs << &r;
        container.loadInputsAndOutputs(inputs, {}, &gearbox->ioData);
        container.fixInputAndOutputIds();
        // The functions sit on the highest channels, where a walk finds them last.
        QList<int> ids = container.getLoggables();
        std::sort(ids.begin(), ids.end());
        for (int i = 0; i < statusBarFunctions.size() && i < ids.size(); ++i)
            if (Io *io = container.ios.value(ids.at(ids.size() - 1 - i)))
                io->function_add(statusBarFunctions.at(i));
        Logger logger(&container, true, false);
        LoggableContainer view(&logger);
        const int ticks = 50;
        auto suite = [&] {
            QElapsedTimer clock;
            clock.start();
            int found = 0;
            for (int t = 0; t < ticks; ++t)
                for (int f : statusBarFunctions)
                    found += view.getLoggerValueByFunction(f).isValid() ? 1 : 0;
            Q_UNUSED(found)
            return clock.nsecsElapsed() / 1e3 / ticks;
        };
        // The floor: each function's channel looked up in a ready hash.
        QHash<int, VirtualLoggable *> byFunction;
        for (VirtualLoggable *l : logger.loggableMap())
            for (int f : l->getLoggableFunctions())
                if (!byFunction.contains(f))
                    byFunction.insert(f, l);
        auto floor = [&] {
            QElapsedTimer clock;
            clock.start();
            int found = 0;
            for (int t = 0; t < ticks; ++t)
                for (int f : statusBarFunctions) {
                    VirtualLoggable *l = byFunction.value(f, nullptr);
                    found += l && l->getLoggedData().isValid() ? 1 : 0;
                }
            Q_UNUSED(found)
            return clock.nsecsElapsed() / 1e3 / ticks;
        };
        std::vector<double> s, f;
        for (int round = 0; round < 7; ++round) {
            s.push_back(suite());
            f.push_back(floor());
        }
        const std::string name = "status bar refresh, 64000 inputs";
        bench::report(name + " (per refresh)", bench::median(s), bench::median(f), "us", 10.0);
        // Ten refreshes a second: the share of one core they take.
        bench::reportAbsolute(name + ", share of a core", bench::median(s) * 10 / 1e6 * 100, "%", 1.0);
    }

    // --- the map dictionary with very many map ids: the shipped description
    // files with one of their maps listed again under many ids and labels.
    {
        auto readFile = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QJsonObject config = QJsonDocument::fromJson(readFile(QStringLiteral(SUITE_JSON_DIR "/configData.json"))).object();
        QJsonObject mapsObject = QJsonDocument::fromJson(readFile(QStringLiteral(SUITE_JSON_DIR "/maps.json"))).object();
        QJsonArray ids = config.value(QStringLiteral("MapIds")).toArray();
        if (ids.isEmpty())
            return 1;
        // A map every dual-clutch gearbox keeps.
        QJsonObject model;
        for (const QJsonValue &id : qAsConst(ids)) {
            model = mapsObject.value(id.toString()).toObject();
            if (model.value(QStringLiteral("gearboxCategory")).toString() == QLatin1String("GC_BOTH"))
                break;
        }
        const int count = 100000;
        for (int i = 0; i < count; ++i) {
            const QString id = QStringLiteral("bench%1").arg(i);
            QJsonObject map = model;
            map.insert(QStringLiteral("label"), QStringLiteral("bench map %1").arg(i));
            mapsObject.insert(id, map);
            ids.append(id);
        }
        config.insert(QStringLiteral("MapIds"), ids);
        const QByteArray configText = QJsonDocument(config).toJson(QJsonDocument::Compact);
        const QByteArray mapsText = QJsonDocument(mapsObject).toJson(QJsonDocument::Compact);
        auto suite = [&] {
            QElapsedTimer clock;
            clock.start();
            auto *service = new TextJsonMapService;
            service->configData = configText;
            service->maps = mapsText;
            MapDictionary maps;
            service->reportBadMap = maps.jsonService->reportBadMap;
            delete maps.jsonService;
            maps.jsonService = service;
            maps.reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);
            return clock.nsecsElapsed() / 1e9;
        };
        // The floor: the description texts parsed, nothing bound.
        auto floor = [&] {
            QElapsedTimer clock;
            clock.start();
            const QJsonDocument a = QJsonDocument::fromJson(configText);
            const QJsonDocument b = QJsonDocument::fromJson(mapsText);
            const int n = a.object().value(QStringLiteral("MapIds")).toArray().size() + b.object().size();
            Q_UNUSED(n)
            return clock.nsecsElapsed() / 1e9;
        };
        bench::interleaved("map dictionary, " + std::to_string(count) + " more map ids", 3, suite, floor, "s", 10.0);
    }
    return 0;
}
