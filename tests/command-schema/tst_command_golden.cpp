// Golden bytes of the GCU command protocol, one table per schema file.
//
// Each row names a message type, gives the message in text form and the bytes
// that travel for it. A "written" row must serialize to exactly those bytes and
// read back as the same message; an "accepted" row is a form that a peer may
// send (unpacked lists, fields out of order, repeated members) and must read as
// the message given, though we would write it differently.

#include "SchemaTestUtil.h"

#include <QtTest>

#include "commands.pb.h"

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row, so a
// new table needs both declarations. The test slots only forward to check(), which works on
// whatever message type the row names; a table therefore needs no code of its own beyond its rows.
class TestCommandGolden : public QObject {
    Q_OBJECT

private slots:
    void commandResult_data();
    void commandResult() { check(); }
    void gcuCommands_data();
    void gcuCommands() { check(); }
    void faultCommands_data();
    void faultCommands() { check(); }
    void mapCommands_data();
    void mapCommands() { check(); }
    void dataloggerCommands_data();
    void dataloggerCommands() { check(); }
    void candump_data();
    void candump() { check(); }
    void deviceId_data();
    void deviceId() { check(); }
    void driverCommands_data();
    void driverCommands() { check(); }
    void ioCommands_data();
    void ioCommands() { check(); }
    void bootloaderCommands_data();
    void bootloaderCommands() { check(); }
    void firmwareFile_data();
    void firmwareFile() { check(); }
    void pidCommands_data();
    void pidCommands() { check(); }
    void virtualInputs_data();
    void virtualInputs() { check(); }
    void scopeCommands_data();
    void scopeCommands() { check(); }
    void commands_data();
    void commands() { check(); }

private:
    static void columns();
    static void written(const char *name, const char *type, const char *text, const char *hexBytes);
    static void accepted(const char *name, const char *type, const char *text, const char *hexBytes);
    void check();
};

// Has to run before the first row of a table. The names must match the QFETCH calls in check(),
// and the order and types must match what written() and accepted() stream into a row, since Qt
// Test checks both while the test runs, not when it is compiled.
void TestCommandGolden::columns()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("canonical");
}

// fromHex() skips anything that is not a hex digit, so the spaces serve only the reader and "08
// 01" becomes two bytes; "" gives an empty message. Bytes outside ASCII are written as escapes
// such as \xC3 inside raw strings, so it is the protobuf text parser that turns them into bytes,
// not the C++ compiler.
void TestCommandGolden::written(const char *name, const char *type, const char *text, const char *hexBytes)
{
    QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(text)
                        << QByteArray::fromHex(hexBytes) << true;
}

// Differs from written() only in the last column. With false there, check() skips both byte
// comparisons but still requires the bytes to parse, to equal the text form and to leave no
// unknown fields.
void TestCommandGolden::accepted(const char *name, const char *type, const char *text, const char *hexBytes)
{
    QTest::newRow(name) << QString::fromLatin1(type) << QString::fromLatin1(text)
                        << QByteArray::fromHex(hexBytes) << false;
}

// Builds the message twice, once from the text and once from the bytes, and compares the two. The
// text side is the reference, so a wrong field number or encoding shows up even if writing and
// reading agree with each other. Each failing macro returns at once, so later steps can rely on
// the earlier ones.
void TestCommandGolden::check()
{
    QFETCH(QString, type);
    QFETCH(QString, text);
    QFETCH(QByteArray, wire);
    QFETCH(bool, canonical);

    QString error;
    const std::unique_ptr<google::protobuf::Message> expected = SchemaTest::fromText(type, text, &error);
    // A null result means the type is unknown or the text does not parse. It has to stop the row
    // here because the message is dereferenced below.
    if (!expected)
        QFAIL(qPrintable(error));

    // Compared as hex text rather than as raw byte arrays, so a failure prints both sides in the
    // notation of the tables.
    if (canonical)
        QCOMPARE(SchemaTest::hex(SchemaTest::serialized(*expected)), SchemaTest::hex(wire));

    // Not null at this point: fromText() has already created a message of the same type.
    std::unique_ptr<google::protobuf::Message> parsed = SchemaTest::newMessage(type);
    QVERIFY2(SchemaTest::parse(parsed.get(), wire), "the bytes do not parse");
    // An empty report means equal. For one-of members presence counts too, so a Response with
    // `result: ok` differs from one with nothing set, although ok is the zero value.
    const QString difference = SchemaTest::difference(*expected, *parsed);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
    // Nothing unknown may hide in a row: every byte must land in a declared field.
    QVERIFY(parsed->GetReflection()->GetUnknownFields(*parsed).empty());

    // The first comparison covered text to bytes; this one covers bytes to message and back, so a
    // written row is stable in both directions.
    if (canonical)
        QCOMPARE(SchemaTest::hex(SchemaTest::serialized(*parsed)), SchemaTest::hex(wire));
}

// The key byte 18 is field 3 with wire type 0 (3 * 8 + 0 = 24 = 0x18), followed by the code
// itself. The codes are pinned by number here: memoryError is 0x32 = 50, fatalError 0x64 = 100 and
// notSupported 0x65 = 101. Renumbering an enum value would break these rows.
void TestCommandGolden::commandResult_data()
{
    columns();
    // As the one-of member of Response the code is always written, ok included.
    written("result ok", "Response", "result: ok", "18 00");
    written("result commandDecodeError", "Response", "result: commandDecodeError", "18 05");
    written("result memoryError", "Response", "result: memoryError", "18 32");
    written("result fatalError", "Response", "result: fatalError", "18 64");
    written("result notSupported", "Response", "result: notSupported", "18 65");
    // A code without a name must survive: the enum field keeps the number 42 (0x2A) instead of
    // dropping it or moving it to the unknown fields.
    written("result unlisted 42", "Response", "result: 42", "18 2A");
    // Zero bytes are a valid Response with no member chosen, which a reader can tell apart from
    // the two bytes 18 00 of an explicit ok.
    written("empty response", "Response", "", "");
    // As a plain field, ok is the default and is left out.
    written("plain ok left out", "WriteConfigurationResp", "result: ok", "");
    written("plain flashWriteError", "WriteConfigurationResp", "result: flashWriteError", "08 01");
    written("plain aesDecryptError", "ReadConfigurationResp", "result: aesDecryptError", "08 0B");
    written("CommandReturn result", "CommandReturn", "commandNo: 3 result: verifyError", "08 03 10 03");
}

// In most of these rows 08 01 is the version, then comes a two-byte key, a length and the body. BA
// 09 decodes to 0x3A + 9 * 128 = 1210 = 151 * 8 + 2, so readConfiguration is member 151 with wire
// type 2. The answer carries the same number in Response.
void TestCommandGolden::gcuCommands_data()
{
    columns();
    // Segment 0 is the default and is left out, so the body has length 0. The member itself is
    // still written, which is what tells the receiver that a read was asked for.
    written("read segment 0", "Command", "version: 1 readConfiguration {}", "08 01 BA 09 00");
    written("read segment 6", "Command", "version: 1 readConfiguration { segment: 6 }", "08 01 BA 09 02 08 06");
    written("erase segment 3", "Command", "version: 1 eraseConfiguration { segment: 3 }", "08 01 C2 09 02 08 03");
    written("erase segment 4", "Command", "version: 1 eraseConfiguration { segment: 4 }", "08 01 C2 09 02 08 04");
    written("erase segment 0", "Command", "version: 1 eraseConfiguration {}", "08 01 C2 09 00");
    // Length 0A is 10: two bytes for the segment, two for the key and length of the data, six for
    // the data. The next row drops the segment and shrinks to 8.
    written("write image to segment 6", "Command",
            R"(version: 1 writeConfiguration { segment: 6 data: "\x02\x00\x00\x00\x08\x01" })",
            "08 01 B2 09 0A 08 06 12 06 02 00 00 00 08 01");
    written("write image to segment 0", "Command",
            R"(version: 1 writeConfiguration { data: "\x02\x00\x00\x00\x08\x01" })",
            "08 01 B2 09 08 12 06 02 00 00 00 08 01");
    written("write calibration", "Command", R"(version: 1 writeCalibration { data: "\x01\x02\x03" })",
            "08 01 DA 09 05 0A 03 01 02 03");
    // The answer has the result as field 1 and the segment as field 2, while the request has the
    // segment as field 1. Segment 3 is thus 10 03 here but 08 03 in the request, and swapping the
    // two would still parse, with the wrong meaning.
    written("erase answer result first", "EraseConfigurationResp", "result: flashEraseError segment: 3", "08 02 10 03");
    written("erase answer ok", "EraseConfigurationResp", "segment: 6", "10 06");
    written("erase answer in envelope", "Response", "version: 1 eraseConfiguration { segment: 6 }",
            "08 01 C2 09 02 10 06");
    written("write answer all default", "Response", "version: 1 writeConfiguration {}", "08 01 B2 09 00");
    // 300 needs two bytes, low seven bits first: 300 = 2 * 128 + 44, giving 44 | 0x80 = AC and
    // then 02.
    written("write answer fields", "WriteConfigurationResp", "result: memoryError segment: 6 bytesWritten: 300",
            "08 32 10 06 18 AC 02");
    // The data is one field of 10 bytes (0A). The message does not separate the last four from the
    // rest, so splitting them off is up to the reader.
    written("read answer with checksum", "Response",
            R"(version: 1 readConfiguration { data: "\x02\x00\x00\x00\x08\x01\xAA\xBB\xCC\xDD" })",
            "08 01 BA 09 0C 1A 0A 02 00 00 00 08 01 AA BB CC DD");
    written("read answer segment and result", "ReadConfigurationResp", R"(result: verifyError segment: 6 data: "\xFF")",
            "08 03 10 06 1A 01 FF");
    written("calibration answer", "Response", "writeCalibration { result: flashWriteError bytesWritten: 3 }",
            "DA 09 04 08 01 10 03");
    // Image bytes are not text: anything goes, invalid UTF-8 included.
    written("data is not UTF-8 checked", "WriteConfigurationReq", R"(data: "\xC3\x28")", "12 02 C3 28");
    accepted("erase answer fields reversed", "EraseConfigurationResp", "result: flashEraseError segment: 3", "10 03 08 02");
}

void TestCommandGolden::faultCommands_data()
{
    columns();
    written("count request", "Command", "version: 1 faultGetFaultCount {}", "08 01 D2 0A 00");
    written("list request", "Command", "version: 1 faultGetFaults {}", "08 01 DA 0A 00");
    written("clear request", "Command", "version: 1 faultCleanFaults {}", "08 01 E2 0A 00");
    written("count answer", "Response", "version: 1 faultGetFaultCount { activeFaultCount: 2 inactiveFaultCount: 5 }",
            "08 01 D2 0A 04 08 02 10 05");
    // The parameters are zigzag encoded, which keeps small negative numbers short: n becomes 2n,
    // or -2n - 1 below zero. So 1 is 02, -1 is 01 and 64 is 128, which takes the two bytes 80 01.
    // The faultId is a plain number: 257 = 2 * 128 + 1 gives 81 02.
    written("fault item", "FaultItem",
            "type: 2 mode: 3 category: 1 faultId: 257 componentId: 5 parameters: [1, -1, 64]",
            "08 02 10 03 18 01 20 81 02 28 05 32 04 02 01 80 01");
    // Lengths nest: the item has 0x11 = 17 bytes, and with its own key and length the list has
    // 0x13 = 19. A change in the item moves both numbers.
    written("list of one", "Response",
            "version: 1 faultGetFaults { faults { type: 2 mode: 3 category: 1 faultId: 257 componentId: 5 "
            "parameters: [1, -1, 64] } }",
            "08 01 DA 0A 13 0A 11 08 02 10 03 18 01 20 81 02 28 05 32 04 02 01 80 01");
    // An item with only default values still takes 0A 00, so the number of faults is kept. The
    // empty list in the next row has no such entry.
    written("all-zero item", "Response", "version: 1 faultGetFaults { faults {} }", "08 01 DA 0A 02 0A 00");
    written("empty list", "Response", "version: 1 faultGetFaults {}", "08 01 DA 0A 00");
    written("items in list order", "FaultGetFaultsResp", "faults { faultId: 2 } faults { faultId: 1 }",
            "0A 02 20 02 0A 02 20 01");
    written("clear answer", "Response", "faultCleanFaults {}", "E2 0A 00");
    // Key 30 is field 6 with wire type 0, one value per key; the packed form uses 32, wire type 2
    // with a length. A reader must take both.
    accepted("parameters unpacked", "FaultItem", "parameters: [1, -1]", "30 02 30 01");
    // The two forms append to the same list in the order they arrive: 1 and -1 from the packed
    // part, then 64.
    accepted("parameters packed and unpacked mixed", "FaultItem", "parameters: [1, -1, 64]", "32 02 02 01 30 80 01");
}

// Labels, axis points and map values are zigzag encoded, so -1 is 01 and -5 is 09. Ids, sizes and
// positions are plain numbers: size 16 stays 10.
void TestCommandGolden::mapCommands_data()
{
    columns();
    written("start", "Command", "version: 1 mapTunerStart {}", "08 01 92 08 00");
    written("start answer", "Response", "version: 1 mapTunerStart { mapCount: 12 }", "08 01 92 08 02 08 0C");
    written("details request", "Command", "version: 1 mapTunerGetMapDetails { mapId: 6 }", "08 01 9A 08 02 08 06");
    written("details answer", "MapTunerGetMapDetailsResp", "mapId: 6 sizeX: 16 sizeY: 8", "08 06 10 10 18 08");
    written("set label", "Command", "version: 1 mapTunerSetMapLabel { mapId: 1 axis: yAxis position: 2 label: -1 }",
            "08 01 A2 08 08 08 01 10 01 18 02 20 01");
    written("set label answer", "MapTunerSetMapLabelResp", "mapId: 1 axis: yAxis position: 2 result: mapTunerWrongValue",
            "08 01 10 01 18 02 20 01");
    written("get label x axis", "Command", "version: 1 mapTunerGetMapLabel { mapId: 1 axis: xAxis position: 2 }",
            "08 01 AA 08 04 08 01 18 02");
    // The position is named in the text but is 0, so no key 18 appears. The label 300 doubles to
    // 600 = 4 * 128 + 88, giving D8 04.
    written("get label answer", "MapTunerGetMapLabelResp",
            "mapId: 1 axis: yAxis position: 0 label: 300 result: mapTunerValidationError", "08 01 10 01 20 D8 04 28 02");
    written("set value -5", "Command", "version: 1 mapTunerSetMapValue { mapId: 6 x: 2 y: 3 value: -5 }",
            "08 01 B2 08 08 08 06 10 02 18 03 20 09");
    // Field 4 is the value in the request but the result in this answer. mapTunerOk is 0 and is
    // left out, so the length is 6; the next row adds 20 03 and has 8.
    written("set value answer ok", "Response", "version: 1 mapTunerSetMapValue { mapId: 6 x: 2 y: 3 result: mapTunerOk }",
            "08 01 B2 08 06 08 06 10 02 18 03");
    written("set value answer not found", "Response",
            "version: 1 mapTunerSetMapValue { mapId: 6 x: 2 y: 3 result: mapTunerMapNotFound }",
            "08 01 B2 08 08 08 06 10 02 18 03 20 03");
    // A request that sets map 0, point 0/0 to 0 has an empty body. The receiver must read missing
    // fields as zeros, not as an incomplete request.
    written("set value all zero", "Command", "version: 1 mapTunerSetMapValue { mapId: 0 x: 0 y: 0 value: 0 }",
            "08 01 B2 08 00");
    written("get value", "Command", "version: 1 mapTunerGetMapValue { mapId: 6 x: 1 }", "08 01 BA 08 04 08 06 10 01");
    written("get value answer", "MapTunerGetMapValueResp", "mapId: 1 x: 1 y: 1 value: -2 result: mapTunerWrongValue",
            "08 01 10 01 18 01 20 03 28 01");
    written("get map", "Command", "version: 1 mapTunerGetMap { mapId: 7 }", "08 01 C2 08 02 08 07");
    // Inside a packed list a zero does take a byte: x is 00 14 for 0 and 10. Otherwise the
    // positions of the later entries would shift.
    written("whole map answer", "Response",
            "version: 1 mapTunerGetMap { mapId: 7 x: [0, 10] y: [-1] values: [5, -3] }",
            "08 01 C2 08 0D 08 07 12 02 00 14 1A 01 01 22 02 0A 05");
    written("last used point request", "Command", "version: 1 mapTunerGetLastGetValue { mapId: 8 }",
            "08 01 CA 08 02 08 08");
    // A point of 1500 becomes 3000 = 23 * 128 + 56, so B8 17, and -20 becomes 39 = 0x27.
    written("last used point answer", "Response",
            "version: 1 mapTunerGetLastGetValue { mapId: 8 x: 1500 y: -20 value: 300 }",
            "08 01 CA 08 0A 08 08 10 B8 17 18 27 20 D8 04");
    accepted("whole map unpacked", "MapTunerGetMapResp", "mapId: 7 x: [0, 10] y: [-1] values: [5, -3]",
             "08 07 10 00 10 14 18 01 20 0A 20 05");
}

// Channel numbers in `inputs` are plain, while the sampled `data` is zigzag encoded. The byte 02
// therefore means channel 2 in a start request but the sample 1 in a data answer.
void TestCommandGolden::dataloggerCommands_data()
{
    columns();
    // Mode active is the zero value and leaves no trace, so a start without a mode means active.
    // Passive in the next row is 18 01.
    written("start", "DataloggerStart", "frequency: 100 inputs: [0, 1, 2, 5] mode: active", "08 64 12 04 00 01 02 05");
    written("start passive", "DataloggerStart", "inputs: [0] mode: passive", "12 01 00 18 01");
    written("start in envelope", "Command", "version: 1 loggerStart { frequency: 100 inputs: [0] }",
            "08 01 A2 06 05 08 64 12 01 00");
    written("large channel number", "DataloggerStart", "inputs: [300]", "12 02 AC 02");
    written("stop", "Command", "version: 1 loggerStop {}", "08 01 AA 06 00");
    written("poll", "Command", "version: 1 loggerGetData {}", "08 01 B2 06 00");
    // Fields go out by number, not in the order of the text: data is field 2 and comes before the
    // timestamp, field 3. The timestamp 1000 = 7 * 128 + 104 gives E8 07.
    written("data answer", "DataloggerDataResp", "seqNo: 5 timestamp: 1000 data: [-1, 0, 1]",
            "08 05 12 03 01 00 02 18 E8 07");
    written("data answer in envelope", "Response", "loggerData { seqNo: 1 data: [2] }", "B2 06 05 08 01 12 01 04");
    // An empty packed list is left out entirely; there is no 12 00.
    written("data answer without values", "DataloggerDataResp", "seqNo: 9 timestamp: 16", "08 09 18 10");
    written("started", "Response", "version: 1 loggerStarted {}", "08 01 A2 06 00");
    written("stopped", "Response", "version: 1 loggerStopped {}", "08 01 AA 06 00");
    accepted("data unpacked", "DataloggerDataResp", "seqNo: 5 timestamp: 1000 data: [-1, 0, 1]",
             "08 05 10 01 10 00 10 02 18 E8 07");
    accepted("data in declaration order", "DataloggerDataResp", "seqNo: 5 timestamp: 1000 data: [-1, 0, 1]",
             "08 05 18 E8 07 12 03 01 00 02");
    accepted("inputs unpacked", "DataloggerStart", "frequency: 100 inputs: [0, 1]", "08 64 10 00 10 01");
}

// The timestamp is a plain number here, so 1500 is DC 0B (11 * 128 + 92), not the zigzag form B8
// 17 used for map points.
void TestCommandGolden::candump_data()
{
    columns();
    written("frame", "CandumpResp", R"(canId: 1 timestamp: 1500 msgId: 0x123 data: "\x01\x02" isFd: true)",
            "08 01 10 DC 0B 18 A3 02 2A 02 01 02 30 01");
    written("frame with brs", "CandumpResp", R"(msgId: 0x7E8 isExtended: true isBrs: true data: "\xAA")",
            "18 E8 0F 20 01 2A 01 AA 38 01");
    written("frame in envelope", "Response", "version: 1 candump { canId: 2 msgId: 0x7E8 isExtended: true }",
            "08 01 8A 01 07 08 02 18 E8 0F 20 01");
    // Member 15 is the last whose key fits in one byte: 15 * 8 + 2 = 122 = 7A. Member 16 in the
    // next row gives 130 and needs 82 01.
    written("start", "Command", "version: 1 candumpStart {}", "08 01 7A 00");
    written("stop", "Command", "version: 1 candumpStop {}", "08 01 82 01 00");
    written("start answer", "Response", "candumpStart {}", "7A 00");
    written("stop answer", "Response", "candumpStop {}", "82 01 00");
    // 500000 is 30 * 16384 + 66 * 128 + 32, so the groups from the low end are A0 C2 1E. 2000000
    // becomes 80 89 7A in the same way.
    written("baudrate", "Command", "version: 1 canSetupBaudrate { canId: 1 baudrate: 500000 fdEnable: true fdBaudrate: 2000000 }",
            "08 01 A2 01 0C 08 01 10 A0 C2 1E 18 01 20 80 89 7A");
    // The rate is not zigzag encoded. A negative number is extended to 64 bits, which takes ten
    // bytes: nine FF and a closing 01.
    written("negative baudrate", "CanSetupBaudrateReq", "canId: 1 baudrate: -1",
            "08 01 10 FF FF FF FF FF FF FF FF FF 01");
    written("baudrate answer fault", "Response", "canSetupBaudrate { canId: 1 result: Fault }", "A2 01 04 08 01 10 01");
    written("termination", "Command", "version: 1 canSetupTermination { canId: 2 enableTermination: true }",
            "08 01 AA 01 04 08 02 10 01");
    written("termination answer", "Response", "canSetupTermination { canId: 2 result: Ok }", "AA 01 02 08 02");
    written("send message", "CanSendMessageReq", R"(canId: 1 msgId: 0x100 isExtended: true data: "\xAA" isFd: true)",
            "08 01 18 80 02 20 01 2A 01 AA 30 01");
    written("send in envelope", "Command", "version: 1 canSendMessage { canId: 1 }", "08 01 F2 01 02 08 01");
    written("send answer", "Response", "canSendMessage { result: Fault }", "F2 01 02 10 01");
    accepted("frame in declaration order", "CandumpResp",
             R"(canId: 1 timestamp: 1500 msgId: 0x123 data: "\x01\x02" isFd: true)",
             "08 01 10 DC 0B 18 A3 02 30 01 2A 02 01 02");
}

// Request and answer have different names, getFirmwareId and firmwareId, yet share member 51 (9A
// 03). The number links the two, not the name.
void TestCommandGolden::deviceId_data()
{
    columns();
    written("firmware id request", "Command", "version: 1 getFirmwareId {}", "08 01 9A 03 00");
    written("device id request", "Command", "version: 1 getDeviceId {}", "08 01 92 03 00");
    // 257 is 0x0101 and 768 is 0x0300, but the bytes are groups of seven bits: 81 02 and 80 06.
    // The build version 0 is left out, so a reader cannot tell it from one that was not given.
    written("firmware id", "FirmwareId", "major_version: 257 minor_version: 768 build_version: 0", "08 81 02 10 80 06");
    written("firmware id in envelope", "Response", "version: 1 firmwareId { major_version: 257 minor_version: 768 }",
            "08 01 9A 03 06 08 81 02 10 80 06");
    written("firmware build markers", "FirmwareId", "major_version: 257 minor_version: 768 build_version: 0x3005",
            "08 81 02 10 80 06 18 85 60");
    written("device id", "DeviceId", R"(mcuId: "\x12\x34" storageId: "\xAB")", "0A 02 12 34 1A 01 AB");
    written("device id not UTF-8 checked", "DeviceId", R"(qspiFlashId: "\xC3\x28")", "12 02 C3 28");
    written("device id in envelope", "Response", R"(deviceId { mcuId: "\x01" })", "92 03 03 0A 01 01");
}

// The mode and the status are separate enums with separate numbers: controller adaptation is 2 as
// a mode to start but 6 as a reported status.
void TestCommandGolden::driverCommands_data()
{
    columns();
    written("output adaptation", "Command", "version: 1 calibrationStart { calibrationMode: OutputsOnly }",
            "08 01 82 0A 02 08 01");
    written("controller adaptation", "Command", "version: 1 calibrationStart { calibrationMode: ControlersOnly }",
            "08 01 82 0A 02 08 02");
    // FullAdaptation is the zero value, so a start request with an empty body asks for the full
    // adaptation.
    written("full adaptation", "Command", "version: 1 calibrationStart { calibrationMode: FullAdaptation }",
            "08 01 82 0A 00");
    written("dynamic", "DriverCalibrationStartReq", "calibrationMode: Dynamic", "08 03");
    written("status request", "Command", "version: 1 calibrationStatus {}", "08 01 8A 0A 00");
    written("status ControlerAdaptation", "Response", "version: 1 calibrationStatus { status: ControlerAdaptation }",
            "08 01 8A 0A 02 08 06");
    // Invalid is 0, hence an answer with no status at all reads as Invalid and not as a finished
    // or running state.
    written("status Invalid", "Response", "calibrationStatus { status: Invalid }", "8A 0A 00");
    written("status DynamicAdaptation", "DriverCalibrationStatusResp", "status: DynamicAdaptation", "08 08");
    written("status unlisted 9", "Response", "version: 1 calibrationStatus { status: 9 }", "08 01 8A 0A 02 08 09");
    written("start answer", "Response", "calibrationStart {}", "82 0A 00");
    // One message mixes two encodings: parameterId is zigzag encoded, so -4 is the single byte 07,
    // while controllerId is not, so -1 in the next row takes ten bytes.
    written("erase request", "DriverCalibrationEraseReq",
            "calibration: OutputAdaptation controllerId: 2 categoryId: 3 parameterId: -4", "08 01 10 02 18 03 20 07");
    written("erase negative controller", "DriverCalibrationEraseReq", "controllerId: -1",
            "10 FF FF FF FF FF FF FF FF FF 01");
    written("erase in envelope", "Command", "version: 1 calibrationErase { calibration: ControllerAdaptation }",
            "08 01 92 0A 02 08 02");
    written("erase answer", "Response", "calibrationErase {}", "92 0A 00");
}

// The value is zigzag encoded and doubles before it is written: 1000 becomes 2000 = 15 * 128 + 80,
// giving D0 0F. The ids are plain.
void TestCommandGolden::ioCommands_data()
{
    columns();
    written("value -1", "IoTunerSetInputParamReq", "inputId: 3 paramId: 5 value: -1", "08 03 10 05 18 01");
    written("value 1000", "IoTunerSetInputParamReq", "inputId: 3 paramId: 5 value: 1000", "08 03 10 05 18 D0 0F");
    written("in envelope", "Command", "version: 1 ioTunerSetInputParamReq { inputId: 3 paramId: 5 value: -1 }",
            "08 01 C2 0C 06 08 03 10 05 18 01");
    // A value of 0 is not sent, so the receiver has to treat a missing value as 0.
    written("switched off", "IoTunerSetInputParamReq", "inputId: 3 paramId: 5 value: 0", "08 03 10 05");
    written("no parameter number", "IoTunerSetInputParamReq", "inputId: 3 value: 1", "08 03 18 02");
    // 65296 is 0xFF10. Doubled it is 130592 = 7 * 16384 + 124 * 128 + 32, giving A0 FC 07.
    written("hexadecimal 0000FF10", "IoTunerSetInputParamReq", "inputId: 3 paramId: 5 value: 65296",
            "08 03 10 05 18 A0 FC 07");
    written("answer InputNotFound", "Response",
            "version: 1 ioTunerSetInputParamResp { inputId: 3 paramId: 5 status: InputNotFound }",
            "08 01 C2 0C 06 08 03 10 05 18 04");
    written("answer Ok", "Response", "version: 1 ioTunerSetInputParamResp { inputId: 3 paramId: 5 status: Ok }",
            "08 01 C2 0C 04 08 03 10 05");
    written("answer unlisted status", "IoTunerSetInputParamResp", "status: 7", "18 07");
}

// Command and Response number their members separately. The key 2A is the aesKey in a Command but
// the publicKey in a Response, so the bytes can be read only by someone who knows the direction.
void TestCommandGolden::bootloaderCommands_data()
{
    columns();
    written("main link reset", "Command", "version: 1 reset { index: 1 }", "08 01 4A 02 08 01");
    written("reset index 0", "Command", "version: 1 reset { index: 0 }", "08 01 4A 00");
    written("first ping", "Command", "version: 1 ping { seq_no: 1 }", "08 01 3A 02 08 01");
    written("second ping", "Command", "version: 1 ping { seq_no: 2 }", "08 01 3A 02 08 02");
    written("reset to bootloader", "Command", "version: 1 resetToBootloader {}", "08 01 12 00");
    written("firmware public key", "Command", R"(version: 1 firmwarePublicKey { data: "\x01" })", "08 01 1A 03 0A 01 01");
    written("encryption public key", "Command", R"(encryptionPublicKey { data: "\x02" })", "22 03 0A 01 02");
    written("aes key", "Command", R"(aesKey { data: "\x03\x04" })", "2A 04 0A 02 03 04");
    written("firmware data step", "Command", R"(command { data: "\xC3\x28" })", "32 04 0A 02 C3 28");
    written("module key request", "Command", "getModuleKey {}", "42 00");
    written("key exchange", "Command", R"(keyExchange { data: "\x05" })", "52 03 0A 01 05");
    written("pong", "Response", "version: 1 pong { seq_no: 7 }", "08 01 22 02 08 07");
    written("pong seq 0", "Response", "pong {}", "22 00");
    written("module key answer", "Response", R"(publicKey { serialNumber: "\x01\x02" keychain: "\x03" })",
            "2A 07 0A 02 01 02 12 01 03");
    written("key exchange answer", "Response", R"(keyExchange { commandResult: 1 publicKey: "\x09" })",
            "52 05 08 01 12 01 09");
    written("key exchange result -1", "KeyExchangeResponse", "commandResult: -1", "08 FF FF FF FF FF FF FF FF FF 01");
    written("loader erase", "LoaderCommands", "erase { size: 4096 }", "12 03 18 80 20");
    // The address 0x8000 is 2 * 16384, so its two lower groups are empty and appear as 80 80
    // before the 02. The length 9 is 2 + 4 + 3 bytes for index, address and data.
    written("loader write", "LoaderCommands", R"(write { index: 1 addr: 0x8000 data: "\x01" })",
            "1A 09 08 01 10 80 80 02 1A 01 01");
    written("loader empty reset", "LoaderCommands", "reset {}", "22 00");
    written("erase block", "EraseBlock", "index: 2 addr: 256 size: 1", "08 02 10 80 02 18 01");
}

// Each step carries its own 2A key and length, and repeated steps keep the order of the file.
void TestCommandGolden::firmwareFile_data()
{
    columns();
    written("empty file", "FirmwareFile", "", "");
    written("checkpoint step", "FirmwareCommand", "index: 7 checkpoint: true", "08 07 18 01");
    written("step with data", "FirmwareCommand", R"(index: 1 data: "\xAA\xBB")", "08 01 12 02 AA BB");
    written("whole file", "FirmwareFile",
            R"(version: 1 firmwarePublicKey: "\x01" encryptionPublicKey: "\x03" aesKey: "\x02" )"
            R"(commands { index: 1 data: "\xAA" } commands { index: 2 checkpoint: true })",
            "08 01 12 01 01 1A 01 03 22 01 02 2A 05 08 01 12 01 AA 2A 04 08 02 18 01");
    // A step with only default values still counts as an entry (2A 00), so the steps after it keep
    // their positions.
    written("empty step kept in list", "FirmwareFile", "commands {} commands { index: 1 }", "2A 00 2A 02 08 01");
}

void TestCommandGolden::pidCommands_data()
{
    columns();
    written("start", "Command", "version: 1 pidTunerStart {}", "08 01 C2 07 00");
    written("start answer", "Response", "version: 1 pidTunerStart { pidCount: 4 }", "08 01 C2 07 02 08 04");
    written("get controller 2", "Command", "version: 1 pidTunerGet { pidId: 2 }", "08 01 D2 07 02 08 02");
    // Gains and limits are not zigzag encoded, so a limit of -1 takes ten bytes. Both i and d are
    // 0 and missing: after 10 64 for p the next key is 28 for lowLimit.
    written("set", "PidTunerSetPidReq", "pidId: 3 p: 100 i: 0 d: 0 lowLimit: -1 highLimit: 500",
            "08 03 10 64 28 FF FF FF FF FF FF FF FF FF 01 30 F4 03");
    written("set in envelope", "Command", "version: 1 pidTunerSet { pidId: 1 d: 2 }", "08 01 CA 07 04 08 01 20 02");
    written("set answer", "Response", "pidTunerSet { pidId: 1 }", "CA 07 02 08 01");
    written("get answer", "PidTunerGetPidResp", "pidId: 1 i: -2 d: 3", "08 01 18 FE FF FF FF FF FF FF FF FF 01 20 03");
    written("controller 0", "PidTunerResetReq", "pidId: 0", "");
    written("reset request", "Command", "version: 1 pidTunerReset { pidId: 2 }", "08 01 DA 07 02 08 02");
    // The text form looks fields up by exact name, so the row must spell the member as Response
    // does, capital U included. The bytes hold only the number 123, the same as in the request.
    written("reset answer", "Response", "version: 1 pidTUnerReset { pidId: 2 }", "08 01 DA 07 02 08 02");
}

// Switching an override off sends just the input id, because false is the default. The value is
// zigzag encoded: -3 becomes 05.
void TestCommandGolden::virtualInputs_data()
{
    columns();
    written("set -3", "Command", "version: 1 virtualInputSet { virtualInputId: 4 virtualInputValue: -3 }",
            "08 01 FA 06 04 08 04 10 05");
    written("override on", "Command", "version: 1 virtualInputOverride { virtualInputId: 4 enableOverride: true }",
            "08 01 F2 06 04 08 04 10 01");
    written("override off", "Command", "version: 1 virtualInputOverride { virtualInputId: 4 enableOverride: false }",
            "08 01 F2 06 02 08 04");
    written("set 0", "VirtualInputSet", "virtualInputId: 4 virtualInputValue: 0", "08 04");
    written("set answer", "Response", "version: 1 virtualInputSet { virtualInputId: 4 }", "08 01 FA 06 02 08 04");
    written("override answer", "Response", "virtualInputOverride { virtualInputId: 1 }", "F2 06 02 08 01");
}

void TestCommandGolden::scopeCommands_data()
{
    columns();
    written("request", "Command", "version: 1 scopeDataReq { channel: 1 }", "08 01 E2 0D 02 08 01");
    written("block", "ScopeDataResp", "channel: 1 data: [1, -1, 64] sequenceNo: 7 timestamp: 300",
            "08 01 12 04 02 01 80 01 18 07 20 AC 02");
    written("block in envelope", "Response",
            "version: 1 scopeDataResp { channel: 1 data: [1, -1, 64] sequenceNo: 7 timestamp: 300 }",
            "08 01 E2 0D 0D 08 01 12 04 02 01 80 01 18 07 20 AC 02");
    // These are the limits of a single byte: -64 becomes 127 (7F) and 63 becomes 126 (7E). A
    // sample of 64 becomes 128 and takes two bytes, as in the block above.
    written("one byte per small sample", "ScopeDataResp", "channel: 1 data: [-64, 63]", "08 01 12 02 7F 7E");
    written("no samples", "ScopeDataResp", "channel: 2", "08 02");
    accepted("samples unpacked", "ScopeDataResp", "data: [1, -1]", "10 02 10 01");
}

void TestCommandGolden::commands_data()
{
    columns();
    written("empty command", "Command", "", "");
    written("version only", "Command", "version: 1", "08 01");
    written("fatal error", "Response", R"(version: 1 fatalError { message: "abc" })", "08 01 12 05 0A 03 61 62 63");
    written("fatal error empty", "Response", "fatalError {}", "12 00");
    written("fatal error details not UTF-8 checked", "Response", R"(fatalError { details: "\xC3\x28" })",
            "12 04 12 02 C3 28");
    written("fatal error non-ASCII text", "FatalError", R"(message: "\xC3\xA9")", "0A 02 C3 A9");
    // Members from 128 upwards take a two-byte key.
    written("key of kind 151", "Command", "readConfiguration {}", "BA 09 00");
    written("key of kind 220", "Response", "scopeDataResp {}", "E2 0D 00");
    written("enum member at 0 still written", "Response", "version: 1 result: ok", "08 01 18 00");
    // Parsing must not depend on the version coming first, although it is written first.
    accepted("version after the member", "Command", "version: 1 ping { seq_no: 1 }", "3A 02 08 01 08 01");
    // The first member, 100, is dropped as soon as member 17 is read, because a one-of holds one
    // member at a time. If it were kept, the comparison in check() would report it.
    accepted("last of two kinds wins", "Response", "candump { canId: 1 }", "A2 06 00 8A 01 02 08 01");
    // The same member read twice is merged, not replaced: the lists [1] and [2] are joined to [1,
    // 2].
    accepted("same kind twice merges", "Response", "loggerData { data: [1, 2] }", "B2 06 03 12 01 02 B2 06 03 12 01 04");
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file below is required
// because the class with Q_OBJECT is declared in this source file, not in a header.
QTEST_GUILESS_MAIN(TestCommandGolden)
#include "tst_command_golden.moc"
