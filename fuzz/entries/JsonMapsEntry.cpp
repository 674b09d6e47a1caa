// The map and axis descriptions beside the program ("JSON/configData.json",
// "JSON/maps.json"), read into the map dictionary of a gearbox as on every
// gearbox choice.
//
// Input: one byte choosing the gearbox, then the bytes of configData.json, a
// NUL byte, and the bytes of maps.json (JSON text holds no NUL). The files
// are read apart by the rules of the files (see RawRules), and the
// dictionary must hold what they say.
//
// With bit 7 of the first byte set, the harness writes both files itself
// from the rest of the input (see describe()): axes with points it chooses,
// maps of the gearbox's driver fields on axes it describes or on axes nothing
// describes, of its gearbox class or another, with a key missing or not. The
// dictionary must then hold exactly the maps that are whole, of the gearbox's
// class and on described axes, each as described, every member of the
// description compared (its label, help link, field, axes, limits,
// category, visibility, field type, combo options, gears to hide, custom
// axes' fields and whether the user may choose them), numbered by field
// number from the first tuner id; and every described axis whole (points,
// label, field type, combo options, limits, editability).

#include "FuzzSupport.h"
#include "FuzzTargets.h"

#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/JsonMapService.h"
#include "dictionaries/MapDictionary.h"

#include "dictionaries/AxesDictionary.h"
#include "dictionaries/MapDesc.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <google/protobuf/descriptor.h>

#include <charconv>
#include <cstdio>

#if defined(__SANITIZE_ADDRESS__)
#define SUITE_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUITE_LEAK_CHECKS 1
#endif
#endif
#ifdef SUITE_LEAK_CHECKS
#include <sanitizer/lsan_interface.h>
#endif

namespace {

class InputJsonMapService : public JsonMapService
{
public:
    QByteArray configData;
    QByteArray maps;

    QByteArray readJsonFile(QString name) override
    {
        return name == QLatin1String("configData") ? configData : maps;
    }

    // Qt 5.15's JSON parser leaks a little of some damaged texts (a text
    // breaking off inside a nested object): Qt's, not the suite's. Its
    // stack can only be told from the suite's with whole stacks, which cost
    // most of this target's time and still miss a text nested deep enough.
    // Both texts are parsed here first, through the service's own reading,
    // with leak checks off for that call only; the service keeps what the
    // text parsed to, so the dictionary then reads them without parsing.
    void parseUnchecked()
    {
#ifdef SUITE_LEAK_CHECKS
        const __lsan::ScopedDisabler qtLeaks;
#endif
        readTopLevel(QStringLiteral("configData"));
        readTopLevel(QStringLiteral("maps"));
    }
};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using Bytes = FuzzSupport::Draws;

// Stated here apart from the dictionary's constants: the bound maps are
// numbered from tuner id 6 up, and an axis keeps at most 256 points.
constexpr unsigned FirstTunerId = 6;
constexpr int MostAxisPoints = 256;

struct Described {
    QByteArray configData;
    QByteArray maps;
    // What the dictionary must hold, one line each.
    QStringList axes;
    QStringList keptMaps;
};

// Every member of a description, as one record of "name: value" lines:
// what the harness wrote is put the same way, and the two compared whole.
struct Record {
    QString text;
    // Put together in place: every allocation costs a whole stack walk in
    // this target's runs (tools/suite.sh).
    Record &add(const char *name, const QString &value) { return put(name, value); }
    Record &add(const char *name, QLatin1String value) { return put(name, value); }
    Record &add(const char *name, qint64 value)
    {
        char digits[24];
        return add(name, QLatin1String(digits, int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits)));
    }
    Record &add(const char *name, bool value) { return add(name, qint64(value)); }

private:
    template <typename Text>
    Record &put(const char *name, const Text &value)
    {
        text += QLatin1String(name);
        text += QLatin1String(": ");
        text += value;
        text += QLatin1Char('\n');
        return *this;
    }
};

QString comboText(const QMap<int, QString> &options)
{
    QStringList out;
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        out << QStringLiteral("%1=%2").arg(it.key()).arg(it.value());
    return out.join(QStringLiteral(", "));
}

QString limitsText(limits_i limits)
{
    return QStringLiteral("%1..%2").arg(limits.min).arg(limits.max);
}

QString axisRecord(const AxisDescriptor &a)
{
    QString points;
    for (int v : a.defaultPoints) {
        char digits[16];
        char *end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        if (!points.isEmpty())
            points += QLatin1Char(' ');
        points += QLatin1String(digits, int(end - digits));
    }
    return Record()
        .add("id", a.axisId)
        .add("label", a.axisLabel)
        .add("points", points)
        .add("field type", a.fieldType)
        .add("combo options", comboText(a.comboOptions))
        .add("editable", a.isEditable())
        .add("limits", limitsText(a.pointLimits()))
        .text;
}

QString mapRecord(const MapDesc &d)
{
    return Record()
        .add("label", d.mapLabel)
        .add("help", d.helpUrl.toString())
        .add("category", d.mapCategory)
        .add("field type", d.mapFieldType)
        .add("combo options", comboText(d.comboOptions))
        .add("custom axes", d.customAxesPresent)
        .add("axes customizable", d.axesCustomizable)
        .add("gears to hide", d.gearsToHide)
        .add("visibility", d.visibility())
        .add("field tag", d.getPotoFieldTag())
        .add("axis x", d.axisXId)
        .add("axis y", d.axisYId)
        .add("custom x type", d.customAxisXTypeField)
        .add("custom x input", d.customAxisXInputField)
        .add("custom y type", d.customAxisYTypeField)
        .add("custom y input", d.customAxisYInputField)
        .add("gearbox class", d.gearboxCategory)
        .add("tuner id", qint64(d.tunerId))
        .add("limits", limitsText(d.pointLimits()))
        .text;
}

// Combo options as a description file holds them (label -> value and the
// form it is written in, see JsonText::numberAs), from the input; values
// repeat now and then, and reach over 32 bits (flag combos hold one bit
// each, the highest too); now and then a value written with a fraction
// (a half, a tenth), past the int range or as an exponent.
struct ComboOption {
    int value;
    int form;
};

QMap<QString, ComboOption> comboOptions(Bytes &in)
{
    // By name, one value each, as a JSON object holds its members.
    QMap<QString, ComboOption> options;
    for (int n = in.byte() % 4; n > 0; --n) {
        const QString label = QStringLiteral("option %1").arg(in.byte());
        const quint8 kind = in.byte();
        quint32 value = quint32(kind % 6 - 1);
        // From 0x60 on, the value in another of a JSON number's forms.
        const int form = kind >= 0x60 && kind < 0xc0 ? (kind >> 2) % 8 : 0;
        if (kind >= 0xc0) {
            value = 0;
            for (int i = 0; i < 4; ++i)
                value = value << 8 | in.byte();
        }
        options.insert(label, ComboOption{int(value), form});
    }
    return options;
}

// What the file's options become: value -> label, members in name order so
// that of two labels with one value the later wins.
QMap<int, QString> optionsRead(const QMap<QString, int> &options)
{
    QMap<int, QString> read;
    for (auto it = options.constBegin(); it != options.constEnd(); ++it)
        read.insert(it.value(), it.key());
    return read;
}

// JSON text written straight into one buffer, members in the order written.
// Every allocation costs a whole stack walk in this target's runs (see
// tools/suite.sh), and building the files as Qt's JSON values and writing
// them out cost thousands per input.
struct JsonText {
    QByteArray text;

    // A comma between members and elements.
    void separate()
    {
        if (!text.isEmpty()) {
            const char last = text.at(text.size() - 1);
            if (last != '{' && last != '[' && last != ':')
                text += ',';
        }
    }
    JsonText &open(char bracket)
    {
        separate();
        text += bracket;
        return *this;
    }
    JsonText &close(char bracket)
    {
        text += bracket;
        return *this;
    }
    JsonText &string(const QString &value)
    {
        separate();
        text += '"';
        auto put = [this](char c) {
            if (c == '"' || c == '\\') {
                text += '\\';
                text += c;
            } else if (uchar(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(uchar(c)));
                text += escaped;
            } else {
                text += c;
            }
        };
        bool ascii = true;
        for (const QChar c : value)
            ascii = ascii && c.unicode() < 0x80;
        if (!ascii && escapeBeyondAscii) {
            // Each UTF-16 unit as "\\uXXXX": a character outside the first
            // plane as its two halves.
            for (const QChar c : value) {
                if (c.unicode() < 0x80) {
                    put(char(c.unicode()));
                    continue;
                }
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", unsigned(c.unicode()));
                text += escaped;
            }
        } else if (ascii) {
            for (const QChar c : value)
                put(char(c.unicode()));
        } else {
            for (const char c : value.toUtf8())
                put(c);
        }
        text += '"';
        return *this;
    }
    // Texts beyond ASCII written as escapes rather than as UTF-8.
    bool escapeBeyondAscii = false;
    // The harness's own names: plain ASCII, nothing to escape.
    JsonText &key(const char *name)
    {
        separate();
        text += '"';
        text += name;
        text += "\":";
        return *this;
    }
    JsonText &key(const QString &name)
    {
        string(name);
        text += ':';
        return *this;
    }
    JsonText &number(int value)
    {
        separate();
        char digits[16];
        text.append(digits, int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits));
        return *this;
    }
    // `value` written in one of the forms a JSON number takes (see
    // NumberForm); returns what a description reads it as: a number with a
    // whole value inside the int range reads as that value, any other as 0.
    int numberAs(int value, int form)
    {
        separate();
        char out[48];
        const qint64 v = value;
        int read = 0;
        switch (form % 8) {
        case 0: // plain
            std::snprintf(out, sizeof out, "%lld", v);
            read = value;
            break;
        case 1: // a fraction of nothing
            std::snprintf(out, sizeof out, "%lld.0", v);
            read = value;
            break;
        case 2: // an exponent that keeps it whole
            if (v == 0)
                std::snprintf(out, sizeof out, "0e0");
            else if (v % 10 == 0)
                std::snprintf(out, sizeof out, "%lldE+1", v / 10);
            else
                std::snprintf(out, sizeof out, "%lld0e-1", v);
            read = value;
            break;
        case 3: // a half: no whole value
            std::snprintf(out, sizeof out, "%s%lld.5", v < 0 ? "-" : "", v < 0 ? -v : v);
            break;
        case 4: // 2^32 away: past the int range
            std::snprintf(out, sizeof out, "%lld", v >= 0 ? v + 4294967296LL : v - 4294967296LL);
            break;
        case 5: { // at the int range's ends, and a step past them
            static const qint64 edges[] = {2147483647LL, 2147483648LL, -2147483648LL, -2147483649LL};
            const qint64 e = edges[quint32(value) % 4];
            std::snprintf(out, sizeof out, "%lld", e);
            read = e >= -2147483648LL && e <= 2147483647LL ? int(e) : 0;
            break;
        }
        case 6: // an exponent past the range
            std::snprintf(out, sizeof out, "%llde10", v);
            break;
        default: // a tenth: whole only when the digits end in 0
            std::snprintf(out, sizeof out, "%llde-1", v);
            read = v % 10 == 0 ? int(v / 10) : 0;
            break;
        }
        text += out;
        return read;
    }
    JsonText &boolean(bool value)
    {
        separate();
        text += value ? "true" : "false";
        return *this;
    }
    JsonText &limits(limits_i value) { return open('[').number(value.min).number(value.max).close(']'); }
    // The options written, each value in its form; returns what each
    // label's value reads as.
    QMap<QString, int> options(const QMap<QString, ComboOption> &options)
    {
        open('{');
        QMap<QString, int> read;
        for (auto it = options.constBegin(); it != options.constEnd(); ++it)
            read.insert(it.key(), key(it.key()).numberAs(it.value().value, it.value().form));
        close('}');
        return read;
    }
};

// Texts beyond ASCII a description may hold (accents, dashes, a no-break
// space inside, characters of two and three bytes of UTF-8 and of four, a
// zero-width space), chosen by `b` from 0xc0 on; none below.
QString beyondAscii(quint8 b)
{
    static const char *const texts[] = {
        "\xc3\xa9",                                         // é
        "\xc3\x96ldruck \xe2\x80\x94 Gang 1\xe2\x80\x93" "8",  // Öldruck — Gang 1–8
        "\xe6\xb2\xb9\xe5\x8e\x8b",                          // 油压
        "\xf0\x9f\x98\x80 \xf0\x9d\x84\x9e",                // 😀 𝄞
        "\xce\xa9\xc2\xa0Nm",                                 // Ω, no-break space
        "a\xe2\x80\x8b" "b \xc2\xb0" "C",                           // zero-width space, °C
    };
    if (b < 0xc0)
        return QString();
    return QLatin1Char(' ') + QString::fromUtf8(texts[b % (sizeof texts / sizeof texts[0])]);
}

Described describe(Bytes in, const GearboxDescriptor *gearbox)
{
    Described d;
    // The driver message's map fields (the number of each map's record):
    // the fields a description can bind to.
    QList<const google::protobuf::FieldDescriptor *> fields;
    const google::protobuf::Descriptor *driver = gearbox->driverConfigDescriptor;
    for (int i = 0; driver && i < driver->field_count(); ++i) {
        const google::protobuf::FieldDescriptor *f = driver->field(i);
        if (f->lowercase_name().rfind("map", 0) == 0)
            fields << f;
    }
    const QString ownClass = gearbox->isVantix       ? QStringLiteral("GC_VANTIX")
                             : gearbox->isDualClutch ? QStringLiteral("GC_DUALCLUTCH")
                                                     : QStringLiteral("GC_ZF8HP");
    // Every class that is not the gearbox's, and codes of no class.
    const QStringList otherClasses =
        gearbox->isVantix       ? QStringList{"GC_BOTH", "GC_DUALCLUTCH", "GC_ZF8HP", "gc_vantix"}
        : gearbox->isDualClutch ? QStringList{"GC_ZF8HP", "GC_VANTIX", "gc_both", "GC_DUALCLUTCH "}
                                : QStringList{"GC_DUALCLUTCH", "GC_VANTIX", "gc_zf8hp", "GC_BOTH_"};

    JsonText axisArray;
    axisArray.open('[');
    static const char *const fieldTypes[] = {"MFT_INT", "MFT_DOUBLE", "MFT_COMBO", "MFT_BOOL"};
    const int axisCount = 1 + in.byte() % 6;
    for (int a = 0; a < axisCount; ++a) {
        AxisDescriptor axis;
        axis.axisId = QStringLiteral("AXIS_%1").arg(a);
        const quint8 labelByte = in.byte();
        axis.axisLabel = QStringLiteral("Axis %1").arg(labelByte) + beyondAscii(labelByte);
        // Up to the most points an axis holds, and past it.
        const quint8 sizeByte = in.byte();
        const int count = sizeByte >= 250 ? MostAxisPoints + (sizeByte - 250) : sizeByte % 17;
        QVector<int> pointArray;
        pointArray.reserve(count);
        const int base = in.value();
        const int step = 1 + in.byte();
        for (int i = 0; i < count; ++i) {
            // Past the end of 32 bits the points wrap.
            const int v = int(quint32(base) + quint32(i) * quint32(step));
            pointArray.append(v);
        }
        const quint8 kind = in.byte();
        axis.pointsEditable = kind & 1;
        const int min = in.value();
        const int max = in.value();
        axis.fieldType = QLatin1String(fieldTypes[(kind >> 1) % 4]);
        // The form of the axis's numbers (its top three bits): whole ones,
        // fractions, exponents, numbers past the int range; each point read
        // as the form makes it.
        const int form = kind >> 5;
        axisArray.open('{').key("id").string(axis.axisId).key("label");
        axisArray.escapeBeyondAscii = labelByte & 0x20;
        axisArray.string(axis.axisLabel).key("points").open('[');
        axisArray.escapeBeyondAscii = false;
        axis.defaultPoints.clear();
        for (int v : qAsConst(pointArray)) {
            const int read = axisArray.numberAs(v, form);
            if (axis.defaultPoints.size() < MostAxisPoints)
                axis.defaultPoints << read;
        }
        axisArray.close(']').key("limits").open('[');
        axis.valueLimits.min = axisArray.numberAs(min, form);
        axis.valueLimits.max = axisArray.numberAs(max, form);
        axisArray.close(']').key("field_type").string(axis.fieldType);
        axisArray.key("editable").boolean(axis.pointsEditable);
        if (kind & 0x10) {
            const QMap<QString, ComboOption> options = comboOptions(in);
            axis.comboOptions = optionsRead(axisArray.key("combo_options").options(options));
        }
        axisArray.close('}');
        d.axes << axisRecord(axis);
    }
    axisArray.close(']');

    QStringList ids;
    JsonText maps;
    maps.open('{');
    // The maps that are whole, of the gearbox's class and on described
    // axes, in the order of "MapIds", each with its field's number.
    QList<QPair<int, MapDesc>> eligible;
    QList<const google::protobuf::FieldDescriptor *> unused = fields;
    QList<const google::protobuf::FieldDescriptor *> taken;
    QStringList labels;
    static const char *const categories[] = {"MC_FUZZ", "MC_LINE_PRESSURE", "MC_SHIFT"};
    static const char *const visibilities[] = {"MV_VISIBLE", "MV_HIDDEN", "MV_EXPERT"};
    // A few maps per input: enough for every rule, few enough that the
    // fuzzer tries hundreds of inputs a second.
    for (int described = 0; described < 12 && !in.atEnd() && !unused.isEmpty(); ++described) {
        // Now and then a field described already, or the label of a map
        // described already.
        const quint8 pick = in.byte();
        const bool again = (pick & 0x80) && !taken.isEmpty();
        const google::protobuf::FieldDescriptor *field =
            again ? taken.at(pick % taken.size()) : unused.takeAt(pick % unused.size());
        taken << field;
        const quint8 how = in.byte();
        const quint8 xChoice = in.byte();
        const quint8 yChoice = in.byte();
        MapDesc desc;
        desc.valueLimits.min = in.value();
        desc.valueLimits.max = in.value();
        const quint8 extras = in.byte();
        // Axes by number, now and then one nothing describes.
        auto axisOf = [axisCount](quint8 choice) {
            return choice % 8 == 7 ? QStringLiteral("AXIS_UNDESCRIBED_%1").arg(choice)
                                   : QStringLiteral("AXIS_%1").arg(choice % axisCount);
        };
        desc.axisXId = axisOf(xChoice);
        desc.axisYId = axisOf(yChoice);
        desc.fieldTag = QString::fromStdString(field->name());
        const QString id = QStringLiteral("map_%1_%2").arg(desc.fieldTag).arg(described);
        // Now and then beyond ASCII (bit 3 of `how`), in UTF-8 or escaped.
        desc.mapLabel = (pick & 0x40) && !labels.isEmpty()
                            ? labels.at(pick % labels.size())
                            : QStringLiteral("Map of %1 %2").arg(desc.fieldTag).arg(described)
                                  + (how & 8 ? beyondAscii(0xc0 + xChoice) : QString());
        const bool escapedLabel = yChoice & 0x40;
        labels << desc.mapLabel;
        desc.helpUrl = QUrl(QStringLiteral("https://help.invalid/maps/%1").arg(desc.fieldTag));
        desc.mapCategory = QLatin1String(categories[extras % 3]);
        desc.mapVisibility = QLatin1String(visibilities[(extras >> 2) % 3]);
        desc.mapFieldType = QLatin1String(fieldTypes[(extras >> 4) % 4]);
        const bool ownGearbox = (how & 3) != 3;
        desc.gearboxCategory = ownGearbox ? ((how & 4) && !gearbox->isVantix ? QStringLiteral("GC_BOTH") : ownClass)
                                          : otherClasses.at((how >> 4) % otherClasses.size());
        // (What they read as is known once they are written.)
        QMap<QString, ComboOption> options;
        if (extras & 0x40)
            options = comboOptions(in);
        if (extras & 0x80)
            desc.gearsToHide = QStringLiteral("%1,%2").arg(in.byte() % 9).arg(in.byte() % 9);
        // Custom axes: the four driver fields naming each axis's type and
        // input; the user may choose them unless the file says false.
        const quint8 custom = in.byte();
        if (custom & 1) {
            desc.customAxesPresent = true;
            const QString base = QStringLiteral("param%1axis").arg(custom >> 4);
            desc.customAxisXTypeField = base + QStringLiteral("xtype");
            desc.customAxisXInputField = base + QStringLiteral("xinput");
            desc.customAxisYTypeField = base + QStringLiteral("ytype");
            desc.customAxisYInputField = base + QStringLiteral("yinput");
            desc.axesCustomizable = !(custom & 2);
        }
        // Now and then a map without one of the keys it needs.
        static const char *const required[] = {"label", "field_tag", "gearboxCategory", "mapCategory",
                                               "mapFieldType", "mapVisibility", "url", "axis_x", "axis_y"};
        const bool whole = (how & 0xf0) != 0xf0;
        const char *missing = whole ? nullptr : required[(how >> 2) % 9];
        auto put = [&maps, missing](const char *key, const QString &value) {
            if (!missing || qstrcmp(key, missing) != 0)
                maps.key(key).string(value);
        };
        maps.key(id).open('{');
        maps.escapeBeyondAscii = escapedLabel;
        put("label", desc.mapLabel);
        maps.escapeBeyondAscii = false;
        put("field_tag", desc.fieldTag);
        put("gearboxCategory", desc.gearboxCategory);
        put("mapCategory", desc.mapCategory);
        put("mapFieldType", desc.mapFieldType);
        put("mapVisibility", desc.mapVisibility);
        put("url", desc.helpUrl.toString());
        put("axis_x", desc.axisXId);
        put("axis_y", desc.axisYId);
        maps.key("limits").limits(desc.valueLimits);
        if (extras & 0x40)
            desc.comboOptions = optionsRead(maps.key("combo_options").options(options));
        if (extras & 0x80)
            maps.key("gears_to_hide").string(desc.gearsToHide);
        if (desc.customAxesPresent) {
            maps.key("custom_axes").open('[').string(desc.customAxisXTypeField).string(desc.customAxisXInputField);
            maps.string(desc.customAxisYTypeField).string(desc.customAxisYInputField).close(']');
            if (custom & 6)
                maps.key("axesCustomizable").boolean(!(custom & 2));
        }
        maps.close('}');
        ids.append(id);
        const bool onAxes = !desc.axisXId.startsWith(QLatin1String("AXIS_UNDESCRIBED"))
                            && !desc.axisYId.startsWith(QLatin1String("AXIS_UNDESCRIBED"));
        if (whole && ownGearbox && onAxes)
            eligible << qMakePair(field->number(), desc);
    }
    // In "MapIds" order: a label bound already drops the map; a field bound
    // already leaves it unbound (tuner id 0, its label not bound); else it
    // binds. Bound maps are numbered by field number from the first tuner id.
    QSet<QString> boundLabels;
    QMap<int, MapDesc> keptByNumber; // field number -> what the map must read as, less its tuner id
    QStringList unbound;
    for (const auto &map : qAsConst(eligible)) {
        if (boundLabels.contains(map.second.mapLabel))
            continue;
        if (keptByNumber.contains(map.first)) {
            unbound << mapRecord(map.second);
            continue;
        }
        keptByNumber.insert(map.first, map.second);
        boundLabels.insert(map.second.mapLabel);
    }
    unsigned tunerId = FirstTunerId;
    for (MapDesc desc : keptByNumber) {
        desc.tunerId = tunerId++;
        d.keptMaps << mapRecord(desc);
    }
    d.keptMaps << unbound;
    maps.close('}');
    JsonText config;
    config.open('{').key("MapIds").open('[');
    for (const QString &id : qAsConst(ids))
        config.string(id);
    config.close(']').key("axisType");
    config.text += axisArray.text;
    config.key("mapCategory").open('[');
    for (const char *c : categories)
        config.string(QLatin1String(c));
    config.close(']').key("mapFieldType").open('[');
    for (const char *t : fieldTypes)
        config.string(QLatin1String(t));
    config.close(']').key("mapVisibility").open('[');
    for (const char *v : visibilities)
        config.string(QLatin1String(v));
    config.close(']').close('}');
    d.configData = config.text;
    d.maps = maps.text;
    return d;
}

// Any description files, read here apart from the dictionary by the rules
// of the files: what the dictionary must hold of them. Values of another
// JSON type than a key's read as nothing (an empty text, no list, 0); a
// number reads as a whole number inside the int range or as 0.
namespace RawRules {

int wholeNumber(const QJsonValue &v)
{
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || double(qint64(d)) != d)
        return 0;
    return int(d);
}

QString text(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString() : QString();
}

limits_i limits(const QJsonValue &v)
{
    const QJsonArray a = v.isArray() ? v.toArray() : QJsonArray();
    limits_i l;
    l.min = a.size() > 0 ? wholeNumber(a.at(0)) : 0;
    l.max = a.size() > 1 ? wholeNumber(a.at(1)) : 0;
    return l;
}

// Label -> value in the file, value -> label read: of two labels with one
// value the one later in name order.
QMap<int, QString> options(const QJsonValue &v)
{
    QMap<int, QString> read;
    const QJsonObject o = v.isObject() ? v.toObject() : QJsonObject();
    QStringList names = o.keys();
    std::sort(names.begin(), names.end());
    for (const QString &name : qAsConst(names))
        read.insert(wholeNumber(o.value(name)), name);
    return read;
}

Described expected(const QByteArray &configText, const QByteArray &mapsText, const GearboxDescriptor *gearbox)
{
    QJsonDocument configDoc, mapsDoc;
    {
        // Qt's parser leaks a little of some damaged texts (see parseUnchecked).
#ifdef SUITE_LEAK_CHECKS
        const __lsan::ScopedDisabler qtLeaks;
#endif
        configDoc = QJsonDocument::fromJson(configText);
        mapsDoc = QJsonDocument::fromJson(mapsText);
    }
    const QJsonObject config = configDoc.isObject() ? configDoc.object() : QJsonObject();
    const QJsonObject maps = mapsDoc.isObject() ? mapsDoc.object() : QJsonObject();
    Described d;
    // Axes by id, a later one of an id replacing an earlier.
    QMap<QString, AxisDescriptor> axes;
    const QJsonValue axisType = config.value(QLatin1String("axisType"));
    for (const QJsonValue &element : axisType.isArray() ? axisType.toArray() : QJsonArray()) {
        const QJsonObject o = element.isObject() ? element.toObject() : QJsonObject();
        AxisDescriptor a;
        a.axisId = text(o, "id");
        a.axisLabel = text(o, "label");
        const QJsonValue points = o.value(QLatin1String("points"));
        for (const QJsonValue &p : points.isArray() ? points.toArray() : QJsonArray())
            if (a.defaultPoints.size() < MostAxisPoints)
                a.defaultPoints << wholeNumber(p);
        a.valueLimits = limits(o.value(QLatin1String("limits")));
        a.fieldType = text(o, "field_type");
        a.comboOptions = options(o.value(QLatin1String("combo_options")));
        const QJsonValue editable = o.value(QLatin1String("editable"));
        a.pointsEditable = editable.isBool() && editable.toBool();
        axes.insert(a.axisId, a);
    }
    for (const AxisDescriptor &a : qAsConst(axes))
        d.axes << axisRecord(a);

    QStringList kept;
    if (gearbox->isDualClutch && !gearbox->isVantix)
        kept = QStringList{"GC_BOTH", "GC_DUALCLUTCH"};
    else if (!gearbox->isDualClutch && !gearbox->isVantix)
        kept = QStringList{"GC_BOTH", "GC_ZF8HP"};
    else if (gearbox->isVantix && !gearbox->isDualClutch)
        kept = QStringList{"GC_VANTIX"};
    QSet<QString> boundLabels;
    QMap<int, MapDesc> bound; // by field number
    QStringList unbound;
    const QJsonValue ids = config.value(QLatin1String("MapIds"));
    for (const QJsonValue &idValue : ids.isArray() ? ids.toArray() : QJsonArray()) {
        const QString id = idValue.isString() ? idValue.toString() : QString();
        const QJsonValue entry = maps.value(id);
        const QJsonObject o = entry.isObject() ? entry.toObject() : QJsonObject();
        MapDesc m;
        m.axisXId = text(o, "axis_x");
        m.axisYId = text(o, "axis_y");
        m.fieldTag = text(o, "field_tag");
        m.gearboxCategory = text(o, "gearboxCategory");
        m.mapLabel = text(o, "label");
        m.mapCategory = text(o, "mapCategory");
        m.mapFieldType = text(o, "mapFieldType");
        m.mapVisibility = text(o, "mapVisibility");
        m.helpUrl = QUrl(text(o, "url"), QUrl::TolerantMode);
        if (m.axisXId.isEmpty() || m.axisYId.isEmpty() || m.fieldTag.isEmpty() || m.gearboxCategory.isEmpty()
            || m.mapLabel.isEmpty() || m.mapCategory.isEmpty() || m.mapFieldType.isEmpty()
            || m.mapVisibility.isEmpty() || m.helpUrl.toString().isEmpty())
            continue;
        if (!kept.contains(m.gearboxCategory) || !axes.contains(m.axisXId) || !axes.contains(m.axisYId))
            continue;
        m.valueLimits = limits(o.value(QLatin1String("limits")));
        m.comboOptions = options(o.value(QLatin1String("combo_options")));
        m.gearsToHide = text(o, "gears_to_hide");
        if (m.gearsToHide.isEmpty())
            m.gearsToHide = QStringLiteral("none");
        const QJsonValue custom = o.value(QLatin1String("custom_axes"));
        const QJsonArray customAxes = custom.isArray() ? custom.toArray() : QJsonArray();
        m.customAxesPresent = !customAxes.isEmpty();
        m.axesCustomizable = false;
        if (m.customAxesPresent) {
            const QJsonValue customizable = o.value(QLatin1String("axesCustomizable"));
            m.axesCustomizable = !(customizable.isBool() && !customizable.toBool());
            auto element = [&customAxes](int i) {
                return i < customAxes.size() && customAxes.at(i).isString() ? customAxes.at(i).toString() : QString();
            };
            m.customAxisXTypeField = element(0);
            m.customAxisXInputField = element(1);
            m.customAxisYTypeField = element(2);
            m.customAxisYInputField = element(3);
        }
        const google::protobuf::FieldDescriptor *field =
            gearbox->driverConfigDescriptor
                ? gearbox->driverConfigDescriptor->FindFieldByLowercaseName(m.fieldTag.toLower().toStdString())
                : nullptr;
        if (!field || boundLabels.contains(m.mapLabel))
            continue;
        if (bound.contains(field->number())) {
            unbound << mapRecord(m);
            continue;
        }
        bound.insert(field->number(), m);
        boundLabels.insert(m.mapLabel);
    }
    unsigned tunerId = FirstTunerId;
    for (MapDesc m : qAsConst(bound)) {
        m.tunerId = tunerId++;
        d.keptMaps << mapRecord(m);
    }
    d.keptMaps << unbound;
    return d;
}

} // namespace RawRules

void expectLines(const QStringList &expected, const QStringList &held, const char *what)
{
    for (int i = 0; i < qMax(expected.size(), held.size()); ++i) {
        if (expected.value(i) != held.value(i)) {
            std::fprintf(stderr, "described: %s\nheld:      %s\n", qPrintable(expected.value(i, QStringLiteral("(nothing)"))),
                         qPrintable(held.value(i, QStringLiteral("(nothing)"))));
            FuzzSupport::fault(what);
        }
    }
}

} // namespace

void fuzzJsonMaps(const QByteArray &input)
{
    if (input.isEmpty())
        return;
    const QVector<GearboxDescriptor *> &gearboxes = FuzzSupport::catalogue();
    const bool built = uchar(input.at(0)) & 0x80;
    const GearboxDescriptor *gearbox = gearboxes.at((uchar(input.at(0)) & 0x7f) % gearboxes.size());
    const QByteArray rest = input.mid(1);
    const int split = rest.indexOf('\0');

    auto *service = new InputJsonMapService;
    Described described;
    if (built) {
        described = describe(Bytes{rest}, gearbox);
        service->configData = described.configData;
        service->maps = described.maps;
    } else {
        service->configData = split < 0 ? rest : rest.left(split);
        service->maps = split < 0 ? QByteArray() : rest.mid(split + 1);
    }

    MapDictionary dictionary;
    service->reportBadMap = dictionary.jsonService->reportBadMap;
    delete dictionary.jsonService;
    dictionary.jsonService = service;
    service->parseUnchecked();
    dictionary.reinitialize(gearbox->driverConfigDescriptor, gearbox->isDualClutch, gearbox->isVantix);
    // The service keeps the text it last parsed of each file, with what it
    // parsed to, for the whole process. Replaced by every input, it would
    // leave more allocations behind than it freed, and libFuzzer would run
    // nearly every input twice for its leak check. Files that read are let
    // go. A damaged one is kept: Qt's parser leaks a little of some damaged
    // texts (see parseUnchecked), and the check's second run of the input
    // must find the text parsed, not leak again (libFuzzer stops checking
    // for leaks once second runs keep leaving more than they free).
    if (dictionary.missingDescriptions().isEmpty())
        JsonMapService::forgetParsedFiles();
    // Files of any bytes are judged by the rules of the files, read apart.
    if (!built)
        described = RawRules::expected(service->configData, service->maps, gearbox);

    QStringList axes;
    for (const AxisDescriptor *axis : dictionary.axesDictionary->axes())
        axes << axisRecord(*axis);
    // Both by id: the harness numbers its axes below ten.
    expectLines(described.axes, axes, "an axis held other than described");
    // The bound maps by tuner id, then the unbound ones (tuner id 0) in the
    // dictionary's order.
    QMap<unsigned, QString> byTunerId;
    QStringList unbound;
    for (const MapDesc *desc : dictionary.getMapDescs()) {
        if (desc->tunerId == 0) {
            unbound << mapRecord(*desc);
            continue;
        }
        if (byTunerId.contains(desc->tunerId))
            FuzzSupport::fault("two maps with one tuner id");
        byTunerId.insert(desc->tunerId, mapRecord(*desc));
    }
    expectLines(described.keptMaps, byTunerId.values() + unbound,
                "a map held other than described, or one not whole kept");
}

QList<QByteArray> jsonMapsSeeds()
{
    // Every fixture folder of the map tests, and the program's own files.
    QList<QByteArray> seeds;
    const QDir source(FuzzSupport::sourceFolder());
    QStringList folders{source.filePath(QStringLiteral("src/resources/JSON"))};
    for (const QString &root : {QStringLiteral("tests/maps/fixtures"), QStringLiteral("tests/mapeditor/fixtures")}) {
        QDir dir(source.filePath(root));
        folders << dir.path();
        for (const QString &sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            folders << dir.filePath(sub);
            QDir inner(dir.filePath(sub));
            for (const QString &leaf : inner.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                folders << inner.filePath(leaf);
        }
    }
    for (const QString &folder : qAsConst(folders)) {
        const QByteArray config = readFile(QDir(folder).filePath(QStringLiteral("configData.json")));
        const QByteArray maps = readFile(QDir(folder).filePath(QStringLiteral("maps.json")));
        if (config.isEmpty() && maps.isEmpty())
            continue;
        // A dual-clutch and a ZF gearbox: the two big map classes.
        for (char gearbox : {char(0), char(7)})
            seeds << (QByteArray(1, gearbox) + config + '\0' + maps);
    }
    // Files the harness writes: four axes (one of the most points an axis
    // holds and more, one empty; of each field type, two with combo options
    // with a value twice), then maps kept and maps on an axis nothing
    // describes (as X, as Y), of other gearbox classes, without a key, on a
    // field described already, with a label bound already; limits, points
    // and a combo value past 16 bits.
    QByteArray described;
    auto put = [&described](std::initializer_list<int> bytes) {
        for (int b : bytes)
            described.append(char(b));
    };
    put({3});
    // A value from a first byte of 0xc0 on is the four bytes that follow.
    put({11, 5, 0xc0, 0, 0xff, 0xff, 0xff, 0x38, 40, 1, 0x80, 0x00, 0x7f, 0xff});
    put({12, 255, 0, 0, 3, 0x14, 0, 0, 0x10, 0, 2, 1, 2, 9, 4});
    put({13, 16, 0, 100, 7, 0x13, 0xc0, 0, 0xff, 0xff, 0xff, 0xff, 0, 50, 3, 5, 0, 6, 0, 7, 3});
    put({14, 0, 0, 0, 1, 0x06, 0, 0, 0, 0});
    // Each map: field, how, axes, limits, then its extras (category,
    // visibility, field type; combo options, gears to hide) and its custom
    // axes. The last four: a field described already, a label bound
    // already, two other gearbox classes.
    for (std::initializer_list<int> map :
         {std::initializer_list<int>{0, 0x00, 0, 1, 0, 0, 0x4e, 0x20, 0xc5, 2, 1, 3, 4, 0xc0, 0x80, 0, 0, 0, 3, 5, 0x31},
          {0, 0x00, 2, 7, 0, 0, 1, 0, 0x00, 0x00}, {0, 0x00, 15, 3, 0, 5, 0, 6, 0x16, 0x23},
          {0, 0x03, 1, 1, 0, 0, 0, 9, 0x40, 1, 7, 2, 0x01}, {0, 0xf4, 0, 0, 0, 0, 0, 8, 0x00, 0x00},
          {0, 0x04, 3, 2, 0xc0, 0, 0xff, 0xff, 0xff, 0x00, 0x01, 0x00, 0x29, 0x45},
          {0, 0x00, 1, 2, 0, 1, 0, 2, 0xe6, 3, 9, 1, 0x10, 4, 0x20, 0, 8, 7, 0x57},
          {0, 0x08, 2, 0, 0, 3, 0, 4, 0x3a, 0x63}, {0x80, 0x00, 0, 1, 0, 0, 0, 9, 0x00, 0x00},
          {0x48, 0x00, 1, 0, 0, 0, 0, 9, 0x00, 0x00}, {0x02, 0x13, 0, 0, 0, 0, 0, 9, 0x00, 0x00},
          {0x03, 0x23, 0, 0, 0, 0, 0, 9, 0x00, 0x00}})
        put(map);
    for (int gearbox = 0; gearbox < FuzzSupport::catalogue().size(); ++gearbox)
        seeds << (QByteArray(1, char(0x80 | gearbox)) + described);
    // One axis in each form of its numbers (fractions, exponents, past the
    // int range: the top three bits of its kind), with a map on it: points
    // from -25 by 7, limits -100 and 1000.
    for (int form = 0; form < 8; ++form) {
        described.clear();
        put({0, 1, 6, 0xc0, 0, 0xff, 0xff, 0xff, 0xe7, 6, form << 5 | 1, 0xc0, 0, 0xff, 0xff, 0xff, 0x9c, 0x03, 0xe8});
        put({0, 0x00, 0, 0, 0, 0, 0, 9, 0x00, 0x00});
        seeds << (QByteArray(1, char(0x80)) + described);
    }
    // Combo options of an axis and of a map in every form of a number:
    // values with a fraction (a half, a tenth) read as 0, whole ones in any
    // form as themselves.
    for (int form = 0; form < 8; ++form) {
        described.clear();
        // (An option's kind from 0x60 on: its form by bits 2 to 4, its value
        // kind % 6 - 1.)
        const int kinds[] = {0x60 + 4 * form + 2, 0x60 + 4 * form + 3, 0x80 + 4 * form + 1};
        // One axis of two points, a combo, limits -100 and 1000; a map on it.
        put({0, 3, 2, 0, 1, 1, 0x15, 0xc0, 0xff, 0xff, 0xff, 0x9c, 0x03, 0xe8, 3, 1, kinds[0], 2, kinds[1], 3, kinds[2]});
        put({0, 0x00, 0, 0, 0, 0, 0, 9, 0x40, 3, 4, kinds[1], 5, kinds[2], 6, 0x60 + 4 * form, 0x00});
        seeds << (QByteArray(1, char(0x80 | form % 3)) + described);
    }
    // Labels beyond ASCII: an axis's and a map's in each text of the
    // table, in UTF-8 and escaped.
    for (int k = 0; k < 12; ++k) {
        described.clear();
        const int label = 0xc0 + k / 2 + (k % 2 ? 0x20 : 0);
        put({0, label, 3, 0, 1, 1, 0, 0, 0, 0, 9});
        put({0, 0x08, 0xc0 + k / 2, k % 2 ? 0x40 : 0, 0, 0, 0, 9, 0x00, 0x00});
        seeds << (QByteArray(1, char(0x80 | k % 3)) + described);
    }
    return seeds;
}
