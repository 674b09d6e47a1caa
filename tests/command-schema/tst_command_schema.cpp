// The shape of the command schema as peers and generated names see it, and the
// parse rules a GCU or the update server relies on.

#include "SchemaTestUtil.h"

#include <QDir>
#include <iterator>
#include <QSet>
#include <QtTest>

#include "commands.pb.h"
#include "firmwareFile.pb.h"

#include <google/protobuf/descriptor.pb.h>

using google::protobuf::Descriptor;
using google::protobuf::EnumDescriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::FileDescriptor;
using google::protobuf::FileDescriptorProto;

namespace {

// The schema files of the command protocol, with their imports in order.
struct SchemaFile {
    // The name under which the file is registered in the generated pool, without a folder. It must
    // match the name used in import statements.
    const char *name;
    // Comma-joined without spaces, in the order of the import statements, because the test
    // compares one joined string. Empty means no imports.
    const char *imports;
};

// This table feeds the rows of schemaFiles() and also gives everySchemaOfTheSuiteIsLinked() its
// lower bound for the number of files in the folder. A new schema belongs here to have its imports
// checked.
const SchemaFile commandSchemaFiles[] = {
    {"CommandResult.proto", ""},
    {"gcu_commands.proto", "CommandResult.proto"},
    {"fault_commands.proto", ""},
    {"map_commands.proto", ""},
    {"datalogger_commands.proto", ""},
    {"candump.proto", ""},
    {"device_id.proto", ""},
    {"driver_commands.proto", ""},
    {"io_commands.proto", ""},
    {"bootloader_commands.proto", "CommandResult.proto"},
    {"firmwareFile.proto", ""},
    {"pid_commands.proto", ""},
    {"virtual_inputs.proto", ""},
    {"scope_commands.proto", ""},
    {"commands.proto",
     "bootloader_commands.proto,datalogger_commands.proto,scope_commands.proto,virtual_inputs.proto,"
     "pid_commands.proto,map_commands.proto,io_commands.proto,gcu_commands.proto,device_id.proto,"
     "driver_commands.proto,fault_commands.proto,candump.proto,CommandResult.proto"},
};

const FileDescriptor *schemaFile(const QString &name)
{
    // Yields null for a name that is not registered, so callers check the pointer before they use
    // it. The descriptors belong to the pool and are not freed here.
    return google::protobuf::DescriptorPool::generated_pool()->FindFileByName(name.toStdString());
}

QStringList fieldNames(const Descriptor *d)
{
    // Walking by index gives the declared order, which can differ from the order of the field
    // numbers; declarationOrder() depends on that.
    QStringList names;
    for (int i = 0; i < d->field_count(); ++i)
        names << QString::fromStdString(d->field(i)->name());
    return names;
}

QString valueList(const EnumDescriptor *e)
{
    // Builds one string such as "xAxis=0,yAxis=1" from the short value names, so a single
    // comparison covers names, numbers, order and count.
    QStringList values;
    for (int i = 0; i < e->value_count(); ++i)
        values << QStringLiteral("%1=%2").arg(QString::fromStdString(e->value(i)->name())).arg(e->value(i)->number());
    return values.join(QLatin1Char(','));
}

} // namespace

// The slots fall into two groups: the first reads only descriptors and so pins the schema's shape,
// the second parses, changes and writes messages. Rows come from the slot of the same name with
// _data appended.
class TestCommandSchema : public QObject {
    Q_OBJECT

private slots:
    void schemaFiles_data();
    void schemaFiles();
    void everySchemaOfTheSuiteIsLinked();
    void descriptorSizes_data();
    void descriptorSizes();
    void messageOrder_data();
    void messageOrder();
    void declarationOrder_data();
    void declarationOrder();
    void enums_data();
    void enums();
    void commandResultValidity();

    void envelopeKinds_data();
    void envelopeKinds();
    void envelopeTallies();

    void unknownFieldsKept_data();
    void unknownFieldsKept();
    void truncatedFails_data();
    void truncatedFails();
    void openEnumsKeepValues_data();
    void openEnumsKeepValues();
    void lastOneofMemberWins_data();
    void lastOneofMemberWins();
    void generatedOneofOperations();
    void copyAndMergeOfTheEnvelope();
};

void TestCommandSchema::schemaFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("imports");
    // The file name doubles as the row name, so a failure names the schema at once.
    for (const SchemaFile &f : commandSchemaFiles)
        QTest::newRow(f.name) << QString::fromLatin1(f.name) << QString::fromLatin1(f.imports);
}

void TestCommandSchema::schemaFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, imports);
    const FileDescriptor *fd = schemaFile(file);
    // A failed check returns from the slot, which keeps the lines below from using a null
    // descriptor.
    QVERIFY2(fd, "schema file not registered");
    // The behaviour tests below rest on proto3: enums accept unlisted numbers, and plain scalar
    // fields at zero are not written.
    QCOMPARE(fd->syntax(), FileDescriptor::SYNTAX_PROTO3);
    // Without a package, full names are plain names. That is why the other tests can look up
    // "CommandResult" or "DataloggerStart.DataloggerMode" without a prefix.
    QCOMPARE(QString::fromStdString(fd->package()), QString());
    QStringList actual;
    for (int i = 0; i < fd->dependency_count(); ++i)
        actual << QString::fromStdString(fd->dependency(i)->name());
    QCOMPARE(actual.join(QLatin1Char(',')), imports);
    // The descriptor is turned back into its message form because presence of the options can be
    // asked there directly.
    FileDescriptorProto proto;
    fd->CopyTo(&proto);
    QVERIFY2(!proto.has_options(), "a command schema sets no options");
}

// Every schema in the folder must be compiled, linked and registered, and the
// whole set must share the one package-less scope without a clash (a clash
// would abort this program before main).
void TestCommandSchema::everySchemaOfTheSuiteIsLinked()
{
    // TEST_SOURCE_DIR has to be a string literal for the compiler to join it with the path. The
    // folder is read when the test runs, so the source tree must be present then.
    const QDir folder(QStringLiteral(TEST_SOURCE_DIR "/../../src/gcu-config-protobuf/Proto"));
    const QStringList files = folder.entryList({QStringLiteral("*.proto")}, QDir::Files);
    // A folder that does not exist lists no files, and the loop below would then pass without
    // checking anything. The comparison allows more files than the table has, since the loop
    // covers those as well.
    QVERIFY(files.size() >= int(std::size(commandSchemaFiles)));
    for (const QString &file : files)
        QVERIFY2(schemaFile(file), qPrintable(file + QStringLiteral(" is not in the generated pool")));
}

// The serialized descriptor sizes pin every name, number, type and label of
// these files at once: a slip in any of them changes the size.
void TestCommandSchema::descriptorSizes_data()
{
    QTest::addColumn<QString>("file");
    // Size in bytes of the serialized FileDescriptorProto. A field name one letter longer adds at
    // least one byte, so an intended schema change in one of these files needs a new number here,
    // while an edit to a comment in the .proto does not.
    QTest::addColumn<int>("size");
    QTest::newRow("gcu") << "gcu_commands.proto" << 563;
    QTest::newRow("fault") << "fault_commands.proto" << 370;
    QTest::newRow("map") << "map_commands.proto" << 1445;
    QTest::newRow("device id") << "device_id.proto" << 207;
    QTest::newRow("driver") << "driver_commands.proto" << 804;
    QTest::newRow("io") << "io_commands.proto" << 333;
    QTest::newRow("pid") << "pid_commands.proto" << 444;
    QTest::newRow("virtual inputs") << "virtual_inputs.proto" << 271;
    QTest::newRow("scope") << "scope_commands.proto" << 150;
}

void TestCommandSchema::descriptorSizes()
{
    QFETCH(QString, file);
    QFETCH(int, size);
    const FileDescriptor *fd = schemaFile(file);
    QVERIFY(fd);
    FileDescriptorProto proto;
    // CopyTo leaves out source locations and comments, so the size depends on the declarations and
    // not on the layout of the .proto text.
    fd->CopyTo(&proto);
    QCOMPARE(int(proto.ByteSizeLong()), size);
}

void TestCommandSchema::messageOrder_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("messages");
    // This file declares an enum and no message, so the expected list is empty.
    QTest::newRow("CommandResult") << "CommandResult.proto" << "";
    // The order is that of the message indexes in the descriptor. Inserting a message in the
    // middle shifts the ones behind it, even though no wire byte changes.
    QTest::newRow("gcu") << "gcu_commands.proto"
                         << "WriteConfigurationReq,WriteConfigurationResp,ReadConfigurationReq,ReadConfigurationResp,"
                            "EraseConfigurationReq,EraseConfigurationResp,WriteCalibrationReq,WriteCalibrationResp";
    QTest::newRow("fault") << "fault_commands.proto"
                           << "FaultGetFaultCountReq,FaultGetFaultCountResp,FaultGetFaultsReq,FaultItem,"
                              "FaultGetFaultsResp,FaultCleanFaultsReq,FaultCleanFaultsResp";
    QTest::newRow("map") << "map_commands.proto"
                         << "MapTunerStartReq,MapTunerStartResp,MapTunerGetMapDetailsReq,MapTunerGetMapDetailsResp,"
                            "MapTunerSetMapLabelReq,MapTunerSetMapLabelResp,MapTunerGetMapLabelReq,MapTunerGetMapLabelResp,"
                            "MapTunerSetMapValueReq,MapTunerSetMapValueResp,MapTunerGetMapValueReq,MapTunerGetMapValueResp,"
                            "MapTunerGetMapReq,MapTunerGetMapResp,MapTunerGetLastGetValueReq,MapTunerGetLastGetValueResp";
    QTest::newRow("datalogger") << "datalogger_commands.proto"
                                << "DataloggerStart,DataloggerStartResp,DataloggerStop,DataloggerStopResp,"
                                   "DataloggerDataReq,DataloggerDataResp";
    QTest::newRow("candump") << "candump.proto"
                             << "CandumpStartReq,CandumpStopReq,CandumpStartResp,CandumpStopResp,CandumpResp,"
                                "CanSetupBaudrateReq,CanSetupBaudrateResp,CanSetupTerminationReq,CanSetupTerminationResp,"
                                "CanSendMessageReq,CanSendMessageResp";
    QTest::newRow("device id") << "device_id.proto" << "GetDeviceId,DeviceId,GetFirmwareId,FirmwareId";
    QTest::newRow("driver") << "driver_commands.proto"
                            << "DriverCalibrationStartReq,DriverCalibrationStartResp,DriverCalibrationStatusReq,"
                               "DriverCalibrationStatusResp,DriverCalibrationEraseReq,DriverCalibrationEraseResp";
    QTest::newRow("io") << "io_commands.proto" << "IoTunerSetInputParamReq,IoTunerSetInputParamResp";
    QTest::newRow("bootloader") << "bootloader_commands.proto"
                                << "ResetToBootloader,BootloaderRsaPublicKey,CommandAesKey,KeyExchangeRequest,"
                                   "KeyExchangeResponse,CommandData,Ping,ModulePublicKeyRequest,ModulePublicKeyResponse,"
                                   "LoaderCommands,EraseBlock,WriteBlock,Reset,CommandReturn,Pong";
    QTest::newRow("firmware file") << "firmwareFile.proto" << "FirmwareFile,FirmwareCommand";
    QTest::newRow("pid") << "pid_commands.proto"
                         << "PidTunerStartReq,PidTunerStartResp,PidTunerSetPidReq,PidTunerSetPidResp,"
                            "PidTunerGetPidReq,PidTunerGetPidResp,PidTunerResetReq,PidTunerResetResp";
    QTest::newRow("virtual inputs") << "virtual_inputs.proto"
                                    << "VirtualInputOverride,VirtualInputOverrideResp,VirtualInputSet,VirtualInputSetResp";
    QTest::newRow("scope") << "scope_commands.proto" << "ScopeDataReq,ScopeDataResp";
    QTest::newRow("commands") << "commands.proto" << "Command,Response,FatalError";
}

void TestCommandSchema::messageOrder()
{
    QFETCH(QString, file);
    QFETCH(QString, messages);
    const FileDescriptor *fd = schemaFile(file);
    QVERIFY(fd);
    QStringList names;
    // Only top-level messages are counted here; a nested one would not appear in the list.
    for (int i = 0; i < fd->message_type_count(); ++i)
        names << QString::fromStdString(fd->message_type(i)->name());
    QCOMPARE(names.join(QLatin1Char(',')), messages);
}

// The messages whose declaration order differs from their number order: the
// descriptor (and so every by-index reader) must keep the declared order.
void TestCommandSchema::declarationOrder_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("fields");
    // Here segment is declared first although result has number 1, as the key 08 in the "erase
    // answer negative" row further down shows. Sorting the declarations by number would change
    // what a reader by index sees.
    QTest::newRow("erase answer") << "EraseConfigurationResp" << "segment,result";
    QTest::newRow("logger data") << "DataloggerDataResp" << "seqNo,timestamp,data";
    QTest::newRow("can frame") << "CandumpResp" << "canId,timestamp,msgId,isExtended,isFd,isBrs,data";
    QTest::newRow("can send") << "CanSendMessageReq" << "canId,msgId,isExtended,data,isFd";
    QTest::newRow("scope block") << "ScopeDataResp" << "channel,sequenceNo,timestamp,data";
    QTest::newRow("loader") << "LoaderCommands" << "erase,write,reset";
    QTest::newRow("firmware file") << "FirmwareFile" << "version,firmwarePublicKey,encryptionPublicKey,aesKey,commands";
}

void TestCommandSchema::declarationOrder()
{
    QFETCH(QString, message);
    QFETCH(QString, fields);
    // The lookup goes by message name alone, which works because the schemas share one scope
    // without a package.
    const Descriptor *d = SchemaTest::descriptor(message);
    QVERIFY(d);
    QCOMPARE(fieldNames(d).join(QLatin1Char(',')), fields);
}

void TestCommandSchema::enums_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("values");
    // The numbers are not contiguous: after 11 come 50, 100 and 101. The gaps are why
    // commandResultValidity() tests a range of numbers instead of one upper limit.
    QTest::newRow("CommandResult")
        << "CommandResult"
        << "ok=0,flashWriteError=1,flashEraseError=2,verifyError=3,certificateError=4,commandDecodeError=5,"
           "contentDecodeError=6,aesKeyError=7,aesPublicKeyError=8,aesPrivateKeyError=9,aesNotInitializedError=10,"
           "aesDecryptError=11,memoryError=50,fatalError=100,notSupported=101";
    QTest::newRow("MapTunerCommandResult")
        << "MapTunerCommandResult" << "mapTunerOk=0,mapTunerWrongValue=1,mapTunerValidationError=2,mapTunerMapNotFound=3";
    QTest::newRow("MapTunerMapAxis") << "MapTunerMapAxis" << "xAxis=0,yAxis=1";
    // A nested enum is found under its message's name, a dot and its own name.
    QTest::newRow("DataloggerMode") << "DataloggerStart.DataloggerMode" << "active=0,passive=1";
    // Three messages have an enum called Result with the same values. They can coexist only
    // because they are nested: protobuf puts value names in the scope around the enum, so two
    // top-level enums could not both declare Ok.
    QTest::newRow("baudrate Result") << "CanSetupBaudrateResp.Result" << "Ok=0,Fault=1";
    QTest::newRow("termination Result") << "CanSetupTerminationResp.Result" << "Ok=0,Fault=1";
    QTest::newRow("send Result") << "CanSendMessageResp.Result" << "Ok=0,Fault=1";
    // Names are compared letter by letter. "Controler" here and "Controller" in the Calibration
    // row are both the declared spelling, and the generated C++ constants follow it.
    QTest::newRow("CalibrationMode") << "CalibrationMode" << "FullAdaptation=0,OutputsOnly=1,ControlersOnly=2,Dynamic=3";
    QTest::newRow("CalibrationStatus")
        << "DriverCalibrationStatusResp.CalibrationStatus"
        << "Invalid=0,Idle=1,Busy=2,OutputWaiting=3,OutputAdaptation=4,ControlerWaiting=5,ControlerAdaptation=6,"
           "DynamicAdaptationWaiting=7,DynamicAdaptation=8";
    QTest::newRow("Calibration") << "DriverCalibrationEraseReq.Calibration"
                                 << "Invalid=0,OutputAdaptation=1,ControllerAdaptation=2";
    QTest::newRow("InputSetStatus") << "IoTunerSetInputParamResp.InputSetStatus"
                                    << "Ok=0,ParamNotKnown=1,InvalidInputList=2,InputIdOutOfRange=3,InputNotFound=4";
}

void TestCommandSchema::enums()
{
    QFETCH(QString, name);
    QFETCH(QString, values);
    const EnumDescriptor *e =
        google::protobuf::DescriptorPool::generated_pool()->FindEnumTypeByName(name.toStdString());
    QVERIFY2(e, "enum not found");
    QCOMPARE(valueList(e), values);
}

void TestCommandSchema::commandResultValidity()
{
    const QSet<int> listed{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 50, 100, 101};
    // The range takes in negative numbers, every listed value, both gaps and some numbers past
    // 101. Comparing the two answers for equality catches a missing value as well as one too many.
    for (int value = -2; value <= 130; ++value)
        QVERIFY2(CommandResult_IsValid(value) == listed.contains(value), qPrintable(QString::number(value)));
    // Kind 2 of Response and value 100 of the enum are different things with near names.
    QCOMPARE(int(fatalError), 100);
    QCOMPARE(int(Response::kFatalError), 2);
}

// The kinds of the envelope. An empty name: that side has no member of this kind.
void TestCommandSchema::envelopeKinds_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("requestPayload");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("answerPayload");
    // The file that declares both payloads. Left empty, the check is skipped, which the rows whose
    // two payloads come from different files need.
    QTest::addColumn<QString>("file");

    // The number serves as the row name, so a failure points straight at the kind.
    auto row = [](int kind, const char *request, const char *requestPayload, const char *answer,
                  const char *answerPayload, const char *file) {
        QTest::addRow("%d", kind) << kind << QString::fromLatin1(request) << QString::fromLatin1(requestPayload)
                                  << QString::fromLatin1(answer) << QString::fromLatin1(answerPayload)
                                  << QString::fromLatin1(file);
    };
    // ResetToBootloader is declared in bootloader_commands.proto and FatalError in commands.proto,
    // so no single file name fits this row.
    row(2, "resetToBootloader", "ResetToBootloader", "fatalError", "FatalError", "");
    // The one kind whose payload is an enum: result in Response has no message of its own, which
    // is why envelopeKinds() has to tell the two types apart.
    row(3, "firmwarePublicKey", "BootloaderRsaPublicKey", "result", "CommandResult", "");
    // A row pairs the sides by number only, and equal numbers need not mean request and answer.
    // Pong has 4 here while ping has 7, so a reader cannot derive the expected answer from the
    // request's number in this range.
    row(4, "encryptionPublicKey", "BootloaderRsaPublicKey", "pong", "Pong", "bootloader_commands.proto");
    row(5, "aesKey", "CommandAesKey", "publicKey", "ModulePublicKeyResponse", "bootloader_commands.proto");
    // Kinds 6 to 9 exist only in Command. The empty names make the test insist that Response has
    // no member with these numbers.
    row(6, "command", "CommandData", "", "", "bootloader_commands.proto");
    row(7, "ping", "Ping", "", "", "bootloader_commands.proto");
    row(8, "getModuleKey", "ModulePublicKeyRequest", "", "", "bootloader_commands.proto");
    row(9, "reset", "Reset", "", "", "bootloader_commands.proto");
    row(10, "keyExchange", "KeyExchangeRequest", "keyExchange", "KeyExchangeResponse", "bootloader_commands.proto");
    row(15, "candumpStart", "CandumpStartReq", "candumpStart", "CandumpStartResp", "candump.proto");
    row(16, "candumpStop", "CandumpStopReq", "candumpStop", "CandumpStopResp", "candump.proto");
    // The reverse case: kind 17 exists only in Response, and Command must not use the number.
    row(17, "", "", "candump", "CandumpResp", "candump.proto");
    row(20, "canSetupBaudrate", "CanSetupBaudrateReq", "canSetupBaudrate", "CanSetupBaudrateResp", "candump.proto");
    row(21, "canSetupTermination", "CanSetupTerminationReq", "canSetupTermination", "CanSetupTerminationResp",
        "candump.proto");
    row(30, "canSendMessage", "CanSendMessageReq", "canSendMessage", "CanSendMessageResp", "candump.proto");
    row(50, "getDeviceId", "GetDeviceId", "deviceId", "DeviceId", "device_id.proto");
    row(51, "getFirmwareId", "GetFirmwareId", "firmwareId", "FirmwareId", "device_id.proto");
    row(100, "loggerStart", "DataloggerStart", "loggerStarted", "DataloggerStartResp", "datalogger_commands.proto");
    row(101, "loggerStop", "DataloggerStop", "loggerStopped", "DataloggerStopResp", "datalogger_commands.proto");
    row(102, "loggerGetData", "DataloggerDataReq", "loggerData", "DataloggerDataResp", "datalogger_commands.proto");
    row(110, "virtualInputOverride", "VirtualInputOverride", "virtualInputOverride", "VirtualInputOverrideResp",
        "virtual_inputs.proto");
    row(111, "virtualInputSet", "VirtualInputSet", "virtualInputSet", "VirtualInputSetResp", "virtual_inputs.proto");
    row(120, "pidTunerStart", "PidTunerStartReq", "pidTunerStart", "PidTunerStartResp", "pid_commands.proto");
    row(121, "pidTunerSet", "PidTunerSetPidReq", "pidTunerSet", "PidTunerSetPidResp", "pid_commands.proto");
    row(122, "pidTunerGet", "PidTunerGetPidReq", "pidTunerGet", "PidTunerGetPidResp", "pid_commands.proto");
    // The capital U in the answer's name is part of the schema and reaches C++ as
    // Response::kPidTUnerReset. The accessors are lower-cased and do not show it, so a respelling
    // would break only code that uses the constant.
    row(123, "pidTunerReset", "PidTunerResetReq", "pidTUnerReset", "PidTunerResetResp", "pid_commands.proto");
    row(130, "mapTunerStart", "MapTunerStartReq", "mapTunerStart", "MapTunerStartResp", "map_commands.proto");
    row(131, "mapTunerGetMapDetails", "MapTunerGetMapDetailsReq", "mapTunerGetMapDetails", "MapTunerGetMapDetailsResp",
        "map_commands.proto");
    row(132, "mapTunerSetMapLabel", "MapTunerSetMapLabelReq", "mapTunerSetMapLabel", "MapTunerSetMapLabelResp",
        "map_commands.proto");
    row(133, "mapTunerGetMapLabel", "MapTunerGetMapLabelReq", "mapTunerGetMapLabel", "MapTunerGetMapLabelResp",
        "map_commands.proto");
    row(134, "mapTunerSetMapValue", "MapTunerSetMapValueReq", "mapTunerSetMapValue", "MapTunerSetMapValueResp",
        "map_commands.proto");
    row(135, "mapTunerGetMapValue", "MapTunerGetMapValueReq", "mapTunerGetMapValue", "MapTunerGetMapValueResp",
        "map_commands.proto");
    row(136, "mapTunerGetMap", "MapTunerGetMapReq", "mapTunerGetMap", "MapTunerGetMapResp", "map_commands.proto");
    row(137, "mapTunerGetLastGetValue", "MapTunerGetLastGetValueReq", "mapTunerGetLastGetValue",
        "MapTunerGetLastGetValueResp", "map_commands.proto");
    // Numbers 153 and 154 have no row, so the series is not continuous and writeCalibration
    // follows at 155.
    row(150, "writeConfiguration", "WriteConfigurationReq", "writeConfiguration", "WriteConfigurationResp",
        "gcu_commands.proto");
    row(151, "readConfiguration", "ReadConfigurationReq", "readConfiguration", "ReadConfigurationResp",
        "gcu_commands.proto");
    row(152, "eraseConfiguration", "EraseConfigurationReq", "eraseConfiguration", "EraseConfigurationResp",
        "gcu_commands.proto");
    row(155, "writeCalibration", "WriteCalibrationReq", "writeCalibration", "WriteCalibrationResp",
        "gcu_commands.proto");
    row(160, "calibrationStart", "DriverCalibrationStartReq", "calibrationStart", "DriverCalibrationStartResp",
        "driver_commands.proto");
    row(161, "calibrationStatus", "DriverCalibrationStatusReq", "calibrationStatus", "DriverCalibrationStatusResp",
        "driver_commands.proto");
    row(162, "calibrationErase", "DriverCalibrationEraseReq", "calibrationErase", "DriverCalibrationEraseResp",
        "driver_commands.proto");
    row(170, "faultGetFaultCount", "FaultGetFaultCountReq", "faultGetFaultCount", "FaultGetFaultCountResp",
        "fault_commands.proto");
    row(171, "faultGetFaults", "FaultGetFaultsReq", "faultGetFaults", "FaultGetFaultsResp", "fault_commands.proto");
    row(172, "faultCleanFaults", "FaultCleanFaultsReq", "faultCleanFaults", "FaultCleanFaultsResp",
        "fault_commands.proto");
    // Here and in the next row the member names carry Req and Resp themselves, so the two sides
    // have different names, unlike most of the kinds from 100 up.
    row(200, "ioTunerSetInputParamReq", "IoTunerSetInputParamReq", "ioTunerSetInputParamResp",
        "IoTunerSetInputParamResp", "io_commands.proto");
    row(220, "scopeDataReq", "ScopeDataReq", "scopeDataResp", "ScopeDataResp", "scope_commands.proto");
}

void TestCommandSchema::envelopeKinds()
{
    QFETCH(int, kind);
    QFETCH(QString, request);
    QFETCH(QString, requestPayload);
    QFETCH(QString, answer);
    QFETCH(QString, answerPayload);
    QFETCH(QString, file);

    // Holds what one envelope is expected to have for the row's kind, so that the same checks run
    // for Command and Response.
    struct Side {
        const Descriptor *envelope;
        const char *oneof;
        QString field;
        QString payload;
    };
    const Side sides[] = {{Command::descriptor(), "req", request, requestPayload},
                          {Response::descriptor(), "resp", answer, answerPayload}};
    for (const Side &side : sides) {
        // Null when the envelope has no member with this number, which is the wanted result for an
        // empty name and a failure otherwise.
        const FieldDescriptor *f = side.envelope->FindFieldByNumber(kind);
        if (side.field.isEmpty()) {
            QVERIFY2(!f, qPrintable(QStringLiteral("%1 must have no member %2")
                                        .arg(QString::fromStdString(side.envelope->name())).arg(kind)));
            // There is no payload to examine on this side, but the other side of the row must
            // still be checked, so the loop goes on instead of returning.
            continue;
        }
        QVERIFY2(f, qPrintable(QStringLiteral("%1 lacks member %2")
                                   .arg(QString::fromStdString(side.envelope->name())).arg(kind)));
        QCOMPARE(QString::fromStdString(f->name()), side.field);
        QVERIFY(f->containing_oneof());
        QCOMPARE(QString::fromStdString(f->containing_oneof()->name()), QString::fromLatin1(side.oneof));
        QVERIFY(!f->is_repeated());
        // A field descriptor has an enum type or a message type, never both, and asking for the
        // wrong one gives null. The branch must therefore come before any use of the type.
        const bool isEnum = f->type() == FieldDescriptor::TYPE_ENUM;
        const std::string &payload = isEnum ? f->enum_type()->full_name() : f->message_type()->full_name();
        QCOMPARE(QString::fromStdString(payload), side.payload);
        if (!file.isEmpty()) {
            const FileDescriptor *fd = isEnum ? f->enum_type()->file() : f->message_type()->file();
            QCOMPARE(QString::fromStdString(fd->name()), file);
        }
    }
}

void TestCommandSchema::envelopeTallies()
{
    // Complements the rows of envelopeKinds(): those check the kinds they list, while these totals
    // notice a member that was added to an envelope without a row.
    struct Tally {
        const Descriptor *d;
        const char *oneof;
        int fields;
        int members;
        int enumMembers;
    };
    // Each field count is the members plus version: 45 + 1 = 46 and 42 + 1 = 43. The rows above
    // name 45 requests and 42 answers, so a new kind has to be added in both places.
    const Tally tallies[] = {{Command::descriptor(), "req", 46, 45, 0}, {Response::descriptor(), "resp", 43, 42, 1}};
    for (const Tally &t : tallies) {
        QCOMPARE(t.d->field_count(), t.fields);
        // Other tests take oneof_decl(0) as the envelope's payload choice, which holds while there
        // is exactly one. A field marked optional would add a oneof of its own to this count.
        QCOMPARE(t.d->oneof_decl_count(), 1);
        QCOMPARE(QString::fromStdString(t.d->oneof_decl(0)->name()), QString::fromLatin1(t.oneof));
        QCOMPARE(t.d->oneof_decl(0)->field_count(), t.members);
        // version first, then the members in ascending kind, as declared.
        QCOMPARE(QString::fromStdString(t.d->field(0)->name()), QStringLiteral("version"));
        QCOMPARE(t.d->field(0)->number(), 1);
        QCOMPARE(t.d->field(0)->type(), FieldDescriptor::TYPE_UINT32);
        int enums = 0;
        // Starts at 1 because version stands outside the oneof, and because each number is
        // compared with that of the field before it.
        for (int i = 1; i < t.d->field_count(); ++i) {
            const FieldDescriptor *f = t.d->field(i);
            QVERIFY(f->containing_oneof() == t.d->oneof_decl(0));
            // Strictly rising numbers mean that declared order and number order agree in the
            // envelopes, unlike in the messages of declarationOrder().
            QVERIFY(f->number() > t.d->field(i - 1)->number());
            if (f->type() == FieldDescriptor::TYPE_ENUM)
                ++enums;
            else
                QCOMPARE(f->type(), FieldDescriptor::TYPE_MESSAGE);
        }
        QCOMPARE(enums, t.enumMembers);
    }
    QCOMPARE(FatalError::descriptor()->field_count(), 2);
    // The types differ in effect: a string must be valid UTF-8 or the whole parse fails, as
    // truncatedFails() shows, while a bytes field takes arbitrary content.
    QCOMPARE(FatalError::descriptor()->FindFieldByName("message")->type(), FieldDescriptor::TYPE_STRING);
    QCOMPARE(FatalError::descriptor()->FindFieldByName("details")->type(), FieldDescriptor::TYPE_BYTES);
}

// A field this schema does not know (a newer peer, or a declared number with
// another wire type) survives a parse and is written again after the known ones.
void TestCommandSchema::unknownFieldsKept_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("input");
    // Number of the oneof member expected to be set after the parse, with 0 for none.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("rewritten");

    // D2 0F is 250 * 8 + 2 = 2002. The parse succeeds and no member is set, so a reader sees an
    // answer without a known kind rather than an error.
    QTest::newRow("unknown kind 250")
        << "Response" << QByteArray::fromHex("0801D20F00") << 0 << QByteArray::fromHex("0801D20F00");
    // The unknown field stands first in the input and last in the output. The bytes can therefore
    // change order on a rewrite, though nothing is lost; a byte comparison with the original would
    // fail here.
    QTest::newRow("unknown varint before known fields")
        << "Command" << QByteArray::fromHex("D00F05 0801 BA09020806") << 151
        << QByteArray::fromHex("0801 BA09020806 D00F05");
    // Unknown fields stay with the message they were found in. Field 9 moves behind field 2 inside
    // the payload, and the outer length remains 4.
    QTest::newRow("unknown field inside a payload")
        << "Response" << QByteArray::fromHex("BA09 04 4803 1006") << 151 << QByteArray::fromHex("BA09 04 1006 4803");
    // 0A is number 1 with wire type 2, while version is a varint. The parser keeps it as unknown
    // and reads 08 01 as the version, so number 1 appears twice in the output.
    QTest::newRow("declared number, other wire type")
        << "Command" << QByteArray::fromHex("0A0100 0801") << 0 << QByteArray::fromHex("0801 0A0100");
    // 1A is number 3 with a length, while result is a varint. The member is not set, and result()
    // would yield its default, not 5.
    QTest::newRow("enum member sent as bytes")
        << "Response" << QByteArray::fromHex("1A0105") << 0 << QByteArray::fromHex("1A0105");
}

void TestCommandSchema::unknownFieldsKept()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, input);
    QFETCH(int, kind);
    QFETCH(QByteArray, rewritten);

    std::unique_ptr<google::protobuf::Message> message = SchemaTest::newMessage(type);
    QVERIFY(SchemaTest::parse(message.get(), input));
    const google::protobuf::OneofDescriptor *oneof = message->GetDescriptor()->oneof_decl(0);
    // Null when no member is set, which the next line turns into the 0 used in the rows.
    const FieldDescriptor *set = message->GetReflection()->GetOneofFieldDescriptor(*message, oneof);
    QCOMPARE(set ? set->number() : 0, kind);
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(*message)), SchemaTest::hex(rewritten));

    // A copy made to carry the message on keeps them too.
    std::unique_ptr<google::protobuf::Message> copy = SchemaTest::newMessage(type);
    copy->CopyFrom(*message);
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(*copy)), SchemaTest::hex(rewritten));
}

void TestCommandSchema::truncatedFails_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("input");

    auto row = [](const char *name, const char *type, const char *hexBytes) {
        QTest::newRow(name) << QString::fromLatin1(type) << QByteArray::fromHex(hexBytes);
    };
    row("key without value", "Command", "08");
    // 81 has its top bit set and so promises another byte.
    row("varint cut short", "Command", "08 81");
    row("member key cut short", "Command", "08 01 BA");
    row("member length missing", "Command", "08 01 BA 09");
    // The length says 2, but one byte follows.
    row("member shorter than its length", "Command", "08 01 BA 09 02 08");
    // Both levels are one byte short: the member announces 10 bytes and has 9, and the image in it
    // announces 6 and has 5.
    row("image cut short", "Command", "08 01 B2 09 0A 08 06 12 06 02 00 00 00 08");
    row("fatal error text cut short", "Response", "08 01 12 05 0A 03 61 62");
    // The outer length of 4 is met exactly by 12 04 00 14. Only the inner list is short, with two
    // of its four bytes, so a check of the outer length alone would not notice.
    row("packed list cut short", "Response", "C2 08 04 12 04 00 14");
    row("length past the end", "FaultGetFaultsResp", "0A 7F 08 01");
    // A varint has at most ten bytes. All ten FF bytes ask for another one, so the parser gives up
    // although the input does not end early.
    row("varint of eleven bytes", "Response", "18 FF FF FF FF FF FF FF FF FF FF 01");
    // A key of 00 means field number 0, which is not allowed. It is not kept as an unknown field.
    row("field number 0", "Command", "00 01");
    // 0C is number 1 with wire type 4, an end-group mark, and no group is open.
    row("end-group without start", "Response", "0C");
    // C3 begins a two-byte character, and 28 cannot be its second byte. The lengths are correct;
    // the text alone makes the parse fail, even one level down in the envelope.
    row("invalid UTF-8 message", "Response", "12 04 0A 02 C3 28");
    row("invalid UTF-8 alone", "FatalError", "0A 02 C3 28");
}

void TestCommandSchema::truncatedFails()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, input);
    std::unique_ptr<google::protobuf::Message> message = SchemaTest::newMessage(type);
    // Only the return value is checked. A failed parse can leave the fields read so far in the
    // message, so a caller must not use it.
    QVERIFY(!SchemaTest::parse(message.get(), input));
}

void TestCommandSchema::openEnumsKeepValues_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("path"); // payload member, then field; one name for a field of the message itself
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("value");

    QTest::newRow("result member 42") << "Response" << "result" << QByteArray::fromHex("182A") << 42;
    QTest::newRow("write answer result 42") << "Response" << "writeConfiguration.result" << QByteArray::fromHex("B209 02 082A") << 42;
    // A negative enum number is extended to 64 bits, so -1 takes ten bytes: nine times FF and a
    // final 01.
    QTest::newRow("erase answer negative")
        << "EraseConfigurationResp" << "result" << QByteArray::fromHex("08FFFFFFFFFFFFFFFFFF01") << -1;
    QTest::newRow("calibration status 9") << "Response" << "calibrationStatus.status" << QByteArray::fromHex("8A0A 02 0809") << 9;
    QTest::newRow("calibration mode 7") << "Command" << "calibrationStart.calibrationMode" << QByteArray::fromHex("820A 02 0807") << 7;
    QTest::newRow("input set status 7") << "IoTunerSetInputParamResp" << "status" << QByteArray::fromHex("1807") << 7;
    QTest::newRow("map tuner result 9") << "MapTunerSetMapValueResp" << "result" << QByteArray::fromHex("2009") << 9;
    QTest::newRow("map axis 2") << "MapTunerGetMapLabelReq" << "axis" << QByteArray::fromHex("1002") << 2;
    QTest::newRow("logger mode 3") << "DataloggerStart" << "mode" << QByteArray::fromHex("1803") << 3;
    QTest::newRow("baudrate result 5") << "CanSetupBaudrateResp" << "result" << QByteArray::fromHex("1005") << 5;
    QTest::newRow("command return 60") << "CommandReturn" << "result" << QByteArray::fromHex("103C") << 60;
}

void TestCommandSchema::openEnumsKeepValues()
{
    QFETCH(QString, type);
    QFETCH(QString, path);
    QFETCH(QByteArray, input);
    QFETCH(int, value);

    std::unique_ptr<google::protobuf::Message> message = SchemaTest::newMessage(type);
    QVERIFY(SchemaTest::parse(message.get(), input));
    const google::protobuf::Message *holder = message.get();
    const QStringList parts = path.split(QLatin1Char('.'));
    // Descends through every part except the last. A path of one name makes no step, and the
    // holder stays the message itself.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const FieldDescriptor *f = holder->GetDescriptor()->FindFieldByName(parts[i].toStdString());
        QVERIFY(f);
        holder = &holder->GetReflection()->GetMessage(*holder, f);
    }
    const FieldDescriptor *f = holder->GetDescriptor()->FindFieldByName(parts.last().toStdString());
    QVERIFY(f);
    QCOMPARE(f->type(), FieldDescriptor::TYPE_ENUM);
    // The raw number is read because an unlisted value has no descriptor in the enum that could be
    // returned by name.
    QCOMPARE(holder->GetReflection()->GetEnumValue(*holder, f), value);
    // Guards the rows themselves: if the schema later lists one of these numbers, the row would no
    // longer test an unlisted value and has to pick another.
    QVERIFY2(!f->enum_type()->FindValueByNumber(value), "row must use a number the enum does not list");
    // The number must sit in the field itself. Had it been put among the unknown fields, the
    // rewritten bytes could still look right while the getter returned the default.
    QVERIFY(holder->GetReflection()->GetUnknownFields(*holder).empty());
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(*message)), SchemaTest::hex(input));
}

void TestCommandSchema::lastOneofMemberWins_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("expected");

    // A2 06 is member 100 and 8A 01 is member 17. The second one clears the first, so the envelope
    // holds only what came last.
    QTest::newRow("loggerStarted then candump")
        << "Response" << QByteArray::fromHex("A20600 8A01020801") << 17 << "candump { canId: 1 }";
    // Repeating the same member merges instead of replacing. The list entries are appended, and
    // the wire bytes 02 and 04 decode to 1 and 2 because the values are zigzag coded.
    QTest::newRow("loggerData twice merges")
        << "Response" << QByteArray::fromHex("B206031201 02 B206031201 04") << 102 << "loggerData { data: [1, 2] }";
    QTest::newRow("ping then reset")
        << "Command" << QByteArray::fromHex("0801 3A020801 4A020801") << 9 << "version: 1 reset { index: 1 }";
    // A fatalError of length zero still counts as set and displaces the result before it, so the
    // kind is told by presence and not by content.
    QTest::newRow("result then fatalError") << "Response" << QByteArray::fromHex("1805 1200") << 2 << "fatalError {}";
    QTest::newRow("fatalError then result")
        << "Response" << QByteArray::fromHex("12050A03616263 1805") << 3 << "result: commandDecodeError";
    // The later value is 0, yet the member stays set: inside a oneof a default value is still
    // present, unlike a plain field at zero.
    QTest::newRow("result twice keeps the later") << "Response" << QByteArray::fromHex("1805 1800") << 3 << "result: ok";
    // An empty second payload has nothing to merge, so segment 6 from the first one remains.
    QTest::newRow("same member, empty second keeps fields")
        << "Command" << QByteArray::fromHex("BA09020806 BA0900") << 151 << "readConfiguration { segment: 6 }";
    // In contrast to the row above, the second payload states its 0 explicitly, and this
    // overwrites the 6.
    QTest::newRow("same member, later scalar wins")
        << "Command" << QByteArray::fromHex("BA09020806 BA09020800") << 151 << "readConfiguration { segment: 0 }";
    // The rule is not special to the envelopes: LoaderCommands has a oneof as its first one too,
    // with erase as 2 and write as 3.
    QTest::newRow("loader erase then write")
        << "LoaderCommands" << QByteArray::fromHex("1202 0801 1A00") << 3 << "write {}";
}

void TestCommandSchema::lastOneofMemberWins()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, input);
    QFETCH(int, kind);
    QFETCH(QString, expected);

    std::unique_ptr<google::protobuf::Message> message = SchemaTest::newMessage(type);
    QVERIFY(SchemaTest::parse(message.get(), input));
    const FieldDescriptor *set =
        message->GetReflection()->GetOneofFieldDescriptor(*message, message->GetDescriptor()->oneof_decl(0));
    QVERIFY(set);
    QCOMPARE(set->number(), kind);
    QString error;
    // The expectation is written as protobuf text and built into a message of the same type, so
    // fields are compared by value and not by their bytes.
    const std::unique_ptr<google::protobuf::Message> want = SchemaTest::fromText(type, expected, &error);
    if (!want)
        QFAIL(qPrintable(error));
    const QString difference = SchemaTest::difference(*want, *message);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

// The generated names the suite's senders and readers are written against.
void TestCommandSchema::generatedOneofOperations()
{
    Command command;
    QCOMPARE(command.req_case(), Command::REQ_NOT_SET);
    command.set_version(1);
    command.mutable_ping()->set_seq_no(1);
    QCOMPARE(command.req_case(), Command::kPing);
    // Asking for the mutable reset payload discards the ping payload at once, before a field is
    // set. A sender must therefore fill one member only, and a pointer to the old payload is no
    // longer valid.
    command.mutable_reset()->set_index(1);
    QCOMPARE(command.req_case(), Command::kReset);
    QVERIFY(!command.has_ping());
    QCOMPARE(command.ping().seq_no(), 0u); // a member not set reads as its default
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(command)), QStringLiteral("08 01 4A 02 08 01"));

    command.clear_readconfiguration(); // not the member that is set: nothing happens
    QCOMPARE(command.req_case(), Command::kReset);
    command.clear_reset();
    QCOMPARE(command.req_case(), Command::REQ_NOT_SET);

    command.mutable_calibrationerase()->set_parameterid(-4);
    // Accessor names are all lower case whatever the schema's spelling, while the constants of
    // req_case() keep the capitals.
    command.mutable_pidtunerreset()->set_pidid(2);
    QCOMPARE(command.req_case(), Command::kPidTunerReset);
    command.mutable_iotunersetinputparamreq()->set_value(-1);
    QCOMPARE(command.req_case(), Command::kIoTunerSetInputParamReq);
    // No field is set on the payload; the call alone selects the member.
    command.mutable_scopedatareq();
    QCOMPARE(command.req_case(), Command::kScopeDataReq);
    // Clears whichever member is set but not the fields outside the oneof, so the version is still
    // written below.
    command.clear_req();
    QCOMPARE(command.req_case(), Command::REQ_NOT_SET);
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(command)), QStringLiteral("08 01"));

    Response response;
    // Allocated without a matching delete because set_allocated_fatalerror() passes ownership to
    // the response. Once set_result() replaces the member, the payload is freed and this pointer
    // must not be used.
    auto *error = new FatalError;
    error->set_message("abc");
    response.set_allocated_fatalerror(error);
    QCOMPARE(response.resp_case(), Response::kFatalError);
    response.set_result(commandDecodeError); // the enum setter replaces the payload
    QCOMPARE(response.resp_case(), Response::kResult);
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(response)), QStringLiteral("18 05"));
    // Passing null clears the oneof whatever member is set, so here it removes the result and not
    // a fatalError.
    response.set_allocated_fatalerror(nullptr);
    QCOMPARE(response.resp_case(), Response::RESP_NOT_SET);
    // Because of this, a reader has to check resp_case() first; result() alone cannot tell success
    // from an answer of another kind.
    QCOMPARE(response.result(), ok); // no member set: the getter yields ok all the same

    response.mutable_pidtunerreset()->set_pidid(2);
    QCOMPARE(response.resp_case(), Response::kPidTUnerReset);
    // A nested enum value has a long name at file scope, made of message, enum and value. The
    // shorter form through the class is used for DataloggerStart::passive below, and both are the
    // same value.
    response.mutable_iotunersetinputparamresp()->set_status(IoTunerSetInputParamResp_InputSetStatus_InputNotFound);
    QCOMPARE(response.resp_case(), Response::kIoTunerSetInputParamResp);
    response.mutable_loggerstarted();
    QCOMPARE(response.resp_case(), Response::kLoggerStarted);
    response.mutable_scopedataresp();
    QCOMPARE(response.resp_case(), Response::kScopeDataResp);
    response.mutable_calibrationstatus()->set_status(DriverCalibrationStatusResp_CalibrationStatus_Idle);
    QCOMPARE(response.resp_case(), Response::kCalibrationStatus);

    DataloggerStart start;
    start.set_mode(DataloggerStart_DataloggerMode_passive);
    QCOMPARE(start.mode(), DataloggerStart::passive);
    LoaderCommands loader;
    QCOMPARE(loader.command_case(), LoaderCommands::COMMAND_NOT_SET);
    loader.mutable_erase();
    // The oneof called command gives command_case() and works as in the envelopes: selecting write
    // drops erase.
    loader.mutable_write();
    QCOMPARE(loader.command_case(), LoaderCommands::kWrite);
    QVERIFY(!loader.has_erase());
}

void TestCommandSchema::copyAndMergeOfTheEnvelope()
{
    Response target;
    target.mutable_readconfiguration()->set_segment(6);

    Response none;
    none.set_version(1);
    // The version is merged because it is not zero; a zero in the source would have left the
    // target's value alone.
    target.MergeFrom(none); // no member in the source: the target's stays
    QCOMPARE(target.resp_case(), Response::kReadConfiguration);
    QCOMPARE(target.readconfiguration().segment(), 6u);
    QCOMPARE(target.version(), 1u);

    Response same;
    // The segment stays at 0 in this source, and a merge skips plain fields at zero. That is why 6
    // survives while the data is taken over.
    same.mutable_readconfiguration()->set_data("x");
    target.MergeFrom(same); // same member: merged
    QCOMPARE(target.readconfiguration().segment(), 6u);
    QCOMPARE(target.readconfiguration().data(), std::string("x"));

    Response other;
    other.mutable_candump()->set_canid(2);
    target.MergeFrom(other); // another member: replaced
    QCOMPARE(target.resp_case(), Response::kCandump);
    QCOMPARE(target.candump().canid(), 2u);

    Response copy;
    // Version and pong are filled beforehand so that the checks below can tell a copy from a
    // merge: a merge would have kept the 7.
    copy.set_version(7);
    copy.mutable_pong()->set_seq_no(3);
    copy.CopyFrom(other); // a copy starts from a cleared target
    QCOMPARE(copy.version(), 0u);
    QCOMPARE(copy.resp_case(), Response::kCandump);
    // Equal bytes confirm that nothing of the old content is left besides the two fields checked
    // above.
    QCOMPARE(SchemaTest::hex(SchemaTest::serialized(copy)), SchemaTest::hex(SchemaTest::serialized(other)));
}

QTEST_GUILESS_MAIN(TestCommandSchema)
#include "tst_command_schema.moc"
