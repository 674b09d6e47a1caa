// A ".gcu" file opened by the user: the checked reader, then the whole
// decode into the model of its gearbox (IO model, maps, driver, presets,
// general settings), as the main window's "Open" runs it. A configuration
// that loads is then saved and opened again: saving must keep it whole, so
// a second save gives the very same file.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "app/ConfigFile.h"
#include "app/ConfigModel.h"
#include "comm/Frame.h"
#include "dictionaries/GearboxDescriptor.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetData.h"

#include "Config.pb.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace {

// The model lives as long as the program's: a file of another gearbox
// rebuilds it, as in the program; dictionaries are built once per gearbox.
ConfigModel &model()
{
    static ConfigModel *m = new ConfigModel(FuzzSupport::catalogue());
    return *m;
}

std::string saved()
{
    const QByteArray bytes = Frame::encode(model().encode());
    return bytes.toStdString();
}

} // namespace

void fuzzGcuFile(const QByteArray &input)
{
    const QString name = QStringLiteral("input.gcu");
    QByteArray bytes;
    QString error;
    if (!ConfigFile::readBytes(FuzzSupport::scratchFile(name, input), &bytes, &error))
        return;
    const QString source = QStringLiteral("file \"%1\"").arg(name);
    const ConfigDecodeResult opened = model().decode(bytes.toStdString(), source);
    if (!opened.loaded) {
        if (opened.title.isEmpty() || opened.text.isEmpty())
            FuzzSupport::fault("a refused configuration without a message for the user");
        return;
    }
    const std::string first = saved();
    const ConfigDecodeResult reopened = model().decode(first, source);
    if (!reopened.loaded)
        FuzzSupport::fault("a saved configuration does not open again");
    if (saved() != first)
        FuzzSupport::fault("saving an opened configuration again changes it");
}

QList<QByteArray> gcuFileSeeds()
{
    QList<QByteArray> seeds;
    // Whole configurations, as users open them: every ".gcu" fixture of the
    // tests, and the configuration each gearbox starts with, saved (with its
    // driver record, presets, maps and IOs).
    QDirIterator fixtures(QDir(FuzzSupport::sourceFolder()).filePath(QStringLiteral("tests")),
                          {QStringLiteral("*.gcu")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList fixturePaths;
    while (fixtures.hasNext())
        fixturePaths << fixtures.next();
    fixturePaths.sort();
    for (const QString &path : qAsConst(fixturePaths)) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    // Each gearbox's starting configuration, then the same with a device
    // chosen in every preset category: the CAN bus records, their parameters
    // and the CAN object IOs the devices bring are most of a real file.
    // Gearboxes walk the devices (and the two buses) so that the seeds
    // together choose many of them.
    for (int i = 0; i < FuzzSupport::catalogue().size(); ++i) {
        model().rebuild(i);
        seeds << QByteArray::fromStdString(saved());
        PresetData *presets = model().presetData();
        if (!presets)
            continue;
        int category = 0;
        for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
            const QList<int> options = conf->presetOptions.keys();
            if (options.isEmpty())
                continue;
            conf->setPreset(options.at((i + category) % options.size()));
            conf->setCanbus(1 + (i + category) % 2);
            ++category;
        }
        seeds << QByteArray::fromStdString(saved());
    }
    // The configuration templates of every gearbox generation.
    initGearboxTemplateResources();
    QDir dir(QString::fromLatin1(GearboxTemplateResourcePrefix));
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    return seeds;
}
