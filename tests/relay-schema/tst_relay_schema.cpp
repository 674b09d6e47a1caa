// The relay messages between the update server and the suite, in the frames
// they travel in on the TCP stream.

#include <QtTest>

#include "SoftwareServer.pb.h"
#include "commands.pb.h"
#include "comm/Frame.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/stubs/logging.h>

#include <functional>

namespace gp = google::protobuf;

// QTest keeps row data in QVariant, so each function type used as a table column must be a
// declared metatype. The macro has to stand at global scope; the aliases below name these same
// types, so addColumn and QFETCH find them.
Q_DECLARE_METATYPE(std::function<void(SoftwareServerResponse *)>)
Q_DECLARE_METATYPE(std::function<void(SoftwareServerRequest *)>)

namespace {

using ResponseFill = std::function<void(SoftwareServerResponse *)>;
using RequestFill = std::function<void(SoftwareServerRequest *)>;

// fromHex skips characters that are not hex digits, so the spaces serve the reader: "1A 04"
// becomes two bytes. A mistyped letter outside A to F is dropped just as quietly.
QByteArray hex(const char *spaced)
{
    return QByteArray::fromHex(QByteArray(spaced));
}

// Passing the size keeps zero bytes inside the string, where a plain C string would end at the
// first one.
QByteArray toBytes(const std::string &s)
{
    return QByteArray(s.data(), int(s.size()));
}

// The answer to a request the suite cannot execute: the GCU's own refusal of
// a command it could not decode.
void fillDecodeError(SoftwareServerResponse *r)
{
    // The refusal is itself a serialized message, carried as opaque bytes in the data field. It
    // comes out as 18 05, which is field 3 with the value 5.
    Response gcu;
    gcu.set_result(commandDecodeError);
    r->mutable_receivepacketfromgcu()->set_data(gcu.SerializeAsString());
}

// The log handler is a plain function pointer and can carry no state, so what it catches is kept
// here. A test that reads the list must clear it first.
QStringList capturedLog;
void captureLog(gp::LogLevel level, const char *, int, const std::string &message)
{
    if (level >= gp::LOGLEVEL_ERROR)
        capturedLog << QString::fromStdString(message);
}

} // namespace

// Qt Test runs each private slot as a test, and a slot whose name ends in _data fills the table
// for the slot it is named after. The rows expect exact bytes worked out by hand, so an encoder
// and a decoder that are wrong in the same way cannot hide each other.
class TestRelaySchema : public QObject
{
    Q_OBJECT

private slots:
    void schemaShape();
    void responseFrames_data();
    void responseFrames();
    void requestFrames_data();
    void requestFrames();
    void requestParse_data();
    void requestParse();
    void streamOfRequests();
    void invalidUtf8Serialized();
};

void TestRelaySchema::schemaShape()
{
    const gp::FileDescriptor *fd = gp::DescriptorPool::generated_pool()->FindFileByName("SoftwareServer.proto");
    QVERIFY(fd);
    // The expected bytes further down rest on proto3 rules: a plain field holding zero or an empty
    // string is not written, and string fields must be valid UTF-8.
    QCOMPARE(fd->syntax(), gp::FileDescriptor::SYNTAX_PROTO3);
    QVERIFY(fd->package().empty());
    // The schema imports nothing, so GCU messages do not appear in it as types; they pass through
    // as bytes fields.
    QCOMPARE(fd->dependency_count(), 0);
    QCOMPARE(fd->service_count(), 0);

    QCOMPARE(fd->enum_type_count(), 1);
    const gp::EnumDescriptor *result = fd->enum_type(0);
    QCOMPARE(result->name(), std::string("Result"));
    QCOMPARE(result->value_count(), 2);
    QCOMPARE(result->FindValueByName("Ok")->number(), 0);
    QCOMPARE(result->FindValueByName("Error")->number(), 1);

    // The one-of cases are the field numbers, and name the payloads.
    struct Case { const char *message; const char *oneof; int number; const char *field; const char *type; };
    // A request and its answer share a case number in the two envelopes, even for number 3, where
    // the names differ.
    const Case cases[] = {
        { "SoftwareServerRequest", "req", 1, "getSerialNumber", "GetSerialNumberReq" },
        { "SoftwareServerRequest", "req", 2, "getFirmwareVersion", "GetFirmwareVersionsReq" },
        { "SoftwareServerRequest", "req", 3, "sendPacketToGcu", "SendPacketToGcu" },
        { "SoftwareServerRequest", "req", 4, "reconnect", "ReconnectReq" },
        { "SoftwareServerRequest", "req", 5, "connect", "ConnectReq" },
        { "SoftwareServerRequest", "req", 6, "showMessage", "ShowMessageReq" },
        { "SoftwareServerResponse", "resp", 1, "getSerialNumber", "GetSerialNumberResp" },
        { "SoftwareServerResponse", "resp", 2, "getFirmwareVersion", "GetFirmwareVersionsResp" },
        { "SoftwareServerResponse", "resp", 3, "receivePacketFromGcu", "ReceivePacketFromGcu" },
        { "SoftwareServerResponse", "resp", 4, "reconnect", "ReconnectResp" },
        { "SoftwareServerResponse", "resp", 5, "connect", "ConnectResp" },
        { "SoftwareServerResponse", "resp", 6, "showMessage", "ShowMessageResp" },
    };
    for (const Case &c : cases) {
        const gp::Descriptor *d = fd->FindMessageTypeByName(c.message);
        QVERIFY(d);
        // With six rows for each envelope and exactly six fields, a seventh case cannot be added
        // to the schema without failing here.
        QCOMPARE(d->field_count(), 6);
        QCOMPARE(d->oneof_decl_count(), 1);
        const gp::FieldDescriptor *f = d->FindFieldByNumber(c.number);
        QVERIFY2(f, c.field);
        QCOMPARE(f->name(), std::string(c.field));
        QCOMPARE(f->containing_oneof()->name(), std::string(c.oneof));
        // The full name equals the bare type name because the package was checked to be empty
        // above.
        QCOMPARE(f->message_type()->full_name(), std::string(c.type));
    }

    // Fields of the payloads: number name type, in declaration order.
    struct Payload { const char *message; const char *fields; };
    // An empty string stands for a message without fields. ConnectResp starts at number 2, and
    // that gap is part of the wire format.
    const Payload payloads[] = {
        { "GetSerialNumberReq", "" },
        { "GetSerialNumberResp", "1 serialNo string,2 deviceMode enum,3 deviceUsbVID uint32,4 deviceUsbPID uint32" },
        { "FirmwareVersion", "1 version string" },
        { "GetFirmwareVersionsReq", "1 firmwareVersions repeated message" },
        { "GetFirmwareVersionsResp", "1 version string" },
        { "SendPacketToGcu", "1 timestamp uint32,2 data bytes,3 progress int32,4 progressTotal int32" },
        { "ReceivePacketFromGcu", "1 timestamp uint32,2 data bytes,3 progress int32,4 progressTotal int32" },
        { "ReconnectReq", "" },
        { "ReconnectResp", "" },
        { "ConnectReq", "1 serialNo string" },
        { "ConnectResp", "2 result enum" },
        { "ShowMessageReq", "1 messageTitle string,2 messageText string,3 messageInformativeText string,4 messageIcon enum,"
                            "5 messageButtons repeated enum,6 defaultButton enum,7 escapeButton enum" },
        { "ShowMessageResp", "1 clickedButton enum" },
    };
    for (const Payload &p : payloads) {
        const gp::Descriptor *d = fd->FindMessageTypeByName(p.message);
        QVERIFY2(d, p.message);
        QStringList fields;
        // Going by index gives declaration order, so reordering fields in the schema fails here
        // even though the wire bytes would not change.
        for (int i = 0; i < d->field_count(); ++i) {
            const gp::FieldDescriptor *f = d->field(i);
            // "repeated " brings its own trailing space, so a singular field gets no double blank:
            // "1 version string" against "5 messageButtons repeated enum". The type is the general
            // kind, such as enum or message, not the name of the type referred to.
            fields << QStringLiteral("%1 %2 %3%4").arg(f->number()).arg(QString::fromStdString(f->name()),
                                                      f->is_repeated() ? QStringLiteral("repeated ") : QString(),
                                                      QString::fromLatin1(f->type_name()));
        }
        QCOMPARE(fields.join(QLatin1Char(',')), QString::fromLatin1(p.fields));
    }
    // Thirteen payloads and two envelopes make 15. A new top-level message fails here until the
    // count is raised, which is the moment to give it a row above.
    QCOMPARE(fd->message_type_count(), 15);

    // The table above says no more than "enum", so the exact type is checked here. A pool holds
    // one descriptor per type, which makes comparing pointers enough.
    QCOMPARE(GetSerialNumberResp::descriptor()->FindFieldByName("deviceMode")->enum_type(), GetSerialNumberResp_DeviceMode_descriptor());
    QCOMPARE(ConnectResp::descriptor()->FindFieldByName("result")->enum_type(), Result_descriptor());
    // Packed means that the buttons share one length-delimited entry, 2A 02 01 04 for buttons 1
    // and 4, instead of having a tag each.
    QVERIFY(ShowMessageReq::descriptor()->FindFieldByName("messageButtons")->is_packed());
    QCOMPARE(int(GetSerialNumberResp::LegacyMode), 0);
    QCOMPARE(int(GetSerialNumberResp::BootloaderMode), 1);
    QCOMPARE(int(GetSerialNumberResp::ApplicationMode), 2);

    // Icon numbers are the message box's, declared in another order.
    const gp::EnumDescriptor *icon = ShowMessageReq_Icon_descriptor();
    // Joining name and number in declaration order pins both at once: Question is second in the
    // list but has the number 4.
    QStringList iconValues;
    for (int i = 0; i < icon->value_count(); ++i)
        iconValues << QStringLiteral("%1=%2").arg(QString::fromStdString(icon->value(i)->name())).arg(icon->value(i)->number());
    QCOMPARE(iconValues.join(QLatin1Char(',')), QStringLiteral("NoIcon=0,Question=4,Information=1,Warning=2,Critical=3"));

    // The two button enums are separate types with the same 19 values.
    const char *buttons[] = { "bNoButton", "bOk", "bOpen", "bSave", "bCancel", "bClose", "bDiscard", "bApply", "bReset",
                              "bRestoreDefaults", "bHelp", "bSaveAll", "bYes", "bYesToAll", "bNo", "bNoToAll", "bAbort",
                              "bRetry", "bIgnore" };
    QVERIFY(ShowMessageReq_Buttons_descriptor() != ShowMessageResp_Buttons_descriptor());
    for (const gp::EnumDescriptor *e : { ShowMessageReq_Buttons_descriptor(), ShowMessageResp_Buttons_descriptor() }) {
        QCOMPARE(e->value_count(), 19);
        for (int i = 0; i < 19; ++i) {
            QCOMPARE(e->value(i)->name(), std::string(buttons[i]));
            // Position and number agree, so bCancel is 4 and bYes is 12, the 0C in the frame of
            // the "message box, yes" row.
            QCOMPARE(e->value(i)->number(), i);
        }
    }
}

void TestRelaySchema::responseFrames_data()
{
    // The type of a streamed value must match its column exactly, which is why each lambda is
    // wrapped in ResponseFill. The column names are what QFETCH looks up.
    QTest::addColumn<ResponseFill>("fill");
    QTest::addColumn<QByteArray>("frame");

    // Reading the frame: 06 00 00 00 is the payload length, low byte first. 1A is field 3 with a
    // length, here 4; 12 02 is the data field with two bytes; 18 05 is the GCU response.
    QTest::newRow("decode error") << ResponseFill(fillDecodeError) << hex("06 00 00 00 1A 04 12 02 18 05");
    QTest::newRow("serial number, bootloader") << ResponseFill([](SoftwareServerResponse *r) {
        GetSerialNumberResp *s = r->mutable_getserialnumber();
        // An empty string is not written, so the inner message starts directly with 10 01, the
        // device mode.
        s->set_serialno("");
        s->set_devicemode(GetSerialNumberResp::BootloaderMode);
        // Varints carry seven bits per byte, lowest first, with the top bit set while more follow.
        // 0x04D8 is 1240, that is 9 * 128 + 0x58, and becomes D8 09; 0xEEEF needs three bytes, EF
        // DD 03.
        s->set_deviceusbvid(0x04D8);
        s->set_deviceusbpid(0xEEEF);
    }) << hex("0B 00 00 00 0A 09 10 01 18 D8 09 20 EF DD 03");
    QTest::newRow("serial number, application") << ResponseFill([](SoftwareServerResponse *r) {
        GetSerialNumberResp *s = r->mutable_getserialnumber();
        s->set_serialno("A1");
        s->set_devicemode(GetSerialNumberResp::ApplicationMode);
        s->set_deviceusbvid(0x04D8);
        s->set_deviceusbpid(0xEEF0);
    }) << hex("0F 00 00 00 0A 0D 0A 02 41 31 10 02 18 D8 09 20 F0 DD 03");
    QTest::newRow("chosen version") << ResponseFill([](SoftwareServerResponse *r) {
        r->mutable_getfirmwareversion()->set_version("2.1");
    }) << hex("07 00 00 00 12 05 0A 03 32 2E 31");
    QTest::newRow("relayed GCU frame") << ResponseFill([](SoftwareServerResponse *r) {
        // The explicit length of 4 keeps the final zero byte, which a C string would lose.
        r->mutable_receivepacketfromgcu()->set_data(std::string("\x08\x01\x22\x00", 4));
    }) << hex("08 00 00 00 1A 06 12 04 08 01 22 00");
    // Calling the mutable accessor is enough to select the case. The empty message is still
    // written, as a tag and a zero length.
    QTest::newRow("reconnect") << ResponseFill([](SoftwareServerResponse *r) { r->mutable_reconnect(); })
                               << hex("02 00 00 00 22 00");
    QTest::newRow("message box, no mapped button") << ResponseFill([](SoftwareServerResponse *r) {
        // bNoButton is zero and is left out, but the case itself remains as 32 00, so this answer
        // stays distinct from a response with nothing set.
        r->mutable_showmessage()->set_clickedbutton(ShowMessageResp::bNoButton);
    }) << hex("02 00 00 00 32 00");
    QTest::newRow("message box, yes") << ResponseFill([](SoftwareServerResponse *r) {
        r->mutable_showmessage()->set_clickedbutton(ShowMessageResp::bYes);
    }) << hex("04 00 00 00 32 02 08 0C");
    QTest::newRow("connect error") << ResponseFill([](SoftwareServerResponse *r) {
        r->mutable_connect()->set_result(Error);
    }) << hex("04 00 00 00 2A 02 10 01");
    // No case gives an empty payload, and the frame is then just its four length bytes.
    QTest::newRow("nothing set") << ResponseFill([](SoftwareServerResponse *) {}) << hex("00 00 00 00");
}

// The suite's answers leave as exactly these frames, and read back equal.
void TestRelaySchema::responseFrames()
{
    QFETCH(ResponseFill, fill);
    QFETCH(QByteArray, frame);

    SoftwareServerResponse response;
    fill(&response);
    // Comparing spaced hex text makes a mismatch readable in the test output.
    QCOMPARE(Frame::encode(response).toHex(' '), frame.toHex(' '));

    SoftwareServerResponse back;
    QString error;
    QVERIFY2(Frame::decodeMessage(frame, &back, &error), qPrintable(error));
    // Generated messages have no equality operator, so their serialized forms are compared
    // instead.
    QCOMPARE(back.SerializeAsString(), response.SerializeAsString());
    QCOMPARE(back.resp_case(), response.resp_case());
}

void TestRelaySchema::requestFrames_data()
{
    QTest::addColumn<RequestFill>("fill");
    QTest::addColumn<QByteArray>("frame");

    // The timestamp stays zero and is therefore absent: the inner message begins with 12, the data
    // field.
    QTest::newRow("packet to GCU") << RequestFill([](SoftwareServerRequest *r) {
        SendPacketToGcu *p = r->mutable_sendpackettogcu();
        p->set_data("xyz");
        p->set_progress(3);
        p->set_progresstotal(10);
    }) << hex("0B 00 00 00 1A 09 12 03 78 79 7A 18 03 20 0A");
    QTest::newRow("serial number") << RequestFill([](SoftwareServerRequest *r) { r->mutable_getserialnumber(); })
                                   << hex("02 00 00 00 0A 00");
    QTest::newRow("versions offered") << RequestFill([](SoftwareServerRequest *r) {
        GetFirmwareVersionsReq *v = r->mutable_getfirmwareversion();
        // Each version is a message of its own with tag 0A and length 5, in the order added. Two
        // entries of seven bytes give the inner length 0E.
        v->add_firmwareversions()->set_version("1.2");
        v->add_firmwareversions()->set_version("1.1");
    }) << hex("10 00 00 00 12 0E 0A 05 0A 03 31 2E 32 0A 05 0A 03 31 2E 31");
    QTest::newRow("reconnect") << RequestFill([](SoftwareServerRequest *r) { r->mutable_reconnect(); })
                               << hex("02 00 00 00 22 00");
    QTest::newRow("connect") << RequestFill([](SoftwareServerRequest *r) { r->mutable_connect()->set_serialno("S"); })
                             << hex("05 00 00 00 2A 03 0A 01 53");
    QTest::newRow("message box") << RequestFill([](SoftwareServerRequest *r) {
        // The two text fields left unset do not appear: after the title, 0A 01 54, comes the icon,
        // 20 04.
        ShowMessageReq *m = r->mutable_showmessage();
        m->set_messagetitle("T");
        m->set_messageicon(ShowMessageReq::Question);
        m->add_messagebuttons(ShowMessageReq::bOk);
        m->add_messagebuttons(ShowMessageReq::bCancel);
        m->set_defaultbutton(ShowMessageReq::bOk);
        m->set_escapebutton(ShowMessageReq::bCancel);
    }) << hex("0F 00 00 00 32 0D 0A 01 54 20 04 2A 02 01 04 30 01 38 04");
}

void TestRelaySchema::requestFrames()
{
    QFETCH(RequestFill, fill);
    QFETCH(QByteArray, frame);

    SoftwareServerRequest request;
    fill(&request);
    QCOMPARE(Frame::encode(request).toHex(' '), frame.toHex(' '));

    SoftwareServerRequest back;
    QVERIFY(Frame::decodeMessage(frame, &back));
    QCOMPARE(back.SerializeAsString(), request.SerializeAsString());
}

// These payloads come without the four length bytes. The kind is the number of the selected case,
// 0 for none, and the first word of check picks the comparison made in requestParse.
void TestRelaySchema::requestParse_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("check");

    QTest::newRow("empty request") << QByteArray() << true << 0 << QString();
    QTest::newRow("buttons packed") << hex("32 04 2A 02 01 04") << true << 6 << "buttons 1,4";
    // A parser must take repeated numbers in either form: 28 is a single button, 2A a packed run.
    // Mixed forms append in wire order.
    QTest::newRow("buttons unpacked") << hex("32 04 28 01 28 04") << true << 6 << "buttons 1,4";
    QTest::newRow("buttons mixed") << hex("32 05 28 01 2A 01 04") << true << 6 << "buttons 1,4";
    // Enums in proto3 are open, so a number without a name parses and is kept as it is.
    QTest::newRow("icon not listed") << hex("32 02 20 09") << true << 6 << "icon 9";
    QTest::newRow("button not listed") << hex("32 02 30 63") << true << 6 << "default 99";
    QTest::newRow("title not UTF-8") << hex("32 03 0A 01 FF") << false << 0 << QString();
    // C3 announces a two-byte character, but 28 is not a continuation byte, so the whole parse
    // fails.
    QTest::newRow("informative text not UTF-8") << hex("32 04 1A 02 C3 28") << false << 0 << QString();
    QTest::newRow("serial number not UTF-8") << hex("2A 03 0A 01 80") << false << 0 << QString();
    QTest::newRow("offered version not UTF-8") << hex("12 05 0A 03 0A 01 FE") << false << 0 << QString();
    QTest::newRow("UTF-8 title") << hex("32 04 0A 02 C3 A9") << true << 6 << QString::fromUtf8("title \xC3\xA9");
    // 38 is field 7, which the envelope does not have. It is skipped and the reconnect case after
    // it still counts; in the next row field 7 stands alone, so the parse succeeds with no case
    // selected.
    QTest::newRow("unknown field skipped") << hex("38 01 22 00") << true << 4 << QString();
    QTest::newRow("unknown case number") << hex("3A 00") << true << 0 << QString();
    QTest::newRow("two cases, last wins") << hex("0A 00 22 00") << true << 4 << QString();
    // The length 09 promises nine bytes, but three follow.
    QTest::newRow("truncated") << hex("1A 09 12 03 78") << false << 0 << QString();
    // The same kind of bytes that fail in a string are accepted here, because data is a bytes
    // field and is not checked for UTF-8.
    QTest::newRow("packet bytes not UTF-8") << hex("1A 05 12 03 FF FE FD") << true << 3 << "data fffefd";
}

// What the suite makes of a server payload; a kind of 0 with a good parse,
// or a failed parse, is what gets the decode-error answer.
void TestRelaySchema::requestParse()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, ok);
    QFETCH(int, kind);
    QFETCH(QString, check);

    SoftwareServerRequest request;
    QCOMPARE(request.ParseFromString(payload.toStdString()), ok);
    // After a failed parse the message content means nothing, so no further column is looked at.
    if (!ok)
        return;
    QCOMPARE(int(request.req_case()), kind);
    if (check.startsWith(QLatin1String("buttons "))) {
        QStringList got;
        for (int b : request.showmessage().messagebuttons())
            got << QString::number(b);
        QCOMPARE(got.join(QLatin1Char(',')), check.mid(8));
        // Whichever form came in, packed, unpacked or mixed, the message is written back packed.
        QCOMPARE(request.showmessage().SerializeAsString(), hex("2A 02 01 04").toStdString());
    } else if (check.startsWith(QLatin1String("icon "))) {
        QCOMPARE(int(request.showmessage().messageicon()), check.mid(5).toInt());
        // Dropping the envelope's tag and length, 32 02, leaves 20 09: the unlisted icon number
        // survives being written again.
        QCOMPARE(request.showmessage().SerializeAsString(), payload.mid(2).toStdString());
    } else if (check.startsWith(QLatin1String("default "))) {
        QCOMPARE(int(request.showmessage().defaultbutton()), check.mid(8).toInt());
    } else if (check.startsWith(QLatin1String("title "))) {
        QCOMPARE(QString::fromStdString(request.showmessage().messagetitle()), check.mid(6));
    } else if (check.startsWith(QLatin1String("data "))) {
        QCOMPARE(QByteArray::fromStdString(request.sendpackettogcu().data()).toHex(), check.mid(5).toLatin1());
    }
}

// Requests arrive on a byte stream in arbitrary pieces: each is taken once
// complete, in order, whatever the cuts.
void TestRelaySchema::streamOfRequests()
{
    SoftwareServerRequest first;
    first.mutable_sendpackettogcu()->set_data("xyz");
    SoftwareServerRequest second;
    second.mutable_reconnect();
    // The frames take 11, 4 and 6 bytes. The empty request in the middle checks that a zero-length
    // payload is delivered as a frame and not mistaken for missing data.
    const QByteArray stream = Frame::encode(first) + Frame::encode(SoftwareServerRequest()) + Frame::encode(second);

    // Both pieces always hold at least one byte. The cuts from 1 to 20 fall inside length
    // prefixes, inside payloads and exactly between frames, at 11 and 15.
    for (int cut = 1; cut < stream.size(); ++cut) {
        Frame::Reader reader;
        QList<SoftwareServerRequest::ReqCase> kinds;
        for (const QByteArray &piece : { stream.left(cut), stream.mid(cut) }) {
            reader.append(piece);
            QByteArray payload;
            // One append can complete several frames, so the reader is drained before the next
            // piece. With a cut at 1, the first piece yields nothing and the second yields all
            // three.
            while (reader.next(&payload) == Frame::Reader::FrameReady) {
                SoftwareServerRequest r;
                QVERIFY(r.ParseFromArray(payload.constData(), payload.size()));
                kinds << r.req_case();
            }
        }
        // The extra parentheses keep the commas of the braced list from being read as macro
        // arguments.
        QCOMPARE(kinds, (QList<SoftwareServerRequest::ReqCase>{ SoftwareServerRequest::kSendPacketToGcu,
                                                                 SoftwareServerRequest::REQ_NOT_SET,
                                                                 SoftwareServerRequest::kReconnect }));
        QCOMPARE(reader.buffered(), 0);
    }
}

// A serial number that is not UTF-8 still goes out, with an error naming the field.
void TestRelaySchema::invalidUtf8Serialized()
{
    capturedLog.clear();
    // The handler applies to the whole process. It is put back before the checks, because a
    // failing check returns from the function at once and would leave captureLog installed.
    gp::LogHandler *previous = gp::SetLogHandler(&captureLog);
    SoftwareServerResponse response;
    // The setter takes the byte without complaint; the UTF-8 check happens while serializing,
    // where it logs an error but still writes the field. Parsing the same kind of content fails
    // instead.
    response.mutable_getserialnumber()->set_serialno("\xFF");
    const std::string bytes = response.SerializeAsString();
    gp::SetLogHandler(previous);

    QCOMPARE(toBytes(bytes).toHex(' '), hex("0A 03 0A 01 FF").toHex(' '));
    QVERIFY2(capturedLog.join(QLatin1Char('\n')).contains(QLatin1String("GetSerialNumberResp.serialNo")),
             qPrintable(capturedLog.join(QLatin1Char('\n'))));
}

// This main creates a QCoreApplication, so the tests run without a display. The moc include after
// it is needed because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestRelaySchema)
#include "tst_relay_schema.moc"
