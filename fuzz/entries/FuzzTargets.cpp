/*
 * Holds the table that ties each target's name to its run and seed functions, looks a target up by
 * name, and prepares the process the entries run in. Table and setup are each made on first use
 * and kept until the process ends. Nothing here calls the setup, so a caller must run
 * ensureFuzzApplication() before an entry that needs the application or the redirected folders.
 */
#include "FuzzTargets.h"

#include "FuzzSupport.h"

#include "dictionaries/ErrorLogFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

// Defined at global scope in the entries' own sources; a signature changed on one side only fails
// at link time.
void fuzzGcuFile(const QByteArray &input);
QList<QByteArray> gcuFileSeeds();
void fuzzSerialLink(const QByteArray &input);
QList<QByteArray> serialLinkSeeds();
void fuzzJsonMaps(const QByteArray &input);
QList<QByteArray> jsonMapsSeeds();
void fuzzLogFile(const QByteArray &input);
QList<QByteArray> logFileSeeds();
void fuzzRelay(const QByteArray &input);
QList<QByteArray> relaySeeds();
void fuzzFirmwareFile(const QByteArray &input);
QList<QByteArray> firmwareFileSeeds();
void fuzzLoaderLink(const QByteArray &input);
QList<QByteArray> loaderLinkSeeds();

const std::vector<FuzzTarget> &fuzzTargets()
{
    // Never changed once built, so the pointers findFuzzTarget() hands out stay valid.
    static const std::vector<FuzzTarget> targets{
        {"gcufile", "a \".gcu\" file opened by the user, decoded into the whole model", fuzzGcuFile, gcuFileSeeds},
        {"serial", "GCU bytes on the serial link in pieces, in each link state", fuzzSerialLink, serialLinkSeeds},
        {"jsonmaps", "the map and axis descriptions beside the program", fuzzJsonMaps, jsonMapsSeeds},
        {"logfile", "a \".log\" file opened in the offline log viewer", fuzzLogFile, logFileSeeds},
        {"relay", "the update server's frames in a relay session", fuzzRelay, relaySeeds},
        {"firmware", "a firmware file in the offline uploader", fuzzFirmwareFile, firmwareFileSeeds},
        {"loaderlink", "a GCU of any bytes answering the firmware windows' link, relay session and upload",
         fuzzLoaderLink, loaderLinkSeeds},
    };
    return targets;
}

// The match is exact and case-sensitive: "gcufile" gives the first row, "GcuFile" gives null.
const FuzzTarget *findFuzzTarget(const QString &name)
{
    for (const FuzzTarget &target : fuzzTargets())
        if (name == QLatin1String(target.name))
            return &target;
    return nullptr;
}

void ensureFuzzApplication()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a step that fails is not tried again by a later call.
    done = true;
    // Logs, CAN dumps and error logs the readers write go to a scratch
    // folder, never into the user's data folder.
    const QString home = FuzzSupport::scratchHome();
    QDir().mkpath(home);
    qputenv("HOME", home.toLocal8Bit());
    setErrorLogBaseFolder(FuzzSupport::scratchFolder());
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps references to argc and argv for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "suite-fuzz";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    // The map descriptions beside the program, as an installed suite has
    // them: without them a configuration decodes without maps.
    const QDir json(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("JSON")));
    const QDir shipped(QDir(FuzzSupport::sourceFolder()).filePath(QStringLiteral("src/resources/JSON")));
    QDir().mkpath(json.path());
    // A copy already there is kept, even when the source file has changed since.
    for (const QString &file : {QStringLiteral("configData.json"), QStringLiteral("maps.json")}) {
        if (!json.exists(file))
            QFile::copy(shipped.filePath(file), json.filePath(file));
    }
}
