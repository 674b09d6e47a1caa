// Opening a configuration with very many inputs: the suite's IO load (records
// registered, keyed and decoded, as the application core does it) against a
// floor that only parses the same bytes; then the whole road a user takes,
// the file opened in the main window with its IO tables, pickers and maps.

#include "BenchReport.h"
#include "MapDescriptions.h"

#include "app/ui/AppManager.h"
#include "comm/CommService.h"
#include "dictionaries/AppDictionary.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/gearboxes/GearboxFactories.h"
#include "dictionaries/JsonDriverIoFunctionDictionary.h"
#include "io/GuiDictionary.h"
#include "io/IoContainerExtender.h"
#include "io/JsonIoDictionary.h"
#include "resources/ui/SuiteResources.h"

#include "Config.pb.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

// Two parts, each with 10000 and then 100000 inputs: first the IO container alone against a bare
// parse, then a file opened through AppManager, which has a goal but no floor.
int main(int argc, char *argv[])
{
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:9");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    std::unique_ptr<GearboxDescriptor> gearbox(DriverDesc_Dq250());
    AppDictionary dictionary(gearbox.get(), nullptr);
    GuiDictionary gui(&dictionary);
    // Made only for what its constructor does with the dictionaries passed in; the object itself
    // is gone at the end of the statement. The next line works the same way.
    JsonIoDictionary(dictionary.ioDictionary, gui.ioGuiDictionary);
    JsonDriverIoFunctionDictionary(&gearbox->driverIoData, dictionary.driverIoFunctionDictionary);

    // Ten times the inputs should take about ten times as long; a much larger step between the two
    // figures means a cost that grows faster than the input count.
    for (int count : {10000, 100000}) {
        ConfigData config;
        for (int i = 0; i < count; ++i) {
            Input *in = config.add_inputs();
            in->set_type(Input_Type_AdcInput);
            in->set_id(100 + i);
            in->set_dataloggerchannel(100 + i);
            in->set_alias("input " + std::to_string(i));
        }
        // Serialised once, outside both clocks, so that suite and floor parse identical bytes.
        const std::string bytes = config.SerializeAsString();
        auto suite = [&] {
            QElapsedTimer clock;
            clock.start();
            ConfigData parsed;
            parsed.ParseFromString(bytes);
            // A new container each round, so no round finds IOs left by the one before. It is
            // declared after `parsed` and so destroyed first, while the records its inputs point
            // to still exist.
            IoContainerExtender container(dictionary.driverIoFunctionDictionary, dictionary.ioDictionary);
            QVector<const Input *> inputs;
            inputs.reserve(parsed.inputs_size());
            for (const Input &r : parsed.inputs())
                inputs << &r;
            container.loadInputsAndOutputs(inputs, {}, &gearbox->ioData);
            container.fixInputAndOutputIds();
            // Read before the return, so destroying the container and the parsed message is not
            // timed.
            const double s = clock.nsecsElapsed() / 1e9;
            // A load that ends with fewer IOs than inputs returns 1e9 seconds in place of its
            // time, so that a quick but partial load does not pass for a fast round.
            return container.ios.size() >= count ? s : 1e9;
        };
        auto floor = [&] {
            QElapsedTimer clock;
            clock.start();
            ConfigData parsed;
            parsed.ParseFromString(bytes);
            return clock.nsecsElapsed() / 1e9;
        };
        // Taken in turns as bench::interleaved does, but kept here because the suite's median is
        // needed again for the fixed goal below.
        std::vector<double> s, f;
        for (int round = 0; round < 3; ++round) {
            s.push_back(suite());
            f.push_back(floor());
        }
        const std::string name = "IO load " + std::to_string(count) + " inputs";
        bench::report(name, bench::median(s), bench::median(f), "s");
        if (count == 100000)
            bench::reportAbsolute(name + ", time to open", bench::median(s), "s", 2.0);
    }

    // The whole road: the file opened in the main window.
    initSuiteResources();
    initGearboxTemplateResources();
    if (!bench::placeMapDescriptions())
        return 1;
    AppManager manager(buildGearboxCatalogue(), QString(), nullptr);
    manager.reinitializeAllData(manager.gearboxIndexOf(QStringLiteral("VW DQ250")));
    // Encoded once, before any file is loaded, and copied for each count. The second file
    // therefore holds 100000 added inputs, not 110000.
    const ConfigData base = manager.encodeConfigData();
    for (int count : {10000, 100000}) {
        ConfigData config = base;
        for (int i = 0; i < count; ++i) {
            Input *in = config.add_inputs();
            in->set_type(Input_Type_AdcInput);
            // The added ids run from 1000, up to 10999 for the smaller count, and come on top of
            // the inputs the base already has.
            in->set_id(1000 + i);
            in->set_dataloggerchannel(1000 + i);
            in->set_alias("input " + std::to_string(i));
        }
        std::string bytes = config.SerializeAsString();
        // The file starts with the same length prefix as a frame on the serial link. It has to be
        // added after serialising, and the size checked below includes it.
        CommService::prependLength(&bytes);
        const QString path = home.filePath(QStringLiteral("many.gcu"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(bytes)) != qint64(bytes.size()))
            return 1;
        // Closed before the first load, so that the bytes still buffered are on disk when the
        // manager reads the path.
        file.close();
        std::vector<double> s;
        // The same manager serves all rounds, so the second and third open the file over the
        // configuration the first has loaded.
        for (int round = 0; round < 3; ++round) {
            QElapsedTimer clock;
            clock.start();
            manager.loadConfigFromFilePath(path);
            // Runs the events the load has left pending, such as repaints, so that they count
            // towards the time to open.
            QCoreApplication::processEvents();
            s.push_back(clock.nsecsElapsed() / 1e9);
        }
        const std::string name = "IO load " + std::to_string(count) + " inputs through the main window";
        bench::reportAbsolute(name, bench::median(s), "s", 2.0);
    }
    return 0;
}
