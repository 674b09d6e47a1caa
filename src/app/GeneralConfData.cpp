/*
 * Keeps the settings in stored form and translates at the edges: shownValue and setShownValue
 * convert for the editors, storedValue for the driver message. After construction, parameter
 * values change only through setParamValue, which drops unchanged values and emits paramChanged,
 * so edits and decoding notify views alike. The driver message (encodeParams, decodeParams) and
 * the ConfigData (encodeInto, decodeFrom) are separate passes, and neither starts the other. IOs
 * are held by io_id but written by stored id, so the IO container has to be filled before
 * decodeParams runs.
 */
#include "app/GeneralConfData.h"
#include "base/LogCategories.h"

#include "comm/VersionDictionary.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/Limits.h"
#include "dictionaries/StoredSteps.h"
#include "io/HF.h"
#include "io/Io.h"
#include "io/IoContainer.h"

#include "Config.pb.h"

#include <QDebug>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const char *const EncodeWhere = "void GeneralConfData::encodeParams(google::protobuf::Message*) const";
const char *const DecodeWhere = "void GeneralConfData::decodeParams(const google::protobuf::Message*)";

// Relies on EDITOR_DOUBLE and EDITOR_CHECKBOX being the lowest and highest kinds. A kind outside
// them is never marked as stored, and the switches below give it an invalid value.
bool knownKind(int kind)
{
    return kind >= DriverParamDesc::EDITOR_DOUBLE && kind <= DriverParamDesc::EDITOR_CHECKBOX;
}

// A multiplier of 0 would turn every shown value into 0 and every stored one
// into infinity: such a description is read as "no scaling".
double effectiveMultiplier(const DriverParamDesc *desc)
{
    return desc->multiplier == 0.0 ? 1.0 : desc->multiplier;
}

IO_direction_e directionOf(const DriverParamDesc *desc)
{
    return desc->ioDirection ? IO_DIRECTION_OUTPUT : IO_DIRECTION_INPUT;
}

} // namespace

// The descriptions and the IO container are kept as pointers, so both must outlive this object;
// the generations are held by value. Null descriptions are skipped, which makes later parameter
// indexes smaller than their positions in paramDescs.
GeneralConfData::GeneralConfData(const GeneralConfDataDesc &generations, QList<DriverParamDesc *> paramDescs,
                                 const google::protobuf::Descriptor *driverDescriptor,
                                 const IoContainer *ioContainer, QObject *parent)
    : QObject(parent), m_generations(generations), m_ioContainer(ioContainer)
{
    for (const DriverParamDesc *desc : qAsConst(paramDescs)) {
        if (!desc)
            continue;
        Param param;
        param.desc = desc;
        // The lookup matches lowercased field names, so a description is found only if its own
        // name is lower case. Without a descriptor no parameter is stored.
        param.stored = driverDescriptor && knownKind(desc->editorKind)
                       && driverDescriptor->FindFieldByLowercaseName(desc->name.toStdString()) != nullptr;
        param.value = defaultValue(desc);
        m_params.append(param);
    }
}

QMap<int, QString> GeneralConfData::canbusSpeedOptions()
{
    return {{1000000, QStringLiteral("1M")}, {800000, QStringLiteral("800k")},
            {750000, QStringLiteral("750k")}, {615000, QStringLiteral("615k")},
            {500000, QStringLiteral("500k")}, {250000, QStringLiteral("250k")},
            {125000, QStringLiteral("125k")}};
}

int GeneralConfData::canbusSpeedForBaudrate(int baudrate)
{
    // Exact speeds go first because 615000 and 800000 lie in no band below and would otherwise
    // become 500000.
    if (canbusSpeedOptions().contains(baudrate))
        return baudrate;
    // The bounds are exclusive: 140000 gives 125000, but 150000 falls through to 500000.
    if (baudrate > 100000 && baudrate < 150000)
        return 125000;
    if (baudrate > 200000 && baudrate < 300000)
        return 250000;
    if (baudrate > 700000 && baudrate < 800000)
        return 750000;
    if (baudrate > 900000 && baudrate < 1100000)
        return 1000000;
    return DefaultCanbusBaud;
}

int GeneralConfData::storedFromShown(double shown, double multiplier)
{
    return StoredSteps::nearest(shown, multiplier);
}

QString GeneralConfData::joinGuiParams(const QStringList &items)
{
    return items.join(QLatin1Char('&'));
}

// ------------------------------------------------------------ generation

QMap<int, QString> GeneralConfData::generationOptions() const
{
    QMap<int, QString> options;
    for (auto it = m_generations.generations.constBegin(); it != m_generations.generations.constEnd(); ++it)
        options.insert(it.key(), it->name);
    return options;
}

// The number is not checked against the known generations; an unknown one only makes
// generationConfigId empty. Returning early on an equal value stops a view that writes back what
// it was told from looping.
void GeneralConfData::setGeneration(int generation)
{
    if (m_generation == generation)
        return;
    m_generation = generation;
    emit generationChanged(generation);
}

QString GeneralConfData::generationConfigId() const
{
    auto it = m_generations.generations.constFind(m_generation);
    return it == m_generations.generations.constEnd() ? QString() : it->configId;
}

// ------------------------------------------------------------- CAN buses

int GeneralConfData::canbusBaud(int bus) const
{
    return bus == 1 || bus == 2 ? m_canbusBaud[bus - 1] : 0;
}

void GeneralConfData::setCanbusBaud(int bus, int baudrate)
{
    // The bus test has to come first, as it keeps the index within the array.
    if ((bus != 1 && bus != 2) || m_canbusBaud[bus - 1] == baudrate)
        return;
    m_canbusBaud[bus - 1] = baudrate;
    emit canbusBaudChanged(bus, baudrate);
}

void GeneralConfData::setDescription(const QString &text)
{
    if (m_description == text)
        return;
    m_description = text;
    emit descriptionChanged(text);
}

// ------------------------------------------------------ driver parameters

const DriverParamDesc *GeneralConfData::paramDesc(int index) const
{
    return index >= 0 && index < m_params.size() ? m_params.at(index).desc : nullptr;
}

int GeneralConfData::indexOfParam(const QString &name) const
{
    for (int i = 0; i < m_params.size(); ++i)
        if (m_params.at(i).desc->name == name)
            return i;
    return -1;
}

bool GeneralConfData::isParamStored(int index) const
{
    return index >= 0 && index < m_params.size() && m_params.at(index).stored;
}

QVariant GeneralConfData::defaultValue(const DriverParamDesc *desc) const
{
    // What a fresh editor shows: 0 held within the limits, the first label.
    switch (desc->editorKind) {
    case DriverParamDesc::EDITOR_DOUBLE: {
        const limits_d l = desc->limits.value<limits_d>();
        // Limits are in shown units, so the clamp precedes the scaling: with limits 0.5 to 4 and a
        // multiplier of 1024, 0 becomes 0.5 and is stored as 512.
        const double shown = std::min(std::max(0.0, l.min), l.max);
        return QVariant(storedFromShown(shown, effectiveMultiplier(desc)));
    }
    case DriverParamDesc::EDITOR_INT: {
        const limits_i l = desc->limits.value<limits_i>();
        return QVariant(std::min(std::max(0, l.min), l.max));
    }
    case DriverParamDesc::EDITOR_COMBO:
        return QVariant(desc->enumLabels.isEmpty() ? 0 : desc->enumLabels.firstKey());
    case DriverParamDesc::EDITOR_IO:
        return QVariant(0);
    case DriverParamDesc::EDITOR_CHECKBOX:
        return QVariant(false);
    default:
        return QVariant();
    }
}

QVariant GeneralConfData::shownValue(int index) const
{
    if (index < 0 || index >= m_params.size())
        return QVariant();
    const Param &p = m_params.at(index);
    switch (p.desc->editorKind) {
    case DriverParamDesc::EDITOR_DOUBLE:
        // Read as 64 bits so that an unsigned value above the int range stays positive. A stored
        // 4095 with multiplier 1024 shows as 3.9990234375.
        return QVariant(double(p.value.toLongLong()) / effectiveMultiplier(p.desc));
    case DriverParamDesc::EDITOR_INT:
        // As read: an unsigned field's 3000000000 is no negative number.
        return QVariant(p.value.toLongLong());
    case DriverParamDesc::EDITOR_COMBO:
    case DriverParamDesc::EDITOR_IO:
        return QVariant(p.value.toInt());
    case DriverParamDesc::EDITOR_CHECKBOX:
        return QVariant(p.value.toBool());
    default:
        return QVariant();
    }
}

bool GeneralConfData::setShownValue(int index, const QVariant &shown)
{
    if (index < 0 || index >= m_params.size())
        return false;
    const DriverParamDesc *desc = m_params.at(index).desc;
    bool ok = false;
    switch (desc->editorKind) {
    case DriverParamDesc::EDITOR_DOUBLE: {
        double value = shown.toDouble(&ok);
        // A NaN fails every comparison and would pass through the clamp into the conversion to an
        // int, so it is refused here along with infinities.
        if (!ok || !std::isfinite(value))
            return false;
        if (desc->limits.canConvert<limits_d>()) {
            const limits_d l = desc->limits.value<limits_d>();
            value = std::min(std::max(value, l.min), l.max);
        }
        setParamValue(index, QVariant(storedFromShown(value, effectiveMultiplier(desc))));
        return true;
    }
    case DriverParamDesc::EDITOR_INT: {
        qint64 value = shown.toLongLong(&ok);
        if (!ok)
            return false;
        if (desc->limits.canConvert<limits_i>()) {
            // A stored value outside the limits (a file's) bounds the range
            // as well: the editor shows and steps from it.
            const limits_i l = desc->limits.value<limits_i>();
            const qint64 stored = m_params.at(index).value.toLongLong();
            // With limits 0 to 100 and a stored 250 the range is 0 to 250: 240 is kept, 300
            // becomes 250. After 240 is stored the range ends at 240, so it narrows as edits
            // approach the limits.
            value = std::min(std::max(value, std::min<qint64>(l.min, stored)), std::max<qint64>(l.max, stored));
        }
        const bool small = value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
        // Beyond the int only an unsigned field's value lies: kept as such.
        setParamValue(index, small ? QVariant(int(value)) : QVariant(uint(quint32(value))));
        return true;
    }
    case DriverParamDesc::EDITOR_COMBO: {
        const int key = shown.toInt(&ok);
        if (!ok)
            return false;
        setParamValue(index, QVariant(key));
        return true;
    }
    case DriverParamDesc::EDITOR_IO: {
        const int ioId = shown.toInt(&ok);
        // 0 stands for no IO and needs no container. Any other id must exist there, or storedValue
        // could not translate it into the id to write.
        if (!ok || (ioId != 0 && (!m_ioContainer || !m_ioContainer->ios.contains(ioId))))
            return false;
        setParamValue(index, QVariant(ioId));
        return true;
    }
    case DriverParamDesc::EDITOR_CHECKBOX:
        setParamValue(index, QVariant(shown.toBool()));
        return true;
    default:
        return false;
    }
}

void GeneralConfData::setParamValue(int index, const QVariant &value)
{
    Param &p = m_params[index];
    // QVariant finds int 5 and uint 5 equal, so the type is compared as well; without that, a uint
    // read from a message would not replace an equal int, and the type as read would be lost.
    if (p.value == value && p.value.userType() == value.userType())
        return;
    p.value = value;
    emit paramChanged(index);
}

QVariant GeneralConfData::storedValue(int index) const
{
    if (index < 0 || index >= m_params.size())
        return QVariant();
    const Param &p = m_params.at(index);
    if (p.desc->editorKind != DriverParamDesc::EDITOR_IO)
        return p.value;
    // An io_id the container does not hold gives an invalid value, which encodeParams skips. A
    // found IO gives its own getId(), which decodeParams turns back into an io_id with getIoId.
    const Io *io = m_ioContainer ? m_ioContainer->ios.value(p.value.toInt(), nullptr) : nullptr;
    return io ? QVariant(io->getId()) : QVariant();
}

void GeneralConfData::encodeParams(google::protobuf::Message *driverMessage) const
{
    if (!driverMessage) {
        qCWarning(lcApp) << EncodeWhere << "CRITICAL: no driver message";
        return;
    }
    for (int i = 0; i < m_params.size(); ++i) {
        if (!m_params.at(i).stored)
            continue;
        const QVariant value = storedValue(i);
        // An IO parameter without a chosen IO keeps the 0 of the fresh message.
        if (value.isValid())
            HF::writeToField(driverMessage, m_params.at(i).desc->name, value);
    }
}

void GeneralConfData::decodeParams(const google::protobuf::Message *driverMessage)
{
    if (!driverMessage) {
        qCWarning(lcApp) << DecodeWhere << "CRITICAL: no driver message";
        return;
    }
    for (int i = 0; i < m_params.size(); ++i) {
        const Param &p = m_params.at(i);
        if (!p.stored)
            continue;
        const QVariant read = HF::readFromField(driverMessage, p.desc->name);
        // An invalid read leaves the parameter at its earlier value, be that the default or one
        // from a previous configuration.
        if (!read.isValid())
            continue;
        bool ok = true;
        switch (p.desc->editorKind) {
        case DriverParamDesc::EDITOR_DOUBLE:
        case DriverParamDesc::EDITOR_INT:
        case DriverParamDesc::EDITOR_COMBO:
            // Kept as read (type included), so that it is written back unchanged.
            read.toLongLong(&ok);
            // The conversion above serves only as a test that the value is numeric; its result is
            // dropped, since storing it would turn the type into a 64-bit one.
            if (ok)
                setParamValue(i, read);
            break;
        case DriverParamDesc::EDITOR_IO: {
            const int storedId = read.toInt(&ok);
            if (ok) {
                // A stored 0 means no IO and is not looked up. Without a container every id is
                // read as 0.
                const int ioId = storedId == 0 || !m_ioContainer
                                     ? 0
                                     : m_ioContainer->getIoId(directionOf(p.desc), storedId);
                if (storedId != 0 && ioId == 0)
                    qCDebug(lcApp) << DecodeWhere << "No IO of the stored id for param" << p.desc->name << storedId;
                setParamValue(i, QVariant(ioId));
            }
            break;
        }
        case DriverParamDesc::EDITOR_CHECKBOX:
            setParamValue(i, read);
            break;
        default:
            break;
        }
        if (!ok)
            qCDebug(lcApp) << DecodeWhere << "conversion failed for param" << p.desc->name;
    }
}

// ---------------------------------------------------------- configuration

QString GeneralConfData::encodeGuiConfig(const QStringList &presetItems) const
{
    // Only logged: the text is still written, with an empty first item. decodeGuiConfig drops that
    // item and, if the next one contains "=", leaves the generation as it is.
    if (generationConfigId().isEmpty())
        qCDebug(lcApp) << "QString GeneralConfData::encodeGuiConfig(const QStringList&) const"
                 << "Could not decode generation";
    QStringList items;
    items << generationConfigId();
    items << presetItems;
    items << QStringLiteral("guiv=") + VersionDictionary::getLastVersion();
    return joinGuiParams(items);
}

void GeneralConfData::decodeGuiConfig(const QString &text)
{
    static const char *const where = "void GeneralConfData::decodeGuiConfig(const QString&)";
    // Cleared before the early return below, so a text without "guiv" never leaves the version of
    // an earlier one.
    m_configVersion.clear();
    const QStringList items = text.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    if (items.isEmpty())
        return;
    int first = 0;
    // An "=" tells a key and value from a generation's configId, so a configId containing one
    // would not be recognised. Only the first item is looked at, which is why encodeGuiConfig puts
    // the configId there.
    if (!items.first().contains(QLatin1Char('='))) {
        int generation = -1;
        for (auto it = m_generations.generations.constBegin(); it != m_generations.generations.constEnd(); ++it) {
            if (it->configId == items.first()) {
                generation = it.key();
                break;
            }
        }
        if (generation == -1) {
            qCDebug(lcApp) << where << "Could not decode gearbox generation, defaulting to 0";
            // An unknown configId resets the generation to 0, whereas a text with no configId
            // keeps the current one.
            generation = 0;
        }
        setGeneration(generation);
        first = 1;
    } else {
        qCDebug(lcApp) << where << "No gearbox generation";
    }
    for (int i = first; i < items.size(); ++i) {
        const QStringList parts = items.at(i).split(QLatin1Char('='));
        // Exactly one "=" is required: "guiv=a=b" is ignored, and "guiv=" gives an empty version.
        // If several items qualify, the last one counts.
        if (parts.size() == 2 && parts.at(0) == QLatin1String("guiv"))
            m_configVersion = parts.at(1);
    }
}

void GeneralConfData::encodeInto(ConfigData *config, const QStringList &presetItems) const
{
    if (!config)
        return;
    // Existing records are changed in place; none is added for a bus the config lacks.
    for (Canbus &bus : *config->mutable_canbus())
        if (bus.canbusid() == 1 || bus.canbusid() == 2)
            bus.set_baudrate(canbusBaud(int(bus.canbusid())));
    // An empty description leaves the text already in the config untouched.
    if (!m_description.isEmpty())
        config->set_devicedescription(m_description.toStdString());
    if (config->drivers_size() > 0)
        config->mutable_drivers(0)->set_guiconfig(encodeGuiConfig(presetItems).toStdString());
}

void GeneralConfData::decodeFrom(const ConfigData &config)
{
    setDescription(QString::fromStdString(config.devicedescription()));
    for (const Canbus &bus : config.canbus()) {
        if (bus.canbusid() != 1 && bus.canbusid() != 2) {
            // What follows an unknown bus is not read (nor are the presets).
            qCDebug(lcApp) << "void GeneralConfData::decodeFrom(const ConfigData&)"
                     << "Bus ID not recognized!";
            // Only this loop ends: rates from earlier records stay, and the GUI text below is
            // still decoded.
            break;
        }
        // The rate is held as an offered speed, not as read: 240000 becomes 250000, which
        // encodeInto would then write.
        setCanbusBaud(int(bus.canbusid()), canbusSpeedForBaudrate(int(bus.baudrate())));
    }
    if (config.drivers_size() > 0) {
        // Text up to the first zero byte, as older suites wrote it.
        const std::string &bytes = config.drivers(0).guiconfig();
        decodeGuiConfig(QString::fromUtf8(bytes.c_str()));
    } else {
        // The generation stays as it was, since only the GUI text carries it.
        m_configVersion.clear();
    }
}
