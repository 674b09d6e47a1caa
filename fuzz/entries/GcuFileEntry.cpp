// A ".gcu" file opened by the user: the checked reader, then the whole
// decode into the model of its gearbox (IO model, maps, driver, presets,
// general settings), as the main window's "Open" runs it: a file that does
// not open is refused with a message and leaves the model as it was; one
// that opens is judged against the file itself, its records decoded here
// and mapped by tables of the harness's own (see judgeOpened). Then
// the user's edits, with values the input chooses (bus speeds, the
// description, driver parameters, CAN devices and their buses, map cells,
// the type and input of a map's custom axes, IO fields), on what opened or,
// without a file, on a gearbox's starting configuration; the configuration
// is saved to a file, its buses given baudrates of every speed range's
// edges (DrawnBaudrates), and opened again: every value the user sees must read
// back as it was before the save, field by field, each at its own place,
// and saved again it is the message it was written as, compared whole.
// Then the saved file spoiled as the edits choose (cut short, a header of
// no length, no driver record, a gearbox nobody knows, driver settings that
// do not read, a field of no wire type): it must be refused, with a
// message, and leave what the user sees as it was. Edited values reach
// over their fields' whole 32 bits.
//
// Input: one byte N, N bytes of edits (see applyEdits), then the file.

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "app/ConfigFile.h"
#include "app/ConfigModel.h"
#include "app/GeneralConfData.h"
#include "comm/Frame.h"
#include "dictionaries/DriverIoFunctionDictionary.h"
#include "dictionaries/DriverParamDesc.h"
#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MapDesc.h"
#include "dictionaries/canentities/CanEntityDesc.h"
#include "io/Io.h"
#include "io/IoContainerExtender.h"
#include "io/IoDictionary.h"
#include "io/IoTypeDesc.h"
#include "dictionaries/AxesDictionary.h"
#include "maps/MapConf.h"
#include "maps/MapData.h"
#include "presets/PresetCategoryConf.h"
#include "presets/PresetContainers.h"
#include "presets/PresetData.h"

#include "CanBusInputConfiguration.pb.h"
#include "CanObjectInput.pb.h"
#include "CanObjectOutput.pb.h"
#include "CanbusOutputConfiguration.pb.h"
#include "Config.pb.h"
#include "MapConfig.pb.h"

#include <QDir>
#include <QHash>
#include <QMetaType>
#include <QMultiHash>
#include <QDirIterator>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/util/message_differencer.h>

namespace {

// How often the model was replaced, by a choice or by opening a file.
int rebuildCount = 0;

// The model lives as long as the program's: a file of another gearbox
// rebuilds it, as in the program; dictionaries are built once per gearbox.
ConfigModel &model()
{
    static ConfigModel *m = [] {
        auto *made = new ConfigModel(FuzzSupport::catalogue());
        QObject::connect(made, &ConfigModel::aboutToRebuild, [] { ++rebuildCount; });
        return made;
    }();
    return *m;
}

// The gearbox of the model between inputs: the one of the fewest maps, whose
// starting configuration is the quickest to build.
int restingGearbox()
{
    static const int index = [] {
        const QVector<GearboxDescriptor *> &gearboxes = FuzzSupport::catalogue();
        for (int i = 0; i < gearboxes.size(); ++i)
            if (gearboxes.at(i)->isVantix)
                return i;
        return 0;
    }();
    return index;
}

std::string saved()
{
    const QByteArray bytes = Frame::encode(model().encode());
    return bytes.toStdString();
}

// The IO type of a driver function's splitter.
constexpr int SplitterTypeId = 105;

// The record's id, its logger channel and a CAN object's number are numbers
// the program gives (anew on opening), not values of the user's.
bool programNumbered(const FieldDesc *field)
{
    return field->fieldId == 1 || field->fieldId == 2
           || (field->field && field->field->lowercase_name() == "canobjectid");
}

using Edits = FuzzSupport::Draws;

enum EditOp { EditBus, EditDescription, EditParam, EditPreset, EditMapCell, EditIoField, EditMapAxis, EditOpCount };

// The maps whose axes the user may choose, with the input feeding each.
QList<map_id> customizableMaps(MapData *maps)
{
    QList<map_id> out;
    for (map_id id : maps->maps()) {
        const MapConfGuiIF *map = maps->map(id);
        if (map && map->desc() && map->desc()->customAxesPresent && map->desc()->axesCustomizable)
            out << id;
    }
    return out;
}

void applyEdits(Edits &in)
{
    ConfigModel &m = model();
    while (!in.atEnd()) {
        switch (in.byte() % EditOpCount) {
        case EditBus: {
            const int bus = 1 + in.byte() % 2;
            const QList<int> speeds = GeneralConfData::canbusSpeedOptions().keys();
            m.generalConfData()->setCanbusBaud(bus, speeds.at(in.byte() % speeds.size()));
            break;
        }
        case EditDescription: {
            // Any character a user may type or paste, of every plane (no
            // control characters, no lone surrogate halves), and longer
            // than a line.
            // Up to 223 characters by the length byte, from 0xe0 on 80 to
            // 2560; the characters the edit bytes hold, then characters of
            // a generator they seed, so a long text is not one character.
            const quint8 length = in.byte();
            QVector<uint> points;
            quint32 state = length;
            for (int n = length < 0xe0 ? length : (length - 0xdf) * 80; n > 0; --n) {
                quint8 high, low;
                if (!in.atEnd()) {
                    high = in.byte();
                    low = in.byte();
                    state = state * 31 + (uint(high) << 8 | low);
                } else {
                    state = state * 1103515245u + 12345u;
                    high = quint8(state >> 24);
                    low = quint8(state >> 16);
                }
                uint point = uint(high) << 8 | low;
                if (high >= 0xf0)
                    point = 0x10000 + (uint(high - 0xf0) << 16 | point & 0xffff) % 0x100000;
                if (point < 0x20 || (point >= 0x7f && point < 0xa0) || (point >= 0xd800 && point < 0xe000))
                    point = ' ' + point % 95;
                points << point;
            }
            m.generalConfData()->setDescription(QString::fromUcs4(points.constData(), points.size()));
            break;
        }
        case EditParam: {
            GeneralConfData *general = m.generalConfData();
            if (general->paramCount() == 0)
                break;
            const int index = in.byte() % general->paramCount();
            const int value = in.value();
            switch (general->paramDesc(index)->editorKind) {
            case DriverParamDesc::EDITOR_DOUBLE: general->setShownValue(index, value / 10.0); break;
            case DriverParamDesc::EDITOR_INT:
            case DriverParamDesc::EDITOR_COMBO: general->setShownValue(index, value); break;
            case DriverParamDesc::EDITOR_CHECKBOX: general->setShownValue(index, bool(value & 1)); break;
            default: break;
            }
            break;
        }
        case EditPreset: {
            PresetData *presets = m.presetData();
            const quint8 which = in.byte();
            const quint8 option = in.byte();
            const quint8 bus = in.byte();
            if (!presets || presets->categories.isEmpty())
                break;
            PresetCategoryConf *conf = presets->categories.values().at(which % presets->categories.size());
            conf->setPreset(option % (conf->presetOptions.size() + 1));
            conf->setCanbus(1 + bus % 2);
            break;
        }
        case EditMapCell: {
            MapData *maps = m.mapData();
            const quint8 which = in.byte();
            const quint8 i = in.byte();
            const quint8 j = in.byte();
            const int value = in.value();
            if (!maps || maps->maps().isEmpty())
                break;
            MapConfGuiIF *map = maps->map(maps->maps().at(which % maps->maps().size()));
            if (map && map->getXCount() > 0 && map->getYCount() > 0)
                map->setZ(i % map->getXCount(), j % map->getYCount(), value);
            break;
        }
        case EditIoField: {
            IoContainerExtender *ios = m.ioContainer();
            const quint8 which = in.byte();
            const quint8 field = in.byte();
            const int value = in.value();
            if (!ios || ios->ios.isEmpty())
                break;
            Io *io = ios->ios.values().at(which % ios->ios.size());
            // The values of its type's own settings (the record's pin and
            // alias have editors of their own).
            QList<int> fields;
            for (int id : io->getTypeDesc()->fields.keys())
                if (io->getTypeDesc()->fields.value(id)->isConfigMsg()
                    && !programNumbered(io->getTypeDesc()->fields.value(id)))
                    fields << id;
            if (fields.isEmpty())
                break;
            const int id = fields.at(field % fields.size());
            const FieldDesc *desc = io->getTypeDesc()->fields.value(id);
            const QVariant now = io->getField(id);
            // Plain numbers only: references and lists have rules of their own.
            // As the IO table's editors: an unsigned field takes no negative
            // value, and up to 0x7fffffff (a CAN id in hexadecimal).
            const bool unsignedField =
                desc->field
                && (desc->field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT32
                    || desc->field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT64);
            if (desc->paramType == PARAM_TYPE_VALUE && (now.type() == QVariant::Int || now.type() == QVariant::UInt))
                io->setField(id, now.type() == QVariant::UInt ? QVariant(uint(value & 0x7fffffff))
                                                              : QVariant(unsignedField ? value & 0x7fffffff : value));
            break;
        }
        case EditMapAxis: {
            // As the map's axis pickers: a type of the axes dictionary (or
            // the map's own), and an input of a selectable type (or none).
            MapData *maps = m.mapData();
            const quint8 which = in.byte();
            const Qt::Orientation orientation = in.byte() & 1 ? Qt::Vertical : Qt::Horizontal;
            const quint8 type = in.byte();
            const quint8 input = in.byte();
            const QList<map_id> custom = maps ? customizableMaps(maps) : QList<map_id>();
            if (custom.isEmpty())
                break;
            MapConfGuiIF *map = maps->map(custom.at(which % custom.size()));
            QStringList types{QString(MapCodes::AXIS_DEFAULT)};
            if (const AxesDictionary *axes = maps->getAxesDictionary())
                for (auto it = axes->axisTypes.constBegin(); it != axes->axisTypes.constEnd(); ++it)
                    if (axes->axes().contains(it.key()))
                        types << it.key();
            map->setAxisType(orientation, types.at(type % types.size()));
            QList<int> inputs{0};
            const QList<int> selectable = IoDictionary::getSelectableInputTypeList();
            if (const IoContainerExtender *ios = m.ioContainer())
                for (auto it = ios->ios.constBegin(); it != ios->ios.constEnd(); ++it)
                    if (it.value()->getDirection() == IO_DIRECTION_INPUT
                        && selectable.contains(it.value()->getTypeId()))
                        inputs << it.key();
            map->setAxisIo(orientation, inputs.at(input % inputs.size()));
            break;
        }
        default:
            break;
        }
    }
}

// The bus speeds a file's baudrate opens as, stated here apart from the
// reader: a speed the speed combos offer reads as itself; any other rounds
// to the speed of its range (bounds excluded), and outside every range to
// 500k. (A baudrate is unsigned: past 31 bits it is in no range.)
int speedOfBaudrate(quint32 baudrate)
{
    static const quint32 offered[] = {125000, 250000, 500000, 615000, 750000, 800000, 1000000};
    for (quint32 speed : offered)
        if (baudrate == speed)
            return int(speed);
    if (baudrate > 100000 && baudrate < 150000)
        return 125000;
    if (baudrate > 200000 && baudrate < 300000)
        return 250000;
    if (baudrate > 700000 && baudrate < 800000)
        return 750000;
    if (baudrate > 900000 && baudrate < 1100000)
        return 1000000;
    return 500000;
}

// Baudrates a saved file is given before it is opened again: every range's
// bounds and a step either side, the speeds offered, the 32-bit edges; the
// first keeps what was saved.
const quint32 DrawnBaudrates[] = {0,       0,       1,          99999,      100000,     100001,     125000,
                                  149999,  150000,  199999,     200000,     200001,     250000,     299999,
                                  300000,  499999,  500000,     500001,     615000,     699999,     700000,
                                  700001,  750000,  799999,     800000,     800001,     899999,     900000,
                                  900001,  1000000, 1099999,    1100000,    1100001,    0x7fffffff, 0x80000000,
                                  0xfffe7961u, 0xffffffffu};
constexpr int DrawnBaudrateCount = int(sizeof DrawnBaudrates / sizeof DrawnBaudrates[0]);

// The configuration message of each IO type's record, by the type's id
// (an output's is its record type + 100), as the schema names them.
const char *configMessageOf(int typeId)
{
    switch (typeId) {
    case 0: return "AdcConfiguration";
    case 2: return "DigitalInConfiguration";
    case 3: return "PhonicWheelConfiguration";
    case 4: return "CanbusInputConfiguration";
    case 5: return "AdcSwitchConfiguration";
    case 6: return "ConstantValueInputConfiguration";
    case 7: return "CompareConfiguration";
    case 8: return "DivideInputConfigData";
    case 11: return "MapInputConfigData";
    case 12: return "AhrsInputConfiguration";
    case 13: return "RbcInputConfigData";
    case 14: return "CanObjectInputData";
    case 17: return "SystemInputConfigurationData";
    case 19: return "WaveformInputConfigData";
    case 99: return "TestInputConfiguration";
    case 100: return "PwmConfiguration";
    case 101: return "DacConfiguration";
    case 102: return "CanbusOutputConfiguration";
    case 104: return "MapOutputConfigData";
    case 105: return "SplitterOutputConfigData";
    case 107: return "CanObjectOutputData";
    case 108: return "TachoOutputConfigData";
    case 199: return "TestOutputConfiguration";
    default: return nullptr;
    }
}

// A plain number of a message, as the user is shown it; empty for a field
// of another kind.
QString plainValue(const google::protobuf::Message &m, const google::protobuf::FieldDescriptor *f)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *r = m.GetReflection();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: return QString::number(r->GetInt32(m, f));
    case FieldDescriptor::CPPTYPE_UINT32: return QString::number(r->GetUInt32(m, f));
    case FieldDescriptor::CPPTYPE_BOOL: return r->GetBool(m, f) ? QStringLiteral("true") : QStringLiteral("false");
    case FieldDescriptor::CPPTYPE_ENUM: return QString::number(r->GetEnumValue(m, f));
    default: return QString();
    }
}

// A plain value of the file (a single field of a number, a choice or a
// check box) against what it opened as; other fields are judged elsewhere.
void judgeValue(const google::protobuf::Message &file, const google::protobuf::FieldDescriptor *field,
                const QString &opened, const QString &where, const char *fault)
{
    if (!field || field->is_repeated())
        return;
    const QString expected = plainValue(file, field);
    if (expected.isEmpty() || opened == expected)
        return;
    std::fprintf(stderr, "%s (%s)\nthe file holds: %s\nopened as:      %s\n", qPrintable(where), field->name().c_str(),
                 qPrintable(expected), qPrintable(opened));
    FuzzSupport::fault(fault);
}

// Each IO of the file that the model holds once by its type and name (a
// name the file gives it once too), field by field: every plain value of
// its record and of its configuration, read here from the record's bytes
// with the schema's messages, must be the value the IO shows at that
// field's place. (Numbers the program gives anew, references to other IOs
// and lists have rules of their own.)
void judgeIoFields(const ConfigData &config, const IoContainerExtender *ios, int driverType)
{
    if (!ios)
        return;
    QMap<QPair<int, QString>, int> inFile;
    QMap<QPair<int, QString>, const google::protobuf::Message *> records;
    auto note = [&](int typeId, const std::string &alias, const google::protobuf::Message *record) {
        const QPair<int, QString> key(typeId, QString::fromUtf8(alias.c_str()));
        ++inFile[key];
        records.insert(key, record);
    };
    for (const Input &input : config.inputs())
        note(input.type(), input.alias(), &input);
    for (const Output &output : config.outputs())
        note(output.type() + 100, output.alias(), &output);
    QMap<QPair<int, QString>, QList<const Io *>> inModel;
    for (const Io *io : ios->ios)
        inModel[qMakePair(io->getTypeId(), io->getAlias())] << io;
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        const QPair<int, QString> &key = it.key();
        // (A gearbox of driver type 4 takes no phonic wheel inputs of a file.)
        if (key.second.isEmpty() || inFile.value(key) != 1 || inModel.value(key).size() != 1
            || (driverType == 4 && key.first == Input_Type_PhonicWheelInput))
            continue;
        const Io *io = inModel.value(key).first();
        const google::protobuf::Message &record = *it.value();
        const char *configName = configMessageOf(key.first);
        const google::protobuf::Descriptor *configType =
            configName ? google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(configName) : nullptr;
        std::unique_ptr<google::protobuf::Message> configMessage(
            configType ? google::protobuf::MessageFactory::generated_factory()->GetPrototype(configType)->New()
                       : nullptr);
        const std::string &bytes =
            key.first >= 100 ? static_cast<const Output &>(record).config() : static_cast<const Input &>(record).config();
        // A configuration that does not read whole is judged by nothing here.
        const bool configRead = configMessage && configMessage->ParseFromString(bytes);
        for (auto f = io->getTypeDesc()->fields.constBegin(); f != io->getTypeDesc()->fields.constEnd(); ++f) {
            const FieldDesc *desc = f.value();
            if (programNumbered(desc) || desc->paramType != PARAM_TYPE_VALUE)
                continue;
            const int id = f.key();
            const google::protobuf::Message *source = id > 1000 ? (configRead ? configMessage.get() : nullptr) : &record;
            if (!source)
                continue;
            judgeValue(*source, source->GetDescriptor()->FindFieldByNumber(id > 1000 ? id - 1000 : id),
                       io->getField(id).toString(),
                       QStringLiteral("IO type %1 \"%2\", field %3").arg(key.first).arg(key.second).arg(id),
                       "an IO field of a configuration opened as other than the file holds");
        }
    }
}

// The driver message of a driver type, as the schema names it: the
// dual-clutch family, the torque-converter family, the Vantix gearbox.
const char *driverMessageOf(quint32 driverType)
{
    switch (driverType) {
    case 1: case 3: case 4: case 5: case 6: case 10: case 11: case 13: case 17:
        return "DualClutchConfigData";
    case 2: case 7: case 8: case 9: case 12: case 14: case 15: case 16: case 18:
        return "Zf8HpControlerConfigData";
    case 19:
        return "Zf8HpOemControlerConfigData";
    default:
        return nullptr;
    }
}

// The file's driver settings, read here by the driver message of its type;
// none when the type has none or the settings do not read.
std::unique_ptr<google::protobuf::Message> driverSettings(const Driver &driver)
{
    const char *name = driverMessageOf(driver.type());
    const google::protobuf::Descriptor *type =
        name ? google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name) : nullptr;
    if (!type)
        return nullptr;
    std::unique_ptr<google::protobuf::Message> settings(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
    if (!settings->ParseFromString(driver.config()))
        return nullptr;
    return settings;
}

// The fields of a message by their names in lower case, made once per
// message: a driver message has hundreds.
const QHash<QString, const google::protobuf::FieldDescriptor *> &fieldsByLowerName(
    const google::protobuf::Descriptor *type)
{
    static QHash<const google::protobuf::Descriptor *, QHash<QString, const google::protobuf::FieldDescriptor *>> byName;
    QHash<QString, const google::protobuf::FieldDescriptor *> &fields = byName[type];
    if (fields.isEmpty())
        for (int k = 0; k < type->field_count(); ++k)
            fields.insert(QString::fromStdString(type->field(k)->name()).toLower(), type->field(k));
    return fields;
}

// Each driver parameter the model keeps of a number, a choice or a check
// box, against the field of its name (in any case) in the file's driver
// settings read here: the value it opens as is the value the file holds.
void judgeParameters(const google::protobuf::Message &settings, const GeneralConfData *general)
{
    if (!general)
        return;
    const QHash<QString, const google::protobuf::FieldDescriptor *> &fieldsByName =
        fieldsByLowerName(settings.GetDescriptor());
    for (int i = 0; i < general->paramCount(); ++i) {
        const DriverParamDesc *desc = general->paramDesc(i);
        if (!general->isParamStored(i) || desc->editorKind == DriverParamDesc::EDITOR_IO)
            continue;
        const google::protobuf::FieldDescriptor *field = fieldsByName.value(desc->name.toLower(), nullptr);
        judgeValue(settings, field, general->storedValue(i).toString(), QStringLiteral("parameter %1").arg(desc->name),
                   "a driver parameter of a configuration opened as other than the file holds");
    }
}

// Each map the model keeps whose number the file's driver settings give
// (read here: the number field of the map's tag, its name in any case; a
// number no other map of the model is given), against the first of the
// file's map records of that id, its grid read here: the axes are the grid's points
// as they lie, each cell the grid's value at its row and column (rows
// outer), 0 where the grid holds too few, held within the map's limits; a
// grid of no point on an axis leaves the map empty. A grid that does not
// read, or of more than 256 points on an axis, leaves the map as it was;
// a map whose axis the user cannot edit has its points fixed by its
// dictionary, and is not judged here.
void judgeMaps(const ConfigData &config, const google::protobuf::Message &settings, MapData *maps)
{
    if (!maps)
        return;
    const google::protobuf::Descriptor *type = settings.GetDescriptor();
    const google::protobuf::Reflection *reflection = settings.GetReflection();
    QHash<map_id, quint32> numberOf;
    QHash<quint32, int> given;
    for (map_id id : maps->maps()) {
        const MapConfGuiIF *map = maps->map(id);
        if (!map || !map->desc())
            continue;
        const google::protobuf::FieldDescriptor *field =
            fieldsByLowerName(type).value(map->desc()->fieldTag.toLower(), nullptr);
        if (!field || field->is_repeated())
            continue;
        quint32 number = 0;
        if (field->type() == google::protobuf::FieldDescriptor::TYPE_UINT32)
            number = reflection->GetUInt32(settings, field);
        else if (field->type() == google::protobuf::FieldDescriptor::TYPE_INT32
                 || field->type() == google::protobuf::FieldDescriptor::TYPE_SINT32)
            number = quint32(reflection->GetInt32(settings, field));
        if (number == 0)
            continue;
        numberOf.insert(id, number);
        ++given[number];
    }
    for (auto it = numberOf.constBegin(); it != numberOf.constEnd(); ++it) {
        if (given.value(it.value()) != 1)
            continue;
        const Map *record = nullptr;
        for (const Map &candidate : config.maps())
            if (candidate.id() == it.value()) {
                record = &candidate;
                break;
            }
        if (!record)
            continue;
        Map3D grid;
        if (!grid.ParseFromString(record->config()) || grid.x_size() > 256 || grid.y_size() > 256)
            continue;
        const MapConfGuiIF *map = maps->map(it.key());
        if ((map->getAxisX() && !map->getAxisX()->isEditable()) || (map->getAxisY() && !map->getAxisY()->isEditable()))
            continue;
        const int nx = grid.x_size() > 0 && grid.y_size() > 0 ? grid.x_size() : 0;
        const int ny = nx > 0 ? grid.y_size() : 0;
        const limits_i limits = map->desc()->pointLimits();
        QVector<int> x, y, cells, shownX, shownY, shownCells;
        for (int i = 0; i < nx; ++i)
            x << grid.x(i);
        for (int j = 0; j < ny; ++j)
            y << grid.y(j);
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                const qint64 at = qint64(j) * nx + i;
                cells << (at < grid.values_size() ? qBound(limits.min, int(grid.values(int(at))), limits.max) : 0);
            }
        for (int i = 0; i < map->getXCount(); ++i)
            shownX << map->getX(i);
        for (int j = 0; j < map->getYCount(); ++j)
            shownY << map->getY(j);
        for (int j = 0; j < map->getYCount(); ++j)
            for (int i = 0; i < map->getXCount(); ++i)
                shownCells << map->getZ(i, j);
        const char *what = shownX != x ? "x axis" : shownY != y ? "y axis" : shownCells != cells ? "cells" : nullptr;
        if (!what)
            continue;
        std::fprintf(stderr, "map %s (number %u): its %s\n", qPrintable(map->desc()->fieldTag), it.value(), what);
        FuzzSupport::fault("a map of a configuration opened as other than the file holds");
    }
}

// The message a device's records hold, by the name of the class its
// description is tied to; none when that name is no message of the schema.
std::unique_ptr<google::protobuf::Message> deviceMessage(const CanEntityDesc *device)
{
    const char *name = QMetaType::typeName(device->configMetaTypeId);
    const google::protobuf::Descriptor *type =
        name ? google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(name) : nullptr;
    if (!type)
        return nullptr;
    return std::unique_ptr<google::protobuf::Message>(
        google::protobuf::MessageFactory::generated_factory()->GetPrototype(type)->New());
}

// A field of a device message by the name a description gives it: the
// field's name in lower case, never lowered here (a name with a capital
// reaches no field).
const google::protobuf::FieldDescriptor *deviceField(const google::protobuf::Message &m, const QString &name)
{
    const google::protobuf::FieldDescriptor *f = m.GetDescriptor()->FindFieldByLowercaseName(name.toStdString());
    return f && !f->is_repeated() ? f : nullptr;
}

// The name a shared CAN preset output is given when a device makes it: the
// function's label after "PresetOut_", or the name four devices give it.
QString presetOutputAlias(const QString &device, const QString &label)
{
    static const char *const renamed[][3] = {
        {"Haltech v2", "Transmission temperature", "Haltech IOB AVI 2 (Temperature)"},
        {"Ecumaster EMU Black", "Transmission temperature", "ECM CSWBv3 CAN An#3 (Temperature)"},
        {"Ecumaster EMU Black", "Vechicle speed", "ECM CSWBv3 CAN An#6 (VSS)"},
        {"Ecumaster EMU Black", "Mode", "ECM CSWBv3 CAN An#7 (Mode)"},
        {"BMW F80", "Mode", "BMW F80 Dash (Mode)"},
        {"BMW F80", "Transmission temperature", "BMW F80 Dash (Temperature)"},
        {"BMW F80", "Take-up status", "BMW F80 Dash (Take-up)"},
        {"BMW F80", "Gear ratio", "BMW F80 Dash (Gear ratio)"},
        {"BMW F80", "Calculated next gear RPM", "BMW F80 Dash (Next gear RPM)"},
        {"BMW F80", "Input shaft speed", "BMW F80 Dash (Input shaft speed)"},
        {"EcuMaster Gear Indicator", "Transmission temperature", "ECM DGI (Temperature)"},
    };
    for (const auto &row : renamed)
        if (device == QLatin1String(row[0]) && label == QLatin1String(row[1]))
            return QString::fromUtf8(row[2]);
    return QStringLiteral("PresetOut_") + label;
}

constexpr int CanPresetInputType = 14;
constexpr int CanPresetOutputType = 107;

// The CAN devices of a file that opened, read here from its bus records: the
// buses' records are read only when every record is of bus 1 or 2 (a later
// record of a bus replacing an earlier one); their devices' records then in
// order, bus 1's first, each of the category whose catalogue has a device of
// its entity type (none: no device); the last record of a category is its
// device, on that record's bus, as the category's option (its devices
// numbered from 1 by name). A category without one has no device, its bus
// chosen only by a GUI item "<key>=None,2". The chosen device's parameters
// are the fields of its message of their names, as they read; its CAN
// objects are the IOs of the ids their fields hold: a CAN preset input or
// output of the IO model with that id, else one made anew named after device
// and function, which then carries the object's driver function (a
// function more than one chosen object carries is left to the round trip).
void judgePresets(const ConfigData &config, ConfigModel &m)
{
    PresetData *presets = m.presetData();
    const IoContainerExtender *ios = m.ioContainer();
    if (!presets || !ios || !presets->presetInputContainer)
        return;
    auto wrong = [](const char *fault, const QString &where, const QString &file, const QString &opened) {
        std::fprintf(stderr, "%s\nthe file holds: %s\nopened as:      %s\n", qPrintable(where), qPrintable(file),
                     qPrintable(opened));
        FuzzSupport::fault(fault);
    };
    const char *deviceFault = "a CAN device of a configuration opened as other than the file holds";

    const Canbus *buses[2] = {nullptr, nullptr};
    bool otherBus = false;
    for (const Canbus &bus : config.canbus()) {
        if (bus.canbusid() == 1 || bus.canbusid() == 2)
            buses[bus.canbusid() - 1] = &bus;
        else
            otherBus = true;
    }
    struct Chosen {
        const CanEntityDesc *device = nullptr;
        int bus = 0;
        const CanbusEntityHandler *record = nullptr;
    };
    QMap<int, Chosen> chosen; // by category value
    for (int b = 0; b < 2 && !otherBus; ++b) {
        if (!buses[b])
            continue;
        for (const CanbusEntityHandler &record : buses[b]->entityhandler()) {
            for (const PresetCategoryConf *conf : qAsConst(presets->categories)) {
                const CanEntityDesc *found = nullptr;
                if (conf->categoryDesc)
                    for (const CanEntityDesc *device : conf->categoryDesc->entities)
                        if (device->entityType == record.type())
                            found = device;
                if (found) {
                    chosen[int(conf->categoryDesc->category)] = Chosen{found, b + 1, &record};
                    break;
                }
            }
        }
    }
    const QStringList guiItems =
        QString::fromUtf8(config.drivers(0).guiconfig().c_str()).split(QLatin1Char('&'), Qt::SkipEmptyParts);

    // The file's CAN preset IOs by their CAN object ids and direction, read
    // here from their records (aliases, as the user knows them). A record
    // without an id of its own (none, or one another record of either
    // direction holds: the two share one space) is given one by the IO
    // model, which an object's id may then name: such files are judged only
    // where the ids name the file's records.
    QHash<qint64, QStringList> fileIos;
    QHash<qint64, int> holding;
    bool renumbered = false;
    auto note = [&](const auto &records, int type, int direction, auto data) {
        for (const auto &record : records) {
            if (int(record.type()) != type)
                continue;
            const bool read = data.ParseFromString(record.config());
            if (!read || data.canobjectid() == 0 || ++holding[data.canobjectid()] > 1)
                renumbered = true;
            if (read)
                fileIos[qint64(data.canobjectid()) * 2 + direction] << QString::fromUtf8(record.alias().c_str());
        }
    };
    note(config.inputs(), Input_Type_CanobjectInput, 0, CanObjectInputData());
    note(config.outputs(), Output_Type_CanobjectOutput, 1, CanObjectOutputData());
    // The IOs of each driver function, as the user sees them.
    QMultiHash<int, const Io *> byFunction;
    for (const Io *io : ios->ios)
        for (int f : io->function_getAll())
            byFunction.insert(f * 2 + (io->getDirection() == IO_DIRECTION_INPUT ? 0 : 1), io);
    // Functions more than one chosen object carries, of each direction.
    QHash<int, int> carriers;
    for (const Chosen &c : qAsConst(chosen))
        for (const CanObjectDesc *object : c.device->canObjects)
            ++carriers[int(object->function) * 2 + (object->direction == CanObjectDesc::FROM_DEVICE ? 0 : 1)];
    const DriverIoFunctionDictionary *functions = presets->presetInputContainer->driverIoFunctionDictionary;

    for (const PresetCategoryConf *conf : qAsConst(presets->categories)) {
        if (!conf->categoryDesc)
            continue;
        const QString key = conf->categoryDesc->key;
        const Chosen c = chosen.value(int(conf->categoryDesc->category));
        int option = 0;
        if (c.device) {
            QStringList names;
            for (const CanEntityDesc *device : conf->categoryDesc->entities)
                names << device->name;
            std::sort(names.begin(), names.end());
            option = names.indexOf(c.device->name) + 1;
        }
        const CanEntityDesc *shown = conf->chosenDevice();
        auto deviceText = [](const CanEntityDesc *device, int option) {
            return device ? QStringLiteral("\"%1\" (option %2)").arg(device->name).arg(option)
                          : QStringLiteral("none (option %1)").arg(option);
        };
        if (shown != c.device || conf->preset != option || (shown && shown->name != c.device->name))
            wrong(deviceFault, QStringLiteral("device of %1").arg(key), deviceText(c.device, option),
                  deviceText(shown, conf->preset));
        // The bus: the record's, else one a GUI item picks, else none.
        std::optional<int> bus;
        bool judged = true;
        if (c.device) {
            bus = c.bus;
        } else {
            for (const QString &item : guiItems) {
                if (item == key + QLatin1String("=None,2"))
                    bus = 2;
                else if (item.startsWith(key + QLatin1String("=None,")) && item != key + QLatin1String("=None,1"))
                    judged = false;
            }
        }
        const std::optional<int> shownBus = conf->canbusChosen ? std::optional<int>(conf->canbus) : std::nullopt;
        if (judged && bus != shownBus)
            wrong(deviceFault, QStringLiteral("bus of %1").arg(key),
                  bus ? QString::number(*bus) : QStringLiteral("none chosen"),
                  shownBus ? QString::number(*shownBus) : QStringLiteral("none chosen"));

        // The parameters: those of the chosen device, as its record holds
        // them, and no other.
        std::unique_ptr<google::protobuf::Message> settings = c.device ? deviceMessage(c.device) : nullptr;
        if (c.device && !settings)
            continue;
        if (settings)
            settings->ParseFromString(c.record->config()); // what reads before a fault counts
        QMap<QString, QString> params;
        if (settings)
            for (const CanEntityParameterDesc *param : c.device->params)
                if (const google::protobuf::FieldDescriptor *f = deviceField(*settings, param->name))
                    params.insert(param->name, plainValue(*settings, f));
        QMap<QString, QString> shownParams;
        for (auto it = conf->paramSelections.constBegin(); it != conf->paramSelections.constEnd(); ++it)
            shownParams.insert(it.key(), it.value().toString());
        if (params != shownParams) {
            QStringList file, opened;
            for (auto it = params.constBegin(); it != params.constEnd(); ++it)
                file << it.key() + QLatin1Char('=') + it.value();
            for (auto it = shownParams.constBegin(); it != shownParams.constEnd(); ++it)
                opened << it.key() + QLatin1Char('=') + it.value();
            wrong("a CAN device parameter of a configuration opened as other than the file holds",
                  QStringLiteral("parameters of %1 (%2)").arg(key, c.device ? c.device->name : QStringLiteral("none")),
                  file.join(QLatin1Char(' ')), opened.join(QLatin1Char(' ')));
        }
        if (!settings)
            continue;

        // Each CAN object: the IO that carries its function.
        for (const CanObjectDesc *object : c.device->canObjects) {
            const bool input = object->direction == CanObjectDesc::FROM_DEVICE;
            const int carried = int(object->function) * 2 + (input ? 0 : 1);
            const google::protobuf::FieldDescriptor *f = deviceField(*settings, object->name);
            const DriverIoDesc *function = functions ? functions->getDriverIoDesc(object->function) : nullptr;
            if (!f || !function || carriers.value(carried) != 1)
                continue;
            const int id = plainValue(*settings, f).toInt();
            const int type = input ? CanPresetInputType : CanPresetOutputType;
            const QStringList named = id > 0 ? fileIos.value(qint64(id) * 2 + (input ? 0 : 1)) : QStringList();
            // An id several IOs hold, or one of no name (named by the IO
            // model), or maybe one the IO model gave: not judged.
            if (named.size() > 1 || (named.size() == 1 && named.first().isEmpty())
                || (id > 0 && (holding.value(id) > 1 || (named.isEmpty() && renumbered))))
                continue;
            const bool stored = named.size() == 1;
            const QString alias = stored ? named.first()
                                         : input ? c.device->name + QLatin1Char('_') + function->label
                                                 : presetOutputAlias(c.device->name, function->label);
            const QString expected = stored ? QStringLiteral("its CAN preset IO of id %1, \"%2\"").arg(id).arg(alias)
                                            : QStringLiteral("a new CAN preset IO, \"%1\"").arg(alias);
            QStringList holders;
            bool found = false;
            for (const Io *io : byFunction.values(carried)) {
                if (io->getTypeId() != type)
                    continue;
                const int ioId = io->getField(io->getTypeDesc()->canObjectIdFieldId).toInt();
                holders << QStringLiteral("id %1, \"%2\"").arg(ioId).arg(io->getAlias());
                found = found || (io->getAlias() == alias && (!stored || ioId == id));
            }
            // (An output function may drive other outputs too; an input
            // function is carried by one input.)
            if (!found || (input && holders.size() != 1))
                wrong("a CAN device's object of a configuration opened on another IO than the file names",
                      QStringLiteral("%1 (%2): object %3 (%4, function %5)")
                          .arg(key, c.device->name, object->name, QString::number(id), function->label),
                      expected, holders.isEmpty() ? QStringLiteral("(no CAN preset IO)") : holders.join(QStringLiteral("; ")));
        }
    }
}

// The status text a file's GUI settings give ("Config: " and the version
// of its last "guiv" item), stated apart: the text up to its first zero
// byte, items between '&'s; the first item is the generation unless it
// holds a '='; an item is a key and a value when it holds exactly one '='.
std::optional<QString> statusTextOf(const std::string &guiConfig)
{
    const QStringList items = QString::fromUtf8(guiConfig.c_str()).split(QLatin1Char('&'), Qt::SkipEmptyParts);
    std::optional<QString> text;
    for (int i = 0; i < items.size(); ++i) {
        if (i == 0 && !items.at(0).contains(QLatin1Char('=')))
            continue;
        const int at = items.at(i).indexOf(QLatin1Char('='));
        if (at == 4 && items.at(i).startsWith(QLatin1String("guiv")) && items.at(i).indexOf(QLatin1Char('='), at + 1) < 0)
            text = QStringLiteral("Config: ") + items.at(i).mid(at + 1);
    }
    return text;
}

// What a file that opened must show, read from the file's own bytes apart
// from the reader: the gearbox its first driver record names (the first of
// the catalogue of that driver type), the description (its UTF-8 bytes),
// the generation its GUI text names first (when that item is no key=value:
// the generation of that configId, or 0), and the speed of each bus by its
// records in order (a later record of a bus replacing an earlier one, a
// record of another bus ending the reading; a bus without one at 500k).
void judgeOpened(const QByteArray &file, const ConfigDecodeResult &result)
{
    if (file.size() < 4)
        return;
    const auto *p = reinterpret_cast<const uchar *>(file.constData());
    const quint32 length = quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
    ConfigData config;
    if (quint64(length) > quint64(file.size() - 4) || !config.ParseFromArray(file.constData() + 4, int(length))
        || config.drivers_size() == 0)
        return;
    ConfigModel &m = model();
    auto wrong = [](const char *what, const QString &file, const QString &opened) {
        std::fprintf(stderr, "%s\nthe file holds: %s\nopened as:      %s\n", what, qPrintable(file),
                     qPrintable(opened));
        FuzzSupport::fault("a configuration opened as other than the file holds");
    };
    const QVector<GearboxDescriptor *> &gearboxes = FuzzSupport::catalogue();
    int gearbox = -1;
    for (int i = 0; i < gearboxes.size() && gearbox < 0; ++i)
        if (quint32(gearboxes.at(i)->driverType) == config.drivers(0).type())
            gearbox = i;
    if (m.gearboxIndex() != gearbox)
        wrong("gearbox", QString::number(gearbox), QString::number(m.gearboxIndex()));
    const GeneralConfData *general = m.generalConfData();
    const std::string &description = config.devicedescription();
    const QString text = QString::fromUtf8(description.data(), int(description.size()));
    if (general->description() != text)
        wrong("description", text, general->description());
    int speeds[2] = {500000, 500000};
    for (const Canbus &bus : config.canbus()) {
        if (bus.canbusid() != 1 && bus.canbusid() != 2)
            break;
        speeds[bus.canbusid() - 1] = speedOfBaudrate(bus.baudrate());
    }
    for (int bus = 1; bus <= 2; ++bus)
        if (general->canbusBaud(bus) != speeds[bus - 1])
            wrong(bus == 1 ? "bus 1 speed" : "bus 2 speed", QString::number(speeds[bus - 1]),
                  QString::number(general->canbusBaud(bus)));
    // The GUI text up to its first zero byte, items between '&'s.
    const std::string &guiConfig = config.drivers(0).guiconfig();
    const QString gui = QString::fromUtf8(guiConfig.c_str());
    const QStringList items = gui.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    if (gearbox >= 0 && !items.isEmpty() && !items.first().contains(QLatin1Char('='))) {
        int generation = 0;
        const QMap<int, GearboxGenerationDesc> &generations = gearboxes.at(gearbox)->generalConfData.generations;
        for (auto it = generations.constBegin(); it != generations.constEnd(); ++it)
            if (it->configId == items.first()) {
                generation = it.key();
                break;
            }
        if (general->generation() != generation)
            wrong("generation", QString::number(generation), QString::number(general->generation()));
    }
    const std::optional<QString> status = statusTextOf(guiConfig);
    if (status != result.configText)
        wrong("status text", status.value_or(QStringLiteral("(none)")), result.configText.value_or(QStringLiteral("(none)")));
    judgeIoFields(config, m.ioContainer(), int(config.drivers(0).type()));
    judgePresets(config, m);
    if (const std::unique_ptr<google::protobuf::Message> settings = driverSettings(config.drivers(0))) {
        judgeParameters(*settings, general);
        judgeMaps(config, *settings, m.mapData());
    }
}

// Everything the user sees of a configuration, each value by where it sits:
// a value read back at another place shows as a change. A map's axis points
// and cells (tens of thousands an input) stay numbers, in their order: the
// cells row by row (one row per Y point), X by X.
struct Shown {
    QMap<QString, QString> values;
    QMap<QString, QVector<int>> numbers;
};

Shown shown()
{
    ConfigModel &m = model();
    Shown seen;
    QMap<QString, QString> &out = seen.values;
    const GeneralConfData *general = m.generalConfData();
    out[QStringLiteral("bus 1 speed")] = QString::number(general->canbusBaud(1));
    out[QStringLiteral("bus 2 speed")] = QString::number(general->canbusBaud(2));
    out[QStringLiteral("description")] = general->description();
    out[QStringLiteral("generation")] = QString::number(general->generation());
    for (int i = 0; i < general->paramCount(); ++i)
        if (general->isParamStored(i))
            out[QStringLiteral("parameter %1").arg(general->paramDesc(i)->name)] = general->storedValue(i).toString();
    if (const PresetData *presets = m.presetData()) {
        for (const PresetCategoryConf *conf : presets->categories) {
            const CanEntityDesc *device = conf->chosenDevice();
            const QString key = conf->categoryDesc ? conf->categoryDesc->key : QString();
            out[QStringLiteral("device of %1").arg(key)] = device ? device->name : QStringLiteral("none");
            if (device)
                out[QStringLiteral("bus of %1").arg(key)] = QString::number(conf->canbus);
            for (auto it = conf->paramSelections.constBegin(); it != conf->paramSelections.constEnd(); ++it)
                out[QStringLiteral("device parameter %1 %2").arg(key, it.key())] = it.value().toString();
        }
    }
    if (MapData *maps = m.mapData()) {
        for (map_id id : maps->maps()) {
            const MapConfGuiIF *map = maps->map(id);
            const QString tag = map->desc() ? map->desc()->fieldTag : QString::number(id);
            QVector<int> x(map->getXCount()), y(map->getYCount()), cells;
            for (int i = 0; i < x.size(); ++i)
                x[i] = map->getX(i);
            for (int j = 0; j < y.size(); ++j)
                y[j] = map->getY(j);
            cells.reserve(x.size() * y.size());
            for (int j = 0; j < y.size(); ++j)
                for (int i = 0; i < x.size(); ++i)
                    cells << map->getZ(i, j);
            seen.numbers[QStringLiteral("map %1 x").arg(tag)] = x;
            seen.numbers[QStringLiteral("map %1 y").arg(tag)] = y;
            seen.numbers[QStringLiteral("map %1 cells").arg(tag)] = cells;
            out[QStringLiteral("map %1 x axis").arg(tag)] = map->getAxisX() ? map->getAxisX()->axisId : QString();
            out[QStringLiteral("map %1 y axis").arg(tag)] = map->getAxisY() ? map->getAxisY()->axisId : QString();
            // The input feeding each axis of a map whose axes the user
            // chooses, by the alias the user knows it by.
            if (map->desc() && map->desc()->customAxesPresent && map->desc()->axesCustomizable) {
                const IoContainerExtender *ios = m.ioContainer();
                for (Qt::Orientation o : {Qt::Horizontal, Qt::Vertical}) {
                    const Io *io = ios ? ios->ios.value(map->getAxisIo(o), nullptr) : nullptr;
                    out[QStringLiteral("map %1 %2 input").arg(tag, o == Qt::Horizontal ? "x" : "y")] =
                        io ? QStringLiteral("\"%1\"").arg(io->getAlias()) : QStringLiteral("none");
                }
            }
        }
    }
    if (const IoContainerExtender *ios = m.ioContainer()) {
        // IOs by what the user knows them by (their ids are the program's
        // own and may be given anew on opening); a reference to another IO by
        // that IO's alias. IOs of one type and one alias (several left
        // unnamed) are told apart by nothing but their values: each is one
        // record of all it holds, and such records are compared as a set,
        // whatever order opening gives them.
        auto refName = [ios](const QVariant &id) {
            const Io *io = ios->ios.value(id.toInt(), nullptr);
            return io ? io->getAlias() : QStringLiteral("id %1 (none)").arg(id.toString());
        };
        QMap<QString, QStringList> byName;
        for (const Io *io : ios->ios) {
            QString record = QStringLiteral("\n  functions:");
            for (int f : io->function_getAll())
                record += QStringLiteral(" %1").arg(f);
            for (auto it = io->getTypeDesc()->fields.constBegin(); it != io->getTypeDesc()->fields.constEnd(); ++it) {
                if (programNumbered(it.value()))
                    continue;
                // A splitter's outputs are those its driver function drives,
                // written out on saving.
                if (io->getTypeId() == SplitterTypeId && it.value()->paramType == PARAM_TYPE_IO_REF)
                    continue;
                const QVariant v = io->getField(it.key());
                QString text;
                if (it.value()->paramType == PARAM_TYPE_IO_REF) {
                    QStringList refs;
                    for (const QVariant &id : v.canConvert<QVariantList>() ? v.toList() : QVariantList{v})
                        refs << refName(id);
                    text = refs.join(QStringLiteral(", "));
                } else {
                    text = v.canConvert<QVariantList>() ? v.toStringList().join(QLatin1Char(' ')) : v.toString();
                }
                record += QStringLiteral("\n  field %1: %2").arg(it.key()).arg(text);
            }
            byName[QStringLiteral("IO type %1 \"%2\"").arg(io->getTypeId()).arg(io->getAlias())] << record;
        }
        for (auto it = byName.begin(); it != byName.end(); ++it) {
            it.value().sort();
            for (int k = 0; k < it.value().size(); ++k)
                out[QStringLiteral("%1 #%2").arg(it.key()).arg(k)] = it.value().at(k);
        }
    }
    return seen;
}

void compareShown(const Shown &saved, const Shown &reopened)
{
    const QMap<QString, QString> &before = saved.values;
    const QMap<QString, QString> &after = reopened.values;
    auto report = [](const QString &where, const QString &was, const QString &is) {
        std::fprintf(stderr, "%s\nsaved:    %s\nreopened: %s\n", qPrintable(where), qPrintable(was), qPrintable(is));
        FuzzSupport::fault("a configuration saved and opened again shows another value");
    };
    // A device parameter left at its default is written with the device and
    // read back as a choice, and one kept from a device chosen before is not
    // written: they are compared where both sides hold them.
    auto optional = [](const QString &key) { return key.startsWith(QLatin1String("device parameter ")); };
    for (auto it = before.constBegin(); it != before.constEnd(); ++it) {
        if (!after.contains(it.key()) && optional(it.key()))
            continue;
        if (!after.contains(it.key()))
            report(it.key(), it.value(), QStringLiteral("(nothing)"));
        else if (after.value(it.key()) != it.value())
            report(it.key(), it.value(), after.value(it.key()));
    }
    for (auto it = after.constBegin(); it != after.constEnd(); ++it)
        if (!before.contains(it.key()) && !optional(it.key()))
            report(it.key(), QStringLiteral("(nothing)"), it.value());
    // The maps' numbers: the first that differs, by where it sits.
    auto words = [](const QVector<int> &values, int from) {
        QStringList out;
        for (int k = from; k < values.size() && k < from + 8; ++k)
            out << QString::number(values.at(k));
        return out.join(QLatin1Char(' '));
    };
    const QList<QString> keys = saved.numbers.keys() + reopened.numbers.keys();
    for (const QString &key : keys) {
        const QVector<int> was = saved.numbers.value(key), is = reopened.numbers.value(key);
        if (was == is)
            continue;
        int k = 0;
        while (k < was.size() && k < is.size() && was.at(k) == is.at(k))
            ++k;
        QString where = QStringLiteral("%1 (%2 numbers saved, %3 reopened)").arg(key).arg(was.size()).arg(is.size());
        if (key.endsWith(QLatin1String(" cells"))) {
            const int columns = saved.numbers.value(key.chopped(6) + QLatin1String(" x")).size();
            if (columns > 0)
                where += QStringLiteral(", from the cell at x %1, y %2").arg(k % columns).arg(k / columns);
        } else {
            where += QStringLiteral(", from point %1").arg(k);
        }
        report(where, words(was, k), words(is, k));
    }
}

// The frame lists of each bus record, counted here from the file's own CAN
// inputs and outputs (the bus of each is its pin): one frame per message id
// and kind of id (standard, 1; extended, any other), in the order of the id
// as a signed 32-bit number, counting the records that read or send it; an
// output frame of id 0x3FD is 5 bytes every 100 ms, any other 8 every 50.
void checkCanFrames(const ConfigData &config)
{
    for (const Canbus &bus : config.canbus()) {
        std::map<qint32, int> in[2], out[2]; // [0] standard ids, [1] extended
        for (const Input &input : config.inputs()) {
            if (input.type() != Input_Type_CanbusInput || input.pin() != bus.canbusid())
                continue;
            CanbusInputConfiguration c;
            c.ParseFromString(input.config());
            ++in[int(c.messageidtype()) == 1 ? 0 : 1][qint32(c.messageid())];
        }
        for (const Output &output : config.outputs()) {
            if (output.type() != Output_Type_CanbusOutput || output.pin() != bus.canbusid())
                continue;
            CanbusOutputConfiguration c;
            c.ParseFromString(output.config());
            ++out[int(c.messageidtype()) == 1 ? 0 : 1][qint32(c.messageid())];
        }
        auto wrong = [&bus](const char *list, int k) {
            std::fprintf(stderr, "bus %d, %s, frame %d\n%s\n", int(bus.canbusid()), list, k,
                         bus.ShortDebugString().substr(0, 4000).c_str());
            FuzzSupport::fault("a bus record's frames are not those of its CAN inputs and outputs");
        };
        auto inputs = [&](const char *list, const auto &frames, int count, const std::map<qint32, int> &want) {
            if (count != int(want.size()) || frames.size() != int(want.size()))
                wrong(list, -1);
            int k = 0;
            for (const auto &frame : want) {
                if (frames.Get(k).messageid() != quint32(frame.first) || frames.Get(k).inputcount() != frame.second)
                    wrong(list, k);
                ++k;
            }
        };
        auto outputs = [&](const char *list, const auto &frames, int count, const std::map<qint32, int> &want) {
            if (count != int(want.size()) || frames.size() != int(want.size()))
                wrong(list, -1);
            int k = 0;
            for (const auto &frame : want) {
                const CanbusOutputFrameDescription &f = frames.Get(k);
                const bool dash = frame.first == 0x3fd;
                if (f.messageid() != quint32(frame.first) || f.outputcount() != frame.second
                    || f.framelength() != (dash ? 5 : 8) || f.period() != (dash ? 100 : 50))
                    wrong(list, k);
                ++k;
            }
        };
        inputs("standard input frames", bus.standardinputframes(), bus.standardinputframecount(), in[0]);
        inputs("extended input frames", bus.extendedinputframes(), bus.extendedinputframecount(), in[1]);
        outputs("standard output frames", bus.standardoutputframes(), bus.standardoutputframecount(), out[0]);
        outputs("extended output frames", bus.extendedoutputframes(), bus.extendedoutputframecount(), out[1]);
    }
}

} // namespace

void fuzzGcuFile(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const int editCount = uchar(input.at(0));
    Edits edits{input.mid(1, editCount)};
    // How the saved file is spoiled: from the last two bytes of the edits
    // (which the edits read too), since the edits read to their end.
    const quint8 spoilHow = edits.bytes.isEmpty() ? 0 : quint8(edits.bytes.at(edits.bytes.size() - 1));
    const quint8 spoilBy = edits.bytes.size() < 2 ? 0 : quint8(edits.bytes.at(edits.bytes.size() - 2));
    const QByteArray file = input.mid(1 + editCount);
    const QString name = QStringLiteral("input.gcu");
    const QString source = QStringLiteral("file \"%1\"").arg(name);
    QByteArray bytes;
    QString error;
    bool opened = false;
    model(); // made, and watched, before its rebuilds are counted
    const int rebuildsBefore = rebuildCount;
    if (ConfigFile::readBytes(FuzzSupport::scratchFile(name, file), &bytes, &error)) {
        const ConfigDecodeResult result = model().decode(bytes.toStdString(), source);
        if (!result.loaded && (result.title.isEmpty() || result.text.isEmpty()))
            FuzzSupport::fault("a refused configuration without a message for the user");
        opened = result.loaded;
        if (opened)
            judgeOpened(bytes, result);
    }
    if (!opened) {
        // A file that does not open leaves the user with what they had: the
        // model is not replaced.
        if (rebuildCount != rebuildsBefore)
            FuzzSupport::fault("a configuration that did not open replaced the one the user had");
        if (!file.isEmpty())
            return;
        // Without a file: a gearbox's starting configuration the edits
        // choose, edited, saved and opened again.
        model().rebuild(edits.byte() % FuzzSupport::catalogue().size());
    }
    applyEdits(edits);
    const Shown before = shown();

    QString saveError;
    const QString path = QDir(FuzzSupport::scratchFolder()).filePath(QStringLiteral("saved.gcu"));
    const ConfigData written = model().encode();
    checkCanFrames(written);
    // The saved file's bus records given baudrates of the table (drawn by
    // the bytes that spoil it below): what opens is judged against them, and
    // saved again each is the speed it opened as.
    ConfigData toOpen = written;
    ConfigData expectedAgain = written;
    Shown expectedShown = before;
    {
        const int drawn[2] = {(spoilHow / 6) % DrawnBaudrateCount, (spoilBy + spoilHow / 3) % DrawnBaudrateCount};
        for (int k = 0; k < toOpen.canbus_size(); ++k) {
            const quint32 id = toOpen.canbus(k).canbusid();
            if ((id != 1 && id != 2) || drawn[id - 1] == 0)
                continue;
            const quint32 baudrate = DrawnBaudrates[drawn[id - 1]];
            toOpen.mutable_canbus(k)->set_baudrate(baudrate);
            expectedAgain.mutable_canbus(k)->set_baudrate(quint32(speedOfBaudrate(baudrate)));
            expectedShown.values[QStringLiteral("bus %1 speed").arg(id)] = QString::number(speedOfBaudrate(baudrate));
        }
    }
    if (!ConfigFile::write(path, toOpen, &saveError))
        FuzzSupport::fault("a configuration could not be saved");
    QByteArray savedBytes;
    if (!ConfigFile::readBytes(path, &savedBytes, &saveError))
        FuzzSupport::fault("a saved configuration could not be read");
    const ConfigDecodeResult reopened = model().decode(savedBytes.toStdString(), source);
    if (!reopened.loaded)
        FuzzSupport::fault("a saved configuration does not open again");
    judgeOpened(savedBytes, reopened);
    compareShown(expectedShown, shown());
    // Opened once, a configuration is saved as it is: opened again, it is
    // saved as it was written, every field of the whole message.
    const ConfigData again = model().encode();
    // The saved file spoiled as a disk or another program spoils one: it
    // must be refused, with a message, and leave the configuration the user
    // has as it is.
    {
        const quint8 how = spoilHow;
        QByteArray spoiled;
        // What the spoiled file says differs from what the user has, so
        // that any of it taken before the refusal shows.
        ConfigData damaged = expectedAgain;
        damaged.set_devicedescription(written.devicedescription() + " (spoiled)");
        for (Canbus &bus : *damaged.mutable_canbus())
            bus.set_baudrate(bus.baudrate() == 125000 ? 1000000 : 125000);
        for (Input &input : *damaged.mutable_inputs())
            input.set_alias(input.alias() + "~");
        const quint32 length = quint32(savedBytes.size() - 4);
        auto header = [](quint32 n) {
            QByteArray h(4, '\0');
            for (int i = 0; i < 4; ++i)
                h[i] = char((n >> (8 * i)) & 0xff);
            return h;
        };
        switch (how % 6) {
        case 0: // cut short: fewer bytes than its header announces
            spoiled = savedBytes.left(savedBytes.size() - 1 - int(spoilBy % quint32(qMax(1, int(length)))));
            break;
        case 1: // a header of no length
            spoiled = header(0) + savedBytes.mid(4);
            break;
        case 2: // no driver record
            damaged.clear_drivers();
            spoiled = Frame::encode(damaged);
            break;
        case 3: // a gearbox nobody knows (a configuration that opened has a driver)
            damaged.mutable_drivers(0)->set_type(1000000u + spoilBy * 16777u);
            spoiled = Frame::encode(damaged);
            break;
        case 4: // driver settings that do not read
            damaged.mutable_drivers(0)->set_config(std::string("\x0a\xff\xff\xff\x0f", 5));
            spoiled = Frame::encode(damaged);
            break;
        default: { // a field of a wire type no message has
            QByteArray payload = savedBytes.mid(4);
            payload.prepend(QByteArray("\x0f", 1));
            spoiled = header(quint32(payload.size())) + payload;
            break;
        }
        }
        const int rebuilds = rebuildCount;
        const ConfigDecodeResult refused = model().decode(spoiled.toStdString(), source);
        if (refused.loaded)
            FuzzSupport::fault("a spoiled configuration file opened");
        if (refused.title.isEmpty() || refused.text.isEmpty())
            FuzzSupport::fault("a spoiled configuration file refused without a message for the user");
        if (rebuildCount != rebuilds)
            FuzzSupport::fault("a spoiled configuration file replaced the one the user had");
        if (!google::protobuf::util::MessageDifferencer::Equals(model().encode(), again))
            FuzzSupport::fault("a spoiled configuration file changed the one the user had");
    }
    // The same bytes are the same message (no maps, no unknown fields); other
    // bytes may still be (a float's -0 read back as 0): the differencer judges.
    if (Frame::encode(again) != Frame::encode(expectedAgain)) {
        google::protobuf::util::MessageDifferencer differencer;
        std::string differences;
        differencer.ReportDifferencesToString(&differences);
        if (!differencer.Compare(expectedAgain, again)) {
            std::fprintf(stderr, "%s\n", differences.substr(0, 4000).c_str());
            FuzzSupport::fault("a configuration saved and opened again is saved other than it was written");
        }
    }
    // Each input leaves the model as every input finds it: one gearbox's
    // starting configuration. Left as this input made it, it would hold more
    // allocations than the one it replaced about every other time, and
    // libFuzzer runs such an input a second time for its leak check.
    model().rebuild(restingGearbox());
    // What the model dropped goes now, as the program's event loop would.
    FuzzSupport::drainEvents();
}

namespace {

// Edits that give neighbours different values: the two buses different
// speeds, cells and fields values of their own.
QByteArray seedEdits(int k)
{
    QByteArray e;
    auto put = [&e](std::initializer_list<int> bytes) {
        for (int b : bytes)
            e.append(char(b));
    };
    put({EditBus, 0, 2 + k % 5, EditBus, 1, 1 + k % 5}); // bus 2 always slower than bus 1
    put({EditDescription, 6, 'T', 'u', 'n', 'e', 'd', '0' + k % 10});
    for (int i = 0; i < 4; ++i)
        put({EditParam, k * 5 + i * 11, (k + i) % 3, 17 + 29 * i});
    put({EditPreset, k, 1 + k, k, EditPreset, k + 1, 2 + k, k + 1});
    for (int i = 0; i < 4; ++i)
        put({EditMapCell, k + i, i, i + 1, 1, 3 + 41 * i + k});
    for (int i = 0; i < 4; ++i)
        put({EditIoField, k * 3 + i, i, 0, 5 + 13 * i + k});
    // Both axes of a map whose axes the user chooses, each its own type and
    // input: the X axis custom, fed by one input, the Y axis another type.
    put({EditMapAxis, k, 0, 2 + k, 1 + k, EditMapAxis, k, 1, 1 + k, 3 + 2 * k});
    return QByteArray(1, char(e.size())) + e;
}

} // namespace

namespace {

// A plain field of a message set to a value of its type: a number of 32
// bits (unsigned as its bits), a truth value, an enum's number.
void setPlain(google::protobuf::Message *m, const google::protobuf::FieldDescriptor *f, qint64 value)
{
    using google::protobuf::FieldDescriptor;
    const google::protobuf::Reflection *r = m->GetReflection();
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_INT32: r->SetInt32(m, f, qint32(value)); break;
    case FieldDescriptor::CPPTYPE_UINT32: r->SetUInt32(m, f, quint32(value)); break;
    case FieldDescriptor::CPPTYPE_BOOL: r->SetBool(m, f, value != 0); break;
    case FieldDescriptor::CPPTYPE_ENUM: r->SetEnumValue(m, f, int(value)); break;
    default: break;
    }
}

// The values a device parameter is drawn at: each limit of its field's type
// and a step either side, its editor's bound (a whole number's 15000, a
// percent's 1024) and a step either side; an enum's options and a step
// past its first and its last.
QVector<qint64> drawnParamValues(const google::protobuf::FieldDescriptor *f, const CanEntityParameterDesc *param)
{
    using google::protobuf::FieldDescriptor;
    switch (f->cpp_type()) {
    case FieldDescriptor::CPPTYPE_BOOL:
        return {0, 1};
    case FieldDescriptor::CPPTYPE_UINT32:
        return {0, 1, 2, 15000, 0x7ffffffe, 0x7fffffff, 0x80000000, 0xfffffffe, 0xffffffff};
    case FieldDescriptor::CPPTYPE_ENUM:
    case FieldDescriptor::CPPTYPE_INT32: {
        QVector<qint64> values{INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX};
        if (param->dataType == PARAM_ENUM && !param->options.isEmpty()) {
            values << param->options.firstKey() - 1 << param->options.lastKey() + 1;
            for (int key : param->options.keys())
                values << key;
        } else if (param->dataType == PARAM_PERCENT) {
            values << 1023 << 1024 << 1025;
        } else {
            values << 14999 << 15000 << 15001;
        }
        return values;
    }
    default:
        return {0};
    }
}

QList<QByteArray> devicePresetSeeds()
{
    QList<QByteArray> files;
    model().rebuild(restingGearbox());
    PresetData *presets = model().presetData();
    if (!presets)
        return files;
    // Every device, four at a time (one of each category, on the buses in
    // turn): its parameters at each drawn value (a round per value of its
    // longest list), its CAN objects' ids the one saved, a step either
    // side, none, -1, the 32-bit edges and an id of the other direction
    // (drawn in turn over the objects, from the device's own offset).
    struct Round {
        int option;
        int round;
    };
    QMap<PresetCategoryConf *, QVector<Round>> rounds;
    int fileCount = 0;
    for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
        for (int option : conf->presetOptions.keys()) {
            const CanEntityDesc *device = conf->presetOptions.value(option);
            std::unique_ptr<google::protobuf::Message> settings = deviceMessage(device);
            int longest = 1;
            for (const CanEntityParameterDesc *param : device->params)
                if (const google::protobuf::FieldDescriptor *f = settings ? deviceField(*settings, param->name) : nullptr)
                    longest = qMax(longest, drawnParamValues(f, param).size());
            for (int round = 0; round < longest; ++round)
                rounds[conf] << Round{option, round};
        }
        fileCount = qMax(fileCount, rounds.value(conf).size());
    }
    for (int n = 0; n < fileCount; ++n) {
        int bus = n;
        for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
            const QVector<Round> &list = rounds.value(conf);
            conf->setPreset(list.isEmpty() ? 0 : list.at(n % list.size()).option);
            conf->setCanbus(1 + bus++ % 2);
        }
        ConfigData config = model().encode();
        for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
            const CanEntityDesc *device = conf->chosenDevice();
            if (!device)
                continue;
            const int round = rounds.value(conf).at(n % rounds.value(conf).size()).round;
            std::unique_ptr<google::protobuf::Message> settings = deviceMessage(device);
            CanbusEntityHandler *record = nullptr;
            for (Canbus &b : *config.mutable_canbus())
                for (CanbusEntityHandler &handler : *b.mutable_entityhandler())
                    if (handler.type() == device->entityType)
                        record = &handler;
            if (!settings || !record || !settings->ParseFromString(record->config()))
                continue;
            int i = 0;
            for (const CanEntityParameterDesc *param : device->params)
                if (const google::protobuf::FieldDescriptor *f = deviceField(*settings, param->name)) {
                    const QVector<qint64> values = drawnParamValues(f, param);
                    setPlain(settings.get(), f, values.at((round + i++) % values.size()));
                }
            int otherDirection[2] = {0, 0};
            for (const CanObjectDesc *object : device->canObjects)
                if (const google::protobuf::FieldDescriptor *f = deviceField(*settings, object->name))
                    otherDirection[object->direction == CanObjectDesc::FROM_DEVICE ? 1 : 0] =
                        plainValue(*settings, f).toInt();
            int j = conf->preset;
            for (const CanObjectDesc *object : device->canObjects) {
                const google::protobuf::FieldDescriptor *f = deviceField(*settings, object->name);
                if (!f)
                    continue;
                const int saved = plainValue(*settings, f).toInt();
                const qint64 ids[] = {saved, saved + 1, saved - 1, 0, -1, INT32_MIN, INT32_MAX,
                                      otherDirection[object->direction == CanObjectDesc::FROM_DEVICE ? 0 : 1]};
                setPlain(settings.get(), f, ids[(round + j++) % 8]);
            }
            record->set_config(settings->SerializeAsString());
        }
        files << Frame::encode(config);
    }
    for (PresetCategoryConf *conf : qAsConst(presets->categories))
        conf->setPreset(0);

    // A device in each category, on the buses in turn.
    auto chooseFirsts = [presets](int offset) {
        int n = 0;
        for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
            conf->setPreset(conf->presetOptions.isEmpty() ? 0 : 1 + (offset + n) % conf->presetOptions.size());
            conf->setCanbus(1 + (offset + n++) % 2);
        }
    };
    chooseFirsts(0);
    const ConfigData four = model().encode();
    // The first record's entity type at the catalogue's edges and past them.
    for (qint64 type : {qint64(INT32_MIN), qint64(-1), qint64(0), qint64(1), qint64(75), qint64(76), qint64(INT32_MAX)}) {
        ConfigData config = four;
        for (Canbus &bus : *config.mutable_canbus())
            if (bus.entityhandler_size() > 0) {
                bus.mutable_entityhandler(0)->set_type(qint32(type));
                break;
            }
        files << Frame::encode(config);
    }
    // A third bus's record after the first: no device is read.
    {
        ConfigData config = four;
        Canbus third = config.canbus(0);
        third.set_canbusid(3);
        config.mutable_canbus()->Add()->CopyFrom(third);
        files << Frame::encode(config);
    }
    // Two records of one category: two devices on one bus, on both buses in
    // either order; one device twice with other parameters and ids.
    for (PresetCategoryConf *conf : qAsConst(presets->categories)) {
        chooseFirsts(0);
        const QList<int> options = conf->presetOptions.keys();
        if (options.isEmpty())
            continue;
        QVector<CanbusEntityHandler> records;
        for (int option : {options.first(), options.last(), options.at(options.size() / 2)}) {
            conf->setPreset(option);
            const ConfigData config = model().encode();
            for (const Canbus &bus : config.canbus())
                for (const CanbusEntityHandler &handler : bus.entityhandler())
                    if (handler.type() == conf->presetOptions.value(option)->entityType)
                        records << handler;
        }
        conf->setPreset(0);
        const ConfigData without = model().encode();
        if (records.size() < 3 || without.canbus_size() < 2)
            continue;
        // The same device again, its parameters and ids each one more.
        CanbusEntityHandler again = records.at(2);
        if (std::unique_ptr<google::protobuf::Message> m = deviceMessage(conf->presetOptions.value(options.at(options.size() / 2)))) {
            m->ParseFromString(again.config());
            const google::protobuf::Reflection *r = m->GetReflection();
            for (int f = 0; f < m->GetDescriptor()->field_count(); ++f) {
                const google::protobuf::FieldDescriptor *field = m->GetDescriptor()->field(f);
                if (!field->is_repeated())
                    setPlain(m.get(), field, field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_BOOL
                                                 ? !r->GetBool(*m, field)
                                                 : plainValue(*m, field).toLongLong() + 1);
            }
            again.set_config(m->SerializeAsString());
        }
        const int layouts[][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, 1}, {2, 0, 3, 0}};
        // Each: the first record and its bus (0 or 1), the second and its
        // bus (records 0, 1, 2, 3 = the one again).
        for (const auto &layout : layouts) {
            ConfigData config = without;
            auto recordOf = [&](int n) { return n == 3 ? again : records.at(n); };
            *config.mutable_canbus(layout[1])->add_entityhandler() = recordOf(layout[0]);
            *config.mutable_canbus(layout[3])->add_entityhandler() = recordOf(layout[2]);
            files << Frame::encode(config);
        }
    }
    // GUI items of a category without a device: bus 2 chosen, bus 1, and
    // texts almost those.
    {
        for (PresetCategoryConf *conf : qAsConst(presets->categories))
            conf->setPreset(0);
        const ConfigData none = model().encode();
        const char *const tails[] = {"=None,2", "=None,1", "=None,02", "=None, 2", "=None,2,3", "=none,2"};
        int n = 0;
        for (const char *tail : tails) {
            ConfigData config = none;
            if (config.drivers_size() == 0)
                break;
            const PresetCategoryConf *conf = presets->categories.values().at(n++ % presets->categories.size());
            const std::string item = (conf->categoryDesc ? conf->categoryDesc->key : QString()).toStdString() + tail;
            config.mutable_drivers(0)->set_guiconfig(config.drivers(0).guiconfig() + "&" + item);
            files << Frame::encode(config);
        }
    }
    model().rebuild(restingGearbox());
    return files;
}

} // namespace

QList<QByteArray> gcuFileSeeds()
{
    QList<QByteArray> files;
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
            files << f.readAll();
    }
    // Each gearbox's starting configuration, then the same with a device
    // chosen in every preset category: the CAN bus records, their parameters
    // and the CAN object IOs the devices bring are most of a real file.
    // Gearboxes walk the devices (and the two buses) so that the seeds
    // together choose many of them.
    for (int i = 0; i < FuzzSupport::catalogue().size(); ++i) {
        model().rebuild(i);
        files << QByteArray::fromStdString(saved());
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
        files << QByteArray::fromStdString(saved());
    }
    // Inputs of one type left unnamed, listed out of the order of their
    // stored ids: opened again from the saved file, they come in another
    // order.
    {
        model().rebuild(restingGearbox());
        ConfigData config = model().encode();
        QVector<int> adcs;
        for (int k = 0; k < config.inputs_size(); ++k) {
            if (config.inputs(k).type() == Input_Type_AdcInput) {
                config.mutable_inputs(k)->clear_alias();
                adcs << k;
            }
        }
        if (adcs.size() >= 2)
            config.mutable_inputs()->SwapElements(adcs.first(), adcs.last());
        files << Frame::encode(config);
    }
    // CAN bus inputs and outputs of both buses (and of none): ids of both
    // kinds, some shared, the dashboard's 0x3FD, one past 31 bits.
    {
        model().rebuild(restingGearbox());
        ConfigData config = model().encode();
        const quint32 ids[] = {0x100, 0x3fd, 0x100, 0x80000001u, 0x7ff, 0x3fd, 0x100};
        for (int k = 0; k < 7; ++k) {
            CanbusInputConfiguration in;
            in.set_messageid(ids[k]);
            in.set_messageidtype(k % 3 == 1 ? CanbusInputConfiguration::Extended : CanbusInputConfiguration::Standard);
            in.set_length(8);
            Input *input = config.add_inputs();
            input->set_type(Input_Type_CanbusInput);
            input->set_id(500 + k);
            input->set_pin(k == 6 ? 3 : 1 + k % 2);
            input->set_alias("CAN in " + std::to_string(k));
            input->set_config(in.SerializeAsString());
            CanbusOutputConfiguration out;
            out.set_messageid(ids[6 - k]);
            out.set_messageidtype(k % 2 ? CanbusOutputConfiguration::Extended : CanbusOutputConfiguration::Standard);
            Output *output = config.add_outputs();
            output->set_type(Output_Type_CanbusOutput);
            output->set_id(500 + k);
            output->set_pin(1 + k % 2);
            output->set_alias("CAN out " + std::to_string(k));
            output->set_config(out.SerializeAsString());
        }
        files << Frame::encode(config);
    }
    // Bus records at every edge of the speed ranges (the two buses on
    // neighbouring edges), a record of a third bus between them, and a
    // description of every plane, longer than a line.
    {
        model().rebuild(restingGearbox());
        const ConfigData base = model().encode();
        for (int k = 1; k < DrawnBaudrateCount; k += 2) {
            ConfigData config = base;
            for (Canbus &bus : *config.mutable_canbus())
                bus.set_baudrate(DrawnBaudrates[bus.canbusid() == 1 ? k : (k + 1) % DrawnBaudrateCount]);
            files << Frame::encode(config);
        }
        ConfigData config = base;
        Canbus third = config.canbus(0);
        third.set_canbusid(3);
        third.set_baudrate(125000);
        config.mutable_canbus()->Add()->CopyFrom(third);
        config.mutable_canbus()->SwapElements(1, config.canbus_size() - 1);
        QVector<uint> points;
        for (uint k = 0; k < 300; ++k)
            points << (k % 4 == 0 ? 'a' + k % 26 : k % 4 == 1 ? 0xe9 + k : k % 4 == 2 ? 0x4e00 + k * 7 : 0x1f600 + k);
        config.set_devicedescription(QString::fromUcs4(points.constData(), points.size()).toStdString());
        files << Frame::encode(config);
    }
    // The status text of the GUI settings' version item: one of any text,
    // an empty one, one of two '='s, two of them, one as the first item,
    // names that are almost it.
    {
        model().rebuild(restingGearbox());
        const ConfigData base = model().encode();
        const std::string gui = base.drivers_size() > 0 ? base.drivers(0).guiconfig() : std::string();
        const char *const tails[] = {"&guiv=1.2.3", "&guiv=", "&guiv=a=b", "&guiv=1&guiv=2&", "&guivx=1&guiv",
                                     "&guiv=\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", "&&guiv=7"};
        for (const char *tail : tails) {
            ConfigData config = base;
            if (config.drivers_size() == 0)
                break;
            config.mutable_drivers(0)->set_guiconfig(gui + tail);
            files << Frame::encode(config);
        }
        ConfigData config = base;
        if (config.drivers_size() > 0) {
            config.mutable_drivers(0)->set_guiconfig("guiv=4&" + gui);
            files << Frame::encode(config);
        }
    }
    // Whole configurations refused: of a gearbox the suite does not know,
    // and without a driver record.
    {
        model().rebuild(restingGearbox());
        ConfigData config = model().encode();
        if (config.drivers_size() > 0) {
            config.mutable_drivers(0)->set_type(250);
            files << Frame::encode(config);
        }
        config.clear_drivers();
        files << Frame::encode(config);
    }
    // Every gearbox's starting configuration with the cells of each map the
    // driver settings number at and past the map's limits and the 32-bit
    // edges (each opens held within the limits), and each unsigned driver
    // parameter of 32 bits at the top of the signed range and past it.
    for (int i = 0; i < FuzzSupport::catalogue().size(); ++i) {
        model().rebuild(i);
        ConfigData config = model().encode();
        if (config.drivers_size() == 0)
            continue;
        std::unique_ptr<google::protobuf::Message> settings = driverSettings(config.drivers(0));
        MapData *maps = model().mapData();
        if (!settings || !maps)
            continue;
        const QHash<QString, const google::protobuf::FieldDescriptor *> &fields =
            fieldsByLowerName(settings->GetDescriptor());
        int turn = i;
        for (map_id id : maps->maps()) {
            const MapConfGuiIF *map = maps->map(id);
            const google::protobuf::FieldDescriptor *field =
                map && map->desc() ? fields.value(map->desc()->fieldTag.toLower(), nullptr) : nullptr;
            if (!field || field->is_repeated()
                || (field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_UINT32
                    && field->cpp_type() != google::protobuf::FieldDescriptor::CPPTYPE_INT32))
                continue;
            const quint32 number = field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT32
                                       ? settings->GetReflection()->GetUInt32(*settings, field)
                                       : quint32(settings->GetReflection()->GetInt32(*settings, field));
            const limits_i limits = map->desc()->pointLimits();
            const qint64 cells[] = {qint64(limits.min) - 1, limits.min, limits.max, qint64(limits.max) + 1,
                                    INT32_MIN, INT32_MAX, qint64(limits.max) + 1000, qint64(limits.min) - 1000};
            for (Map &record : *config.mutable_maps()) {
                Map3D grid;
                if (record.id() != number || !grid.ParseFromString(record.config()) || grid.values_size() == 0)
                    continue;
                for (int k = 0; k < grid.values_size(); ++k)
                    grid.set_values(k, qint32(qBound<qint64>(INT32_MIN, cells[(turn + k) % 8], INT32_MAX)));
                ++turn;
                record.set_config(grid.SerializeAsString());
            }
        }
        const GeneralConfData *general = model().generalConfData();
        const quint32 high[] = {0x80000000u, 0xffffffffu, 0x7fffffffu, 0xfffffffeu, 0x80000001u};
        int k = i;
        for (int p = 0; general && p < general->paramCount(); ++p) {
            const google::protobuf::FieldDescriptor *field =
                fields.value(general->paramDesc(p)->name.toLower(), nullptr);
            if (field && !field->is_repeated() && general->paramDesc(p)->editorKind != DriverParamDesc::EDITOR_IO
                && field->cpp_type() == google::protobuf::FieldDescriptor::CPPTYPE_UINT32)
                settings->GetReflection()->SetUInt32(settings.get(), field, high[k++ % 5]);
        }
        config.mutable_drivers(0)->set_config(settings->SerializeAsString());
        files << Frame::encode(config);
    }
    // CAN device records: every device of a gearbox's catalogue chosen and
    // saved, then its record's fields drawn (devicePresetSeeds); records of
    // entity types at the catalogue's edges, two records of one category,
    // a third bus, and GUI items that choose a bus without a device.
    files += devicePresetSeeds();
    // The configuration templates of every gearbox generation.
    initGearboxTemplateResources();
    QDir dir(QString::fromLatin1(GearboxTemplateResourcePrefix));
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            files << f.readAll();
    }
    QList<QByteArray> seeds;
    for (int k = 0; k < files.size(); ++k)
        seeds << seedEdits(k) + files.at(k);
    // A description typed longer than a line: 240 characters, the first of
    // the edit's bytes, the rest of the generator's.
    {
        model().rebuild(restingGearbox());
        const QByteArray edits = QByteArray::fromHex("01e2") + QByteArray("\x00\x41\x4e\x2d\xf1\x02\x00\xe9", 8);
        seeds << QByteArray(1, char(edits.size())) + edits + QByteArray::fromStdString(saved());
    }
    // Every gearbox's starting configuration edited, from a file that does
    // not open.
    for (int i = 0; i < FuzzSupport::catalogue().size(); ++i) {
        QByteArray edits = seedEdits(i);
        edits.insert(1, char(i));
        edits[0] = char(edits.size() - 1);
        seeds << edits;
    }
    return seeds;
}
