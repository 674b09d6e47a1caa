// Every generated template resource against the checked-in transcription:
// present, length prefix consistent, trailing bytes as flagged, records as
// listed; and the catalogue names exactly these resources.

#include "ExpectedCatalogue.h"

#include "dictionaries/GearboxDescriptor.h"
#include "dictionaries/MetaTypes.h"

#include "Config.pb.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Which members count depends on kind. Inputs and outputs fill type, id and pin, a map fills only
// id and a driver only type; the rest stay 0.
struct Record {
    QString kind; // input, output, map, driver
    int type = 0;
    // 64 signed bits hold the range of signed and unsigned 32-bit fields alike, so resource() can
    // widen both sides of a comparison instead of wrapping one.
    qint64 id = 0;
    qint64 pin = 0;
    QString alias;
};

// One resource file. The order of records matters within a kind, because resource() matches them
// by position.
struct Template {
    QString file;
    bool trailer = false;
    QList<Record> records;
};

// TEST_SOURCE_DIR has to expand to a string literal, since it is joined to the rest of the path at
// compile time.
QString transcriptionPath()
{
    return QStringLiteral(TEST_SOURCE_DIR "/../../tools/template-gen/templates.txt");
}

// A token may be a number or a protobuf enum name; the number is tried first. Each kind but input
// is looked up among the output names, so call it only for those two. An unknown name gives -1 and
// is not reported through the reader's error string.
int typeNumber(const QString &kind, const QString &token)
{
    bool ok = false;
    const int number = token.toInt(&ok);
    if (ok)
        return number;
    if (kind == QLatin1String("input")) {
        Input_Type t;
        return Input_Type_Parse(token.toStdString(), &t) ? int(t) : -1;
    }
    Output_Type t;
    return Output_Type_Parse(token.toStdString(), &t) ? int(t) : -1;
}

// Leaves error untouched on success, so pass an empty string and test it afterwards. On failure
// the list is empty. Record lines belong to the nearest template line above them, so a template
// line must come before the first record.
QList<Template> readTranscription(QString *error)
{
    QList<Template> result;
    QFile file(transcriptionPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = "cannot open " + file.fileName();
        return result;
    }
    // Capture 1 is the keyword, 2 to 4 are bare tokens and 5 is the alias without its quotes.
    // Groups that do not take part read as empty: map 5 "Shift" gives 5 in capture 2, nothing in 3
    // and 4, and Shift in 5.
    const QRegularExpression line(
        QStringLiteral("^(template|input|output|map|driver) ([^\\s\"]+)(?: ([^\\s\"]+))?(?: ([^\\s\"]+))?(?: \"([^\"]*)\")?$"));
    int number = 0;
    while (!file.atEnd()) {
        const QString text = QString::fromUtf8(file.readLine()).trimmed();
        // Counted before blank lines and # lines are skipped, so the error message shows the real
        // position in the file.
        ++number;
        if (text.isEmpty() || text.startsWith('#'))
            continue;
        const QRegularExpressionMatch m = line.match(text);
        if (!m.hasMatch()) {
            *error = QStringLiteral("line %1 unreadable: %2").arg(number).arg(text);
            return {};
        }
        const QString kind = m.captured(1);
        if (kind == QLatin1String("template")) {
            result.append(Template{ m.captured(2), m.captured(3) == QLatin1String("trailer"), {} });
            continue;
        }
        Record r;
        r.kind = kind;
        if (kind == QLatin1String("input") || kind == QLatin1String("output")) {
            r.type = typeNumber(kind, m.captured(2));
            r.id = m.captured(3).toLongLong();
            r.pin = m.captured(4).toLongLong();
        } else if (kind == QLatin1String("map")) {
            r.id = m.captured(2).toLongLong();
        } else {
            r.type = m.captured(2).toInt();
        }
        r.alias = m.captured(5);
        result.last().records.append(r);
    }
    return result;
}

} // namespace

// Qt Test runs initTestCase() first and takes the rows for resource() from resource_data(). A
// failure in initTestCase() skips the remaining tests, so they can rely on a filled template list.
class TstTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resource_data();
    void resource();
    void resourceFolderHoldsExactlyTheTranscription();
    void catalogueNamesEveryResource();
    void templatePinsComplementPhysicalPins();

private:
    QList<Template> templates;
};

// Needed for Template to serve as a test data column. It has to stand at global scope, after the
// type and before its first use in addColumn.
Q_DECLARE_METATYPE(Template)

void TstTemplates::initTestCase()
{
    initGearboxTemplateResources();
    QString error;
    templates = readTranscription(&error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // resource() runs one row per transcribed file, so a shortened transcription would only mean
    // fewer rows there. The fixed totals make such a loss fail.
    QCOMPARE(templates.size(), 46);
    int trailers = 0;
    for (const Template &t : templates)
        trailers += t.trailer ? 1 : 0;
    QCOMPARE(trailers, 33);
}

void TstTemplates::resource_data()
{
    QTest::addColumn<Template>("expected");
    for (const Template &t : templates)
        QTest::newRow(qPrintable(t.file)) << t;
}

void TstTemplates::resource()
{
    QFETCH(Template, expected);
    QFile file(QString::fromLatin1(GearboxTemplateResourcePrefix) + expected.file);
    QVERIFY2(file.open(QIODevice::ReadOnly), "resource missing");
    const QByteArray bytes = file.readAll();
    // Reading the length prefix below needs these four bytes.
    QVERIFY(bytes.size() >= 4);

    const quint32 n = qFromLittleEndian<quint32>(bytes.constData());
    const int trailerSize = expected.trailer ? 4 : 0;
    // The sum is done in 64 bits so that a huge prefix cannot wrap. A message of 100 bytes needs a
    // file of 104, or 108 with the trailer. Passing this also keeps the parse below inside the
    // array.
    QCOMPARE(qint64(bytes.size()), qint64(n) + 4 + trailerSize);
    if (expected.trailer)
        QCOMPARE(bytes.right(4), QByteArray(4, '\0'));

    ConfigData config;
    QVERIFY(config.ParseFromArray(bytes.constData() + 4, int(n)));

    // One position per kind: the order input, map, input is checked against inputs(0), maps(0),
    // inputs(1). Kinds may therefore be interleaved freely in the transcription.
    int inputs = 0, outputs = 0, maps = 0, drivers = 0;
    for (const Record &r : expected.records) {
        const QByteArray where = (r.kind + " " + QString::number(r.id)).toUtf8();
        if (r.kind == QLatin1String("input")) {
            // The bound is checked before indexing, because a repeated field must not be read past
            // its end.
            QVERIFY2(inputs < config.inputs_size(), where);
            const Input &in = config.inputs(inputs++);
            QCOMPARE(qint64(in.id()), r.id);
            QCOMPARE(in.type(), r.type);
            QCOMPARE(qint64(in.pin()), r.pin);
            QCOMPARE(QString::fromStdString(in.alias()), r.alias);
            // The transcription has no column for this field or the next, so they are held to one
            // constant for every template.
            QVERIFY(in.config().empty());
            QCOMPARE(in.dataloggerchannel(), 0);
        } else if (r.kind == QLatin1String("output")) {
            QVERIFY2(outputs < config.outputs_size(), where);
            const Output &out = config.outputs(outputs++);
            QCOMPARE(qint64(out.id()), r.id);
            QCOMPARE(out.type(), r.type);
            QCOMPARE(qint64(out.pin()), r.pin);
            QCOMPARE(QString::fromStdString(out.alias()), r.alias);
            QVERIFY(out.config().empty());
        } else if (r.kind == QLatin1String("map")) {
            QVERIFY2(maps < config.maps_size(), where);
            const Map &map = config.maps(maps++);
            QCOMPARE(qint64(map.id()), r.id);
            QCOMPARE(QString::fromStdString(map.alias()), r.alias);
            QCOMPARE(map.maptunerid(), -1);
        } else {
            QVERIFY2(drivers < config.drivers_size(), where);
            const Driver &driver = config.drivers(drivers++);
            QCOMPARE(int(driver.type()), r.type);
            QCOMPARE(driver.id(), 0u);
            QVERIFY(driver.config().empty());
        }
    }
    // Each counter now equals the number of records listed for its kind, so entries the
    // transcription lacks show up here.
    QCOMPARE(config.inputs_size(), inputs);
    QCOMPARE(config.outputs_size(), outputs);
    QCOMPARE(config.maps_size(), maps);
    QCOMPARE(config.drivers_size(), drivers);
    QCOMPARE(config.canbus_size(), 0);
    QVERIFY(!config.has_units());
}

void TstTemplates::resourceFolderHoldsExactlyTheTranscription()
{
    QDir dir(QString::fromLatin1(GearboxTemplateResourcePrefix));
    QVERIFY(dir.exists());
    QStringList expected;
    for (const Template &t : templates)
        expected << t.file;
    // Finds files nobody transcribed, which resource() cannot see because it opens listed names
    // only. Both lists are sorted, as their orders are unrelated, and stay lists so that a file
    // transcribed twice also fails.
    QStringList present = dir.entryList(QDir::Files);
    expected.sort();
    present.sort();
    QCOMPARE(present, expected);
}

void TstTemplates::catalogueNamesEveryResource()
{
    registerSuiteMetaTypes();
    const QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    int generations = 0;
    for (const GearboxDescriptor *g : catalogue) {
        for (const GearboxGenerationDesc &gen : g->generalConfData.generations) {
            ++generations;
            QVERIFY2(!gen.configTemplate.isEmpty(), qPrintable(g->name + " " + gen.name));
        }
    }
    QCOMPARE(generations, 51);
    // The generations name exactly the transcribed files.
    QSet<QString> named, transcribed;
    // Sets, because generations can share a file: there are 51 generations but 46 templates.
    for (const ExpGeneration &e : expGenerations)
        named.insert(QString::fromUtf8(e.file));
    for (const Template &t : templates)
        transcribed.insert(t.file);
    QCOMPARE(named, transcribed);
    qDeleteAll(catalogue);
}

void TstTemplates::templatePinsComplementPhysicalPins()
{
    // A gearbox's own phonic-wheel pins and those its templates configure are
    // disjoint and together make pins 1 to 4; templates never use the
    // system inputs or the analog outputs the container generates.
    const QVector<GearboxDescriptor *> catalogue = buildGearboxCatalogue();
    for (const GearboxDescriptor *g : catalogue) {
        if (g->isVantix)
            continue;
        // Without an entry this is an empty list, and the templates must then configure all four
        // pins themselves.
        const QList<unsigned int> own = g->ioData.physicalInputPins.value(Input_Type_PhonicWheelInput);
        for (const GearboxGenerationDesc &gen : g->generalConfData.generations) {
            const QByteArray where = (g->name + " / " + gen.name).toUtf8();
            // The template bytes begin with the same length prefix as the resource files. Parsing
            // exactly n bytes leaves a trailer out.
            const quint32 n = qFromLittleEndian<quint32>(gen.configTemplate.constData());
            ConfigData config;
            QVERIFY2(config.ParseFromArray(gen.configTemplate.constData() + 4, int(n)), where);
            QSet<unsigned int> used;
            for (const Input &in : config.inputs()) {
                QVERIFY2(in.type() != Input_Type_SystemInput, where);
                if (in.type() == Input_Type_PhonicWheelInput)
                    used.insert(in.pin());
            }
            for (const Output &out : config.outputs())
                QVERIFY2(out.type() != Output_Type_DacOutput, where);
            QSet<unsigned int> all = used;
            for (unsigned int pin : own) {
                // The union alone would hide an overlap: own pins 1 and 2 with template pins 2, 3
                // and 4 still add up to 1 to 4.
                QVERIFY2(!used.contains(pin), where);
                all.insert(pin);
            }
            QCOMPARE(all, (QSet<unsigned int>{ 1, 2, 3, 4 }));
        }
    }
    qDeleteAll(catalogue);
}

QTEST_GUILESS_MAIN(TstTemplates)
#include "tst_templates.moc"
