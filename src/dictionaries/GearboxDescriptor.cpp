#include "dictionaries/GearboxDescriptor.h"

#include "dictionaries/MetaTypes.h"
#include "dictionaries/gearboxes/GearboxFactories.h"

#include <QFile>

#include <algorithm>

const char *const GearboxTemplateResourcePrefix = ":/gcu-config-protobuf/template-legacy/";

void GearboxDescriptor::addGeneration(int key, const QString &name, const QString &configId, const QString &fileName)
{
    // The template is carried as read, trailing bytes included, and never
    // parsed here: the upload writes it unchanged to the GCU.
    QFile file(QString::fromLatin1(GearboxTemplateResourcePrefix) + fileName);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) {
        bytes = file.readAll();
        file.close();
    }
    generalConfData.generations.insert(key, GearboxGenerationDesc{ name, configId, bytes });
}

// Outside any namespace, as Q_INIT_RESOURCE requires.
void initGearboxTemplateResources()
{
    // The templates are compiled into the static core library; without an
    // explicit init the linker drops their registration.
    static bool done = false;
    if (done)
        return;
    done = true;
    Q_INIT_RESOURCE(gcu_templates);
}

QVector<GearboxDescriptor *> buildGearboxCatalogue()
{
    // Start-up builds the catalogue first: register the QVariant payload types
    // here so that every later lookup by name finds them.
    registerSuiteMetaTypes();
    initGearboxTemplateResources();

    GearboxDescriptor *(*const factories[])() = {
        DriverDesc_aisina960e, DriverDesc_aisinaa80e, DriverDesc_6Dct470,  DriverDesc_Dct_gs7,
        DriverDesc_Dct_gs7_dummy, DriverDesc_nsx,     DriverDesc_722_6,    DriverDesc_725_011,
        DriverDesc_Tr9080,     DriverDesc_Dl501,      DriverDesc_Dl800,    DriverDesc_Dq250,
        DriverDesc_Dq500,      DriverDesc_4hp22,      DriverDesc_6hp,      DriverDesc_6hp_gur,
        DriverDescPdk,         DriverDesc_Zf8hp,      DriverDesc_Vantix,
    };

    QVector<GearboxDescriptor *> catalogue;
    for (auto factory : factories)
        catalogue.append(factory());

    // The chooser lists the names sorted by UTF-16 code units and indexes the
    // catalogue by row, so the catalogue must stand in exactly that order.
    std::stable_sort(catalogue.begin(), catalogue.end(),
                     [](const GearboxDescriptor *a, const GearboxDescriptor *b) {
                         return QString::compare(a->name, b->name, Qt::CaseSensitive) < 0;
                     });
    return catalogue;
}
