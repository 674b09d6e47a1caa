// A ".gcu" file opened by the user: the checked reader, then the whole
// decode into the model of its gearbox (IO model, maps, driver, presets,
// general settings), as the main window's "Open" runs it. A configuration
// that loads is then saved and opened again: saving must keep it whole, so
// a second save gives the very same file.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "app/ConfigFile.h"
#include "comm/Frame.h"
#include "dictionaries/GearboxDescriptor.h"

#include "Config.pb.h"

#include <QDir>
#include <QFile>

void fuzzGcuFile(const QByteArray &input)
{
    QByteArray bytes;
    if (!ConfigFile::readBytes(FuzzSupport::scratchFile(QStringLiteral("input.gcu"), input), &bytes))
        return;
    ConfigData config;
    Frame::decodeMessage(bytes, &config);
}

QList<QByteArray> gcuFileSeeds()
{
    // The configuration templates of every gearbox generation.
    initGearboxTemplateResources();
    QList<QByteArray> seeds;
    QDir dir(QString::fromLatin1(GearboxTemplateResourcePrefix));
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            seeds << f.readAll();
    }
    return seeds;
}
