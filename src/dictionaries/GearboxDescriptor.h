#pragma once

#include "Config.pb.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVector>

namespace google { namespace protobuf { class Descriptor; } }

struct DriverIoDesc;
class DriverParamDesc;

// Physical inputs and outputs that the GCU offers for one gearbox.
struct IoDataDescriptor {
    // Per IO type, the pins (in order) at which the IO container generates a
    // physical IO. A type may be present with an empty list.
    QMap<Input_Type, QList<unsigned int>> physicalInputPins;
    QMap<Output_Type, QList<unsigned int>> physicalOutputPins;
    // Lowest stored ids the IO container hands out once a configuration is read.
    int firstFreeInputId = 1;
    int firstFreeOutputId = 1;
};

// Driver IO functions and driver parameters of a gearbox, in builder order.
// The lists do not own the descriptions: those live until the program ends,
// since dictionaries and editors of the selected gearbox keep plain pointers.
struct DriverIoDataDesc {
    QList<DriverIoDesc *> ioDescs;
    QList<DriverParamDesc *> paramDescs;
};

struct GearboxGenerationDesc {
    QString name;             // text of the "Gearbox version" choice
    QString configId;         // how a stored configuration names the generation
    QByteArray configTemplate; // whole template resource, trailer included
};

struct GeneralConfDataDesc {
    QMap<int, GearboxGenerationDesc> generations;

    QByteArray getGearboxConfigTemplate(int generation) const
    {
        auto it = generations.constFind(generation);
        return it == generations.constEnd() ? QByteArray() : it->configTemplate;
    }

    QMap<int, QString> getGearboxGenerationsMap_config() const
    {
        QMap<int, QString> result;
        for (auto it = generations.constBegin(); it != generations.constEnd(); ++it)
            result.insert(it.key(), it->configId);
        return result;
    }
};

// Read-only description of one supported gearbox and its driver, built once
// at start-up by its factory and kept until the program ends.
class GearboxDescriptor : public QObject
{
public:
    GearboxDescriptor() : QObject(nullptr) {}
    ~GearboxDescriptor() override = default;

    QString name;
    int driverType = 0;
    IoDataDescriptor ioData;
    int gearCount = 0;
    DriverIoDataDesc driverIoData;
    GeneralConfDataDesc generalConfData;
    google::protobuf::Descriptor const *driverConfigDescriptor = nullptr;
    bool isDualClutch = false;
    bool isVantix = false;

    // Reads the template resource of a generation (":/gcu-config-protobuf/
    // template-legacy/" + fileName) and files it under the key. A resource
    // that cannot be opened leaves the generation with an empty template.
    void addGeneration(int key, const QString &name, const QString &configId, const QString &fileName);
};

// The catalogue: every supported gearbox, in ascending, case-sensitive order
// of the display names (the order the gearbox chooser shows). The caller
// owns the descriptors.
QVector<GearboxDescriptor *> buildGearboxCatalogue();

// Registers the template resources (called by buildGearboxCatalogue; safe to
// call again).
void initGearboxTemplateResources();

// Folder of the template resources.
extern const char *const GearboxTemplateResourcePrefix;
