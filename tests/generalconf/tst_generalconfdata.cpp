// The general settings model without any widget: stored and shown forms of
// every parameter kind, what a fresh configuration sends, the rounding of
// decimal values, and the ConfigData fields it writes and reads.
#include "IoFixture.h"

#include "app/GeneralConfData.h"
#include "comm/VersionDictionary.h"
#include "dictionaries/DriverParamDesc.h"
#include "io/HF.h"

#include "Config.pb.h"
#include "DualClutchConfig.pb.h"

#include <QtTest>

#include <memory>

namespace {

// Returns a bare heap object, which the caller owns: init() keeps them in descs and cleanup()
// deletes them. Label and name get the same text, so a parameter is found by the name of its
// message field. The defaults describe a parameter without limits, scaling or labels.
DriverParamDesc *desc(const char *name, int kind, QVariant limits = QVariant(), double multiplier = 0.0,
                      QMap<int, QString> labels = {}, bool ioDirection = false)
{
    auto *d = new DriverParamDesc();
    d->label = QString::fromLatin1(name);
    d->name = QString::fromLatin1(name);
    d->editorKind = kind;
    d->limits = limits;
    d->multiplier = multiplier;
    // At three decimals a step of 1/1024 stays visible: a stored 4095 reads 3.999 (4095 / 1024 =
    // 3.99902), a stored 4094 reads 3.998.
    d->decimals = 3;
    d->enumLabels = labels;
    d->ioDirection = ioDirection;
    return d;
}

// Limits travel inside a QVariant under their own type, limits_i for whole numbers and limits_d
// for decimals, so the helper used must fit the editor kind given to desc().
QVariant limitsI(int min, int max) { return QVariant::fromValue(limits_i{min, max}); }
QVariant limitsD(double min, double max) { return QVariant::fromValue(limits_d{min, max}); }

} // namespace

// QtTest runs init() before and cleanup() after each test function, and again for each data row,
// so no row sees the edits of another.
class TstGeneralConfData : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void roundingRule_data();
    void roundingRule();
    void storedValueRoundTrips_data();
    void storedValueRoundTrips();
    void editIsStoredInItsForm_data();
    void editIsStoredInItsForm();
    void freshModelSendsWhatAFreshWindowShows();
    void ioParameterFollowsItsIo();
    void parameterWithoutFieldIsNeverStored();
    void configFieldsRoundTrip();
    void decodingStopsAtUnknownBus();

private:
    // Members are destroyed in reverse order, so the model goes before the descriptors and the
    // fixture whose container it was given. Keep this order when adding members.
    std::unique_ptr<IoFixture> io;
    QList<DriverParamDesc *> descs;
    std::unique_ptr<GeneralConfData> model;
};

// Order matters here: the model is built from the loaded gearbox, its container and the descriptor
// list, so these must exist first.
void TstGeneralConfData::init()
{
    io.reset(new IoFixture);
    io->loadEmpty();
    descs = {
        desc("paramdifferentialratio", DriverParamDesc::EDITOR_DOUBLE, limitsD(0.0, 1000.0), 1024.0),
        desc("paramcompressionratio", DriverParamDesc::EDITOR_DOUBLE, limitsD(-10.0, 10.0), 100.0),
        desc("paramqueuesizeup", DriverParamDesc::EDITOR_INT, limitsI(0, 7)),
        desc("paramstartgear", DriverParamDesc::EDITOR_INT, limitsI(1, 2)),
        desc("cutmode", DriverParamDesc::EDITOR_COMBO, QVariant(), 0.0, {{2, "Two"}, {1, "One"}}),
        desc("paramautoshiftzinput", DriverParamDesc::EDITOR_IO),
        desc("paramstartfromfirstafterstop", DriverParamDesc::EDITOR_CHECKBOX),
        desc("paramnosuchfield", DriverParamDesc::EDITOR_INT, limitsI(0, 100)),
        desc("paramcylindercount", 7),
    };
    model.reset(new GeneralConfData(io->gearbox->generalConfData, descs, DualClutchConfigData::descriptor(),
                                    io->container.get()));
}

// The model goes first because it was built on the descriptors and on the fixture's container. The
// list is cleared after the delete, since qDeleteAll leaves dangling pointers in it.
void TstGeneralConfData::cleanup()
{
    model.reset();
    qDeleteAll(descs);
    descs.clear();
    io.reset();
}

void TstGeneralConfData::roundingRule_data()
{
    QTest::addColumn<double>("shown");
    QTest::addColumn<double>("multiplier");
    QTest::addColumn<int>("stored");
    // In binary floating point 0.29 x 100 gives 28.999999999999996, which a plain cast to int
    // would turn into 28.
    QTest::newRow("0.29 x 100 lands below 29") << 0.29 << 100.0 << 29;
    QTest::newRow("0.57 x 100") << 0.57 << 100.0 << 57;
    QTest::newRow("2.675 x 1000") << 2.675 << 1000.0 << 2675;
    QTest::newRow("1.5 x 1024") << 1.5 << 1024.0 << 1536;
    // Dividing by 1024 is exact in a double, so a stored value must come back unchanged after
    // being shown.
    QTest::newRow("1537/1024 back") << 1537 / 1024.0 << 1024.0 << 1537;
    QTest::newRow("true fraction to the nearest") << 1.999 << 1.0 << 2;
    QTest::newRow("negative to the nearest") << -1.999 << 1.0 << -2;
    // Truncated, these would be stored as 4094 and shown as 3.998.
    QTest::newRow("3.999 x 1024 shows as typed") << 3.999 << 1024.0 << 4095;
    QTest::newRow("-3.999 x 1024") << -3.999 << 1024.0 << -4095;
    // The product is 21.504, so the nearest whole number is 22; a multiplier need not be whole.
    QTest::newRow("2.1 x 10.24 above the half") << 2.1 << 10.24 << 22;
    QTest::newRow("half away from zero") << 0.5 << 1.0 << 1;
    // Tells rounding away from zero from adding a half and taking the floor, which would give 0
    // here.
    QTest::newRow("negative half away from zero") << -0.5 << 1.0 << -1;
    QTest::newRow("-0.29 x 100") << -0.29 << 100.0 << -29;
    QTest::newRow("-1.5 x 1024") << -1.5 << 1024.0 << -1536;
    QTest::newRow("small negative") << -0.999 << 1.0 << -1;
    QTest::newRow("zero") << 0.0 << 1024.0 << 0;
    // The product, about 1e15, does not fit an int, and casting such a double is undefined in C++.
    // The result must therefore be held to the largest int before the conversion.
    QTest::newRow("beyond int") << 1e12 << 1024.0 << std::numeric_limits<int>::max();
}

void TstGeneralConfData::roundingRule()
{
    QFETCH(double, shown);
    QFETCH(double, multiplier);
    QFETCH(int, stored);
    QCOMPARE(GeneralConfData::storedFromShown(shown, multiplier), stored);
}

void TstGeneralConfData::storedValueRoundTrips_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QVariant>("shown");
    // 1537 / 1024 is 1.5009765625. The shown value keeps all these digits and is not cut to the
    // descriptor's three decimals.
    QTest::newRow("decimal") << "paramdifferentialratio" << QVariant(1537) << QVariant(1537 / 1024.0);
    // -10.01 lies just past the editor's lower limit of -10.0, so this row also checks that
    // decoding does not apply the limits.
    QTest::newRow("negative decimal") << "paramcompressionratio" << QVariant(-1001) << QVariant(-10.01);
    QTest::newRow("int") << "paramqueuesizeup" << QVariant(5) << QVariant(5);
    // Outside the editor's limits: shown as is by the model, written back unchanged.
    QTest::newRow("int above limit") << "paramqueuesizeup" << QVariant(20000) << QVariant(20000);
    QTest::newRow("int below limit") << "paramstartgear" << QVariant(0) << QVariant(0);
    QTest::newRow("enum first item") << "cutmode" << QVariant(1) << QVariant(1);
    QTest::newRow("enum") << "cutmode" << QVariant(2) << QVariant(2);
    // Only keys 1 and 2 have labels; 7 must survive as a number rather than fall back to the first
    // item.
    QTest::newRow("enum key without label") << "cutmode" << QVariant(7) << QVariant(7);
    QTest::newRow("check on") << "paramstartfromfirstafterstop" << QVariant(true) << QVariant(true);
}

// The path is stored value to message, message to model, model to shown value, and back into a new
// message. No edit is made, so whatever was read must be written again unchanged.
void TstGeneralConfData::storedValueRoundTrips()
{
    QFETCH(QString, field);
    QFETCH(QVariant, stored);
    QFETCH(QVariant, shown);
    std::unique_ptr<google::protobuf::Message> in = io->newDriverMessage();
    HF::writeToField(in.get(), field, stored);
    // Makes sure the message itself holds the value, so that a later mismatch points at the model
    // and not at the field access.
    QCOMPARE(HF::readFromField(in.get(), field), stored);

    const int index = model->indexOfParam(field);
    model->decodeParams(in.get());
    const QVariant got = model->shownValue(index);
    // Decimals come from a division, so they are compared with a relative tolerance. qFuzzyCompare
    // is no use against zero, so a decimal row here needs a shown value other than 0.
    if (shown.type() == QVariant::Double)
        QVERIFY2(qFuzzyCompare(got.toDouble(), shown.toDouble()), qPrintable(got.toString()));
    else
        QCOMPARE(got, shown);

    std::unique_ptr<google::protobuf::Message> out = io->newDriverMessage();
    model->encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), field), stored);
    // Read again from what was written: the same message, byte for byte.
    GeneralConfData again(io->gearbox->generalConfData, descs, DualClutchConfigData::descriptor(), io->container.get());
    again.decodeParams(out.get());
    std::unique_ptr<google::protobuf::Message> out2 = io->newDriverMessage();
    again.encodeParams(out2.get());
    // Comparing the whole message also covers the fields this row does not name: the defaults
    // written for them must be read back as the same values.
    QCOMPARE(out2->SerializeAsString(), out->SerializeAsString());
}

void TstGeneralConfData::editIsStoredInItsForm_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("shown");
    QTest::addColumn<QVariant>("stored");
    QTest::newRow("decimal x 1024") << "paramdifferentialratio" << QVariant(1.5) << QVariant(1536);
    QTest::newRow("decimal x 100 nudged") << "paramcompressionratio" << QVariant(0.29) << QVariant(29);
    QTest::newRow("negative decimal") << "paramcompressionratio" << QVariant(-0.29) << QVariant(-29);
    // 2000.0 is first held to 1000.0 and then scaled, 1000 x 1024 = 1024000. An edit is limited,
    // unlike a value read from a message.
    QTest::newRow("decimal held to limits") << "paramdifferentialratio" << QVariant(2000.0) << QVariant(1024000);
    QTest::newRow("int held to limits") << "paramqueuesizeup" << QVariant(9) << QVariant(7);
    QTest::newRow("enum key") << "cutmode" << QVariant(2) << QVariant(2);
    QTest::newRow("check") << "paramstartfromfirstafterstop" << QVariant(true) << QVariant(true);
}

void TstGeneralConfData::editIsStoredInItsForm()
{
    QFETCH(QString, field);
    QFETCH(QVariant, shown);
    QFETCH(QVariant, stored);
    const int index = model->indexOfParam(field);
    QSignalSpy changed(model.get(), &GeneralConfData::paramChanged);
    // An edit outside the limits still counts as accepted: the call returns true and the nearest
    // allowed value is kept.
    QVERIFY(model->setShownValue(index, shown));
    QCOMPARE(changed.count(), 1);
    std::unique_ptr<google::protobuf::Message> out = io->newDriverMessage();
    model->encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), field), stored);
    // The same edit again is no change.
    QVERIFY(model->setShownValue(index, shown));
    // The comparison has to be made on the limited value: a second 9 for the queue size becomes 7
    // again, equals what is held and sends no signal.
    QCOMPARE(changed.count(), 1);
}

// Nothing is decoded or edited before encoding, so the message holds the model's starting values
// alone.
void TstGeneralConfData::freshModelSendsWhatAFreshWindowShows()
{
    std::unique_ptr<google::protobuf::Message> out = io->newDriverMessage();
    model->encodeParams(out.get());
    // 0 held within the limits, the first label, unchecked, no IO.
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramstartgear")), QVariant(1));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramqueuesizeup")), QVariant(0));
    // The lowest key, 1, although init() lists 2 first.
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("cutmode")), QVariant(1));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramstartfromfirstafterstop")), QVariant(false));
    QCOMPARE(HF::readFromField(out.get(), QStringLiteral("paramautoshiftzinput")), QVariant(0));
    QCOMPARE(model->canbusBaud(1), 500000);
    QCOMPARE(model->canbusBaud(2), 500000);
    QCOMPARE(model->generation(), 0);
}

// Two numbers are in play: the message stores the IO's own id, getId(), while the model shows the
// container's id for it, getIoId(). Decoding goes from the first to the second, encoding back
// again.
void TstGeneralConfData::ioParameterFollowsItsIo()
{
    const QString field = QStringLiteral("paramautoshiftzinput");
    const int index = model->indexOfParam(field);
    Io *input = nullptr;
    for (Io *candidate : io->container->ios)
        if (candidate->getDirection() == IO_DIRECTION_INPUT && !input)
            input = candidate;
    QVERIFY(input);
    const int ioId = io->container->getIoId(IO_DIRECTION_INPUT, input->getId());
    // 0 stands for no IO, so the checks below would mean nothing if the chosen input had that id.
    QVERIFY(ioId > 0);

    std::unique_ptr<google::protobuf::Message> in = io->newDriverMessage();
    HF::writeToField(in.get(), field, input->getId());
    model->decodeParams(in.get());
    QCOMPARE(model->shownValue(index), QVariant(ioId));

    // The reference is the IO: a new stored id is written as such.
    input->assignId(input->getId() + 1000);
    std::unique_ptr<google::protobuf::Message> out = io->newDriverMessage();
    model->encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), field), QVariant(input->getId()));

    // An IO that is gone, or none chosen, writes nothing.
    QVERIFY(!model->setShownValue(index, 99999));
    // The parameter still refers to this IO when it is removed; encoding must notice that it is
    // gone and write 0, not the last id. The refused 99999 above did not alter the choice.
    io->container->removeIo(ioId);
    out = io->newDriverMessage();
    model->encodeParams(out.get());
    QCOMPARE(HF::readFromField(out.get(), field), QVariant(0));

    // A stored id of no IO reads as none.
    HF::writeToField(in.get(), field, 4242);
    model->decodeParams(in.get());
    QCOMPARE(model->shownValue(index), QVariant(0));
}

// Such parameters keep a place in the model and can be looked up, but isParamStored() is false for
// them and encoding passes them over.
void TstGeneralConfData::parameterWithoutFieldIsNeverStored()
{
    const int missing = model->indexOfParam(QStringLiteral("paramnosuchfield"));
    const int unknownKind = model->indexOfParam(QStringLiteral("paramcylindercount"));
    QVERIFY(missing >= 0 && unknownKind >= 0);
    QVERIFY(!model->isParamStored(missing));
    QVERIFY(!model->isParamStored(unknownKind));
    QVERIFY(model->isParamStored(model->indexOfParam(QStringLiteral("cutmode"))));

    QVERIFY(model->setShownValue(missing, 50));
    std::unique_ptr<google::protobuf::Message> out = io->newDriverMessage();
    model->encodeParams(out.get());
    // Written straight into the message, past the model, so that decoding meets a value it has to
    // ignore. If it were taken up, the next encoding would show 6 instead of 0.
    HF::writeToField(out.get(), QStringLiteral("paramcylindercount"), 6);
    model->decodeParams(out.get());
    // The cylinder count field exists, but a parameter of no known kind neither reads nor writes it.
    std::unique_ptr<google::protobuf::Message> out2 = io->newDriverMessage();
    model->encodeParams(out2.get());
    QCOMPARE(HF::readFromField(out2.get(), QStringLiteral("paramcylindercount")), QVariant(0));
    // Decoding leaves a parameter without a field alone, so the 50 set before it is still there.
    QCOMPARE(model->shownValue(missing), QVariant(50));
}

void TstGeneralConfData::configFieldsRoundTrip()
{
    const QMap<int, GearboxGenerationDesc> generations = io->gearbox->generalConfData.generations;
    QVERIFY(generations.size() > 0);
    const int generation = generations.lastKey();
    model->setGeneration(generation);
    model->setCanbusBaud(1, 615000);
    model->setCanbusBaud(2, 125000);
    // The umlaut checks the conversion to UTF-8 and back. The "&" also separates the parts of the
    // driver's guiconfig text, but the description has a field of its own and must not be split
    // there.
    model->setDescription(QString::fromUtf8("Prüfstand & <1>"));

    ConfigData config;
    // The bus entries, with their ids, and one driver entry are added before encodeInto() is
    // called, which here fills in their baud rates and guiconfig.
    config.add_canbus()->set_canbusid(1);
    config.add_canbus()->set_canbusid(2);
    config.add_drivers();
    model->encodeInto(&config, {QStringLiteral("presetShifter=None,1")});
    QCOMPARE(config.canbus(0).baudrate(), 615000u);
    QCOMPARE(config.canbus(1).baudrate(), 125000u);
    QCOMPARE(QString::fromStdString(config.devicedescription()), QString::fromUtf8("Prüfstand & <1>"));
    // The text is the generation's configId, then the extra parts, then the version, joined by
    // "&": a configId of X would give "X&presetShifter=None,1&guiv=" and the version.
    QCOMPARE(QString::fromStdString(config.drivers(0).guiconfig()),
             generations.value(generation).configId + QStringLiteral("&presetShifter=None,1&guiv=")
                 + VersionDictionary::getLastVersion());

    GeneralConfData fresh(io->gearbox->generalConfData, descs, DualClutchConfigData::descriptor(),
                          io->container.get());
    // A second model starts from its own defaults, so the values checked next can only have come
    // from the message.
    fresh.decodeFrom(config);
    QCOMPARE(fresh.generation(), generation);
    QCOMPARE(fresh.canbusBaud(1), 615000);
    QCOMPARE(fresh.canbusBaud(2), 125000);
    QCOMPARE(fresh.description(), QString::fromUtf8("Prüfstand & <1>"));
    QCOMPARE(fresh.configVersion(), VersionDictionary::getLastVersion());

    // Without a description none is written; without a generation the text
    // begins with "&" and reads back as no generation.
    model->setDescription(QString());
    // -7 serves as a key the generations do not have, so the configId part comes out empty.
    model->setGeneration(-7);
    ConfigData bare;
    bare.add_drivers();
    model->encodeInto(&bare, {});
    QVERIFY(bare.devicedescription().empty());
    QCOMPARE(QString::fromStdString(bare.drivers(0).guiconfig()),
             QStringLiteral("&guiv=") + VersionDictionary::getLastVersion());
    fresh.decodeFrom(bare);
    // The text names no generation, so decoding keeps the one this model already had, whereas the
    // missing description replaces the old one with an empty text.
    QCOMPARE(fresh.generation(), generation);
    QCOMPARE(fresh.description(), QString());
}

// Entries are read in order: bus 2 is taken, the unknown id 3 ends the reading, and the entry for
// bus 1 behind it is not reached.
void TstGeneralConfData::decodingStopsAtUnknownBus()
{
    ConfigData config;
    Canbus *first = config.add_canbus();
    first->set_canbusid(2);
    first->set_baudrate(250000);
    config.add_canbus()->set_canbusid(3);
    Canbus *late = config.add_canbus();
    late->set_canbusid(1);
    late->set_baudrate(1000000);
    model->decodeFrom(config);
    QCOMPARE(model->canbusBaud(2), 250000);
    // Still the default of a new model, not the 1000000 of the last entry.
    QCOMPARE(model->canbusBaud(1), 500000);
}

// Starts a QCoreApplication only, so the test needs no display. The include after it brings in the
// meta-object code, needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstGeneralConfData)
#include "tst_generalconfdata.moc"
