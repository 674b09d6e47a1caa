/*
 * Takes in categories of CAN devices and strips from each device the CAN objects this gearbox
 * cannot serve. An object is checked first against the driver IO functions and then against the
 * fields of the device's message, and a failure of either check is logged and the object deleted.
 * The pruned category then joins the list that the destructor frees.
 */
#include "dictionaries/PresetDictionary.h"
#include "base/LogCategories.h"

#include "dictionaries/canentities/CanEntityDesc.h"
#include "dictionaries/canentities/CanEntityMetaTypes.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/ErrorLogFolder.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <QDebug>

PresetDictionary::PresetDictionary(DriverIoFunctionDictionary const *driverIoFunctions, QObject *parent)
    : QObject(parent), driverIoFunctionDictionary(driverIoFunctions)
{
    const QString path = errorLogDir().filePath(errorLogFileName());
    if (QFile::exists(path))
        QFile::remove(path);
    logFile.setFileName(path);
    logFile.open(QIODevice::WriteOnly);
}

PresetDictionary::~PresetDictionary()
{
    // Devices go before their category, which does not delete them itself. Each listed pointer is
    // deleted once, so a category must be registered only once.
    for (PresetCategoryDesc *category : qAsConst(categories)) {
        qDeleteAll(category->entities);
        delete category;
    }
    categories.clear();
    logFile.close();
}

namespace {

// Descriptor of the device's message; null when its metatype is no CAN
// entity message (then no field check can be made).
const google::protobuf::Descriptor *messageDescriptor(int metaTypeId)
{
    google::protobuf::Message *message = CanEntityMetaTypes::create(metaTypeId);
    if (!message)
        return nullptr;
    // The descriptor belongs to protobuf's descriptor pool, not to the message, so it stays usable
    // after the temporary message is destroyed.
    const google::protobuf::Descriptor *descriptor = message->GetDescriptor();
    CanEntityMetaTypes::destroy(metaTypeId, message);
    return descriptor;
}

} // namespace

void PresetDictionary::registerPresetCategory(PresetCategoryDesc *category)
{
    if (!category)
        return;
    for (CanEntityDesc *device : qAsConst(category->entities)) {
        const google::protobuf::Descriptor *message = messageDescriptor(device->configMetaTypeId);
        if (!message)
            qCWarning(lcDictionaries) << "CRITICAL:" << Q_FUNC_INFO << "no CAN entity message for preset" << device->name;
        for (int i = 0; i < device->canObjects.size();) {
            CanObjectDesc *object = device->canObjects.at(i);
            QString failure;
            // Without a function dictionary no object can pass, and the devices end up with empty
            // object lists.
            if (!driverIoFunctionDictionary || !driverIoFunctionDictionary->contains(object->function)) {
                failure = QStringLiteral("Failed to find driver IO %1 for preset %2").arg(object->name, device->name);
            } else if (message) {
                // The name is passed as it stands, so it must already be lower case to match. A
                // repeated field is turned down because the object's id needs a single-valued one.
                const google::protobuf::FieldDescriptor *field =
                    message->FindFieldByLowercaseName(object->name.toStdString());
                if (!field || field->is_repeated())
                    failure = QStringLiteral("Failed to find field %1 in %2 for preset %3")
                                  .arg(object->name, QString::fromStdString(message->name()), device->name);
            }
            if (failure.isEmpty()) {
                ++i;
                continue;
            }
            debugLogAppend(failure);
            delete object;
            // The next object slides into position i, hence no increment on this path. The failure
            // text was built earlier because it reads the object's name.
            device->canObjects.removeAt(i);
        }
    }
    categories.append(category);
    // Readable while the gearbox stays selected, whatever happens next.
    logFile.flush();
}

void PresetDictionary::debugLogAppend(QString text)
{
    text += QLatin1Char('\n');
    logFile.write(text.toUtf8());
}
