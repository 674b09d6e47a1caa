// The small helpers beside the command schema: configuration segment numbers
// and the read-back comparison, and the reading of the GCU's firmware id.

#include "comm/ConfigSegments.h"
#include "comm/FirmwareIdentity.h"
#include "comm/Frame.h"

#include <QtTest>

#include "commands.pb.h"

namespace {

// The length is passed explicitly because the images compared here contain zero bytes: built from
// a plain C string, 02 00 00 00 08 01 would end after its first byte.
std::string bytes(const QByteArray &data)
{
    return std::string(data.constData(), std::size_t(data.size()));
}

QByteArray serialized(const google::protobuf::Message &message)
{
    // As in bytes(), the length travels with the data. Fields at their proto3 default are not
    // written, so a message with nothing but defaults gives an empty array.
    std::string out;
    message.SerializeToString(&out);
    return QByteArray(out.data(), int(out.size()));
}

// Shaped like the link's accepted-version entry: a pair of two integers.
struct VersionPair {
    // findAccepted() reads its table through these two members. The rows are brace-initialised, so
    // the order matters: in {257, 768} the first number is the major version.
    int majorVersion;
    int minorVersion;
};

} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data, and once if there
// is none. Renaming one of such a pair without the other breaks the link, and column names and
// types must match the QFETCH calls.
class TestCommandHelpers : public QObject {
    Q_OBJECT

private slots:
    void framedRequests_data();
    void framedRequests();
    void segmentRequests_data();
    void segmentRequests();
    void readBackMatches_data();
    void readBackMatches();
    void readBackOfAnAnswer();
    void versionText_data();
    void versionText();
    void findAccepted_data();
    void findAccepted();
    void firmwareAnswerRoad();
};

// Requests as they leave on the serial link: length first, little-endian.
void TestCommandHelpers::framedRequests_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("frame");
    Command reset;
    reset.set_version(1);
    reset.mutable_reset()->set_index(1);
    // The four length bytes count only the payload, here 6. Then 08 01 is the version, 4A is key 9
    // * 8 + 2 for member 9, 02 its length and 08 01 the index.
    QTest::newRow("reset") << serialized(reset) << QByteArray::fromHex("06000000 08014A020801");
    Command firmwareId;
    firmwareId.set_version(1);
    // Calling the mutable accessor is enough to select a member without fields. It goes out as key
    // and zero length: 51 * 8 + 2 = 410, written as 9A 03, then 00.
    firmwareId.mutable_getfirmwareid();
    QTest::newRow("firmware id") << serialized(firmwareId) << QByteArray::fromHex("05000000 08019A0300");
    Response decodeError;
    decodeError.set_result(commandDecodeError);
    // The version is not set and so is absent from the bytes. What remains is 18 (member 3,
    // varint) and 05, the number of commandDecodeError.
    QTest::newRow("decode error answer") << serialized(decodeError) << QByteArray::fromHex("02000000 1805");
}

void TestCommandHelpers::framedRequests()
{
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, frame);
    QCOMPARE(Frame::encode(payload).toHex(' '), frame.toHex(' '));
}

// The named segments as they go out in the upload's requests.
void TestCommandHelpers::segmentRequests_data()
{
    QTest::addColumn<int>("segment");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("wire");
    // Key C2 09 is 152 * 8 + 2 = 1218. The payload is empty because a segment number of 0 is a
    // proto3 default and is left out, so a peer must read a missing segment as the user segment.
    QTest::newRow("erase user") << SEGMENT_USER << "erase" << QByteArray::fromHex("0801C20900");
    QTest::newRow("erase template") << SEGMENT_TEMPLATE << "erase" << QByteArray::fromHex("0801C209020806");
    QTest::newRow("read user") << SEGMENT_USER << "read" << QByteArray::fromHex("0801BA0900");
    QTest::newRow("read template") << SEGMENT_TEMPLATE << "read" << QByteArray::fromHex("0801BA09020806");
    QTest::newRow("calibration") << SEGMENT_CALIBRATION << "read" << QByteArray::fromHex("0801BA09020807");
}

void TestCommandHelpers::segmentRequests()
{
    QFETCH(int, segment);
    QFETCH(QString, operation);
    QFETCH(QByteArray, wire);
    Command command;
    command.set_version(1);
    // Only "erase" is told apart; another word builds a read request, and a mistyped row then
    // shows up as a wrong key in the comparison.
    if (operation == QLatin1String("erase"))
        command.mutable_eraseconfiguration()->set_segment(segment);
    else
        command.mutable_readconfiguration()->set_segment(segment);
    QCOMPARE(serialized(command).toHex(' '), wire.toHex(' '));
}

void TestCommandHelpers::readBackMatches_data()
{
    QTest::addColumn<QByteArray>("read");
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<bool>("matches");
    QTest::addColumn<bool>("dropped");

    const QByteArray image = QByteArray::fromHex("020000000801");
    QTest::newRow("same bytes") << image << image << true << false;
    // Exactly four extra bytes are taken for a checksum and left out of the comparison. Their
    // value is not checked, as the arbitrary AA BB CC DD shows; one, two, three or five extra
    // bytes are a mismatch.
    QTest::newRow("with checksum") << image + QByteArray::fromHex("AABBCCDD") << image << true << true;
    QTest::newRow("1 byte more") << image + QByteArray::fromHex("AA") << image << false << false;
    QTest::newRow("2 bytes more") << image + QByteArray::fromHex("AABB") << image << false << false;
    QTest::newRow("3 bytes more") << image + QByteArray::fromHex("AABBCC") << image << false << false;
    QTest::newRow("5 bytes more") << image + QByteArray::fromHex("AABBCCDDEE") << image << false << false;
    QTest::newRow("1 byte short") << image.left(5) << image << false << false;
    QTest::newRow("read empty") << QByteArray() << image << false << false;
    QTest::newRow("last byte differs") << QByteArray::fromHex("020000000802") << image << false << false;
    QTest::newRow("differs after a zero byte") << QByteArray::fromHex("020000010801") << image << false << false;
    // The dropped flag follows from the lengths alone: 10 bytes read against 6 written sets it,
    // although the bodies differ and the verdict is false.
    QTest::newRow("with checksum, body differs")
        << QByteArray::fromHex("020000000802AABBCCDD") << image << false << true;
    // The image's own last 4 bytes are not a checksum: same length means all compared.
    QTest::newRow("checksum-like tail of same length")
        << QByteArray::fromHex("02000000AABB") << image << false << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << true << false;
    QTest::newRow("empty image, checksum only") << QByteArray::fromHex("01020304") << QByteArray() << true << true;
}

void TestCommandHelpers::readBackMatches()
{
    QFETCH(QByteArray, read);
    QFETCH(QByteArray, image);
    QFETCH(bool, matches);
    QFETCH(bool, dropped);
    // Starting from the opposite of the expected value proves that the function writes the flag in
    // both cases; a flag left alone would fail the row.
    bool checksumDropped = !dropped;
    QCOMPARE(ConfigSegments::readBackMatches(bytes(read), bytes(image), &checksumDropped), matches);
    QCOMPARE(checksumDropped, dropped);
    // The flag pointer may be omitted, and that must not alter the verdict.
    QCOMPARE(ConfigSegments::readBackMatches(bytes(read), bytes(image)), matches);
}

// A read answer as it comes off the link, compared with the image that was written.
void TestCommandHelpers::readBackOfAnAnswer()
{
    Response response;
    // Member 151 holds 0C = 12 bytes: 1A 0A announces ten data bytes, which are the six of the
    // image and four more. No segment is present, so it reads as 0.
    QVERIFY(response.ParseFromString(bytes(QByteArray::fromHex("0801BA090C1A0A020000000801AABBCCDD"))));
    QCOMPARE(response.resp_case(), Response::kReadConfiguration);
    const std::string image = bytes(QByteArray::fromHex("020000000801"));
    QVERIFY(ConfigSegments::readBackMatches(response.readconfiguration().data(), image));
    // With one zero byte appended the image has 7 bytes, so the 10 bytes read are only 3 longer
    // and no longer count as image plus checksum.
    QVERIFY(!ConfigSegments::readBackMatches(response.readconfiguration().data(), image + '\x00'));
}

void TestCommandHelpers::versionText_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<uint>("build");
    QTest::addColumn<QString>("text");

    // Each number carries two bytes, high one first: 257 is 0x0101 and gives "1.1", 768 is 0x0300
    // and gives "3" and "0" with no separator between them.
    QTest::newRow("1.1.3 sub 0") << 257u << 768u << 0u << "1.1.30";
    // 0x3005 splits into 0x2000 for the "test-" prefix, 0x1000 for the "b" between the two minor
    // bytes, and the low 12 bits, 5, for the "-5" suffix. Low bits of zero give no suffix.
    QTest::newRow("test b build 5") << 257u << 768u << 0x3005u << "test-1.1.3b0-5";
    QTest::newRow("sub-release 1") << 257u << 0x0D01u << 0u << "1.1.131";
    QTest::newRow("b marker only") << 257u << 768u << 0x1000u << "1.1.3b0";
    QTest::newRow("test marker only") << 257u << 768u << 0x2000u << "test-1.1.30";
    QTest::newRow("largest build number") << 257u << 768u << 0x0FFFu << "1.1.30-4095";
    QTest::newRow("other build bits ignored") << 257u << 768u << 0xC000u << "1.1.30";
    QTest::newRow("bits above 15 ignored") << 0x10101u << 0xFF0300u << 0u << "1.1.30";
    QTest::newRow("all zero") << 0u << 0u << 0u << "0.0.00";
    QTest::newRow("bytes at 255") << 0xFFFFu << 0xFFFFu << 1u << "255.255.255255-1";
}

void TestCommandHelpers::versionText()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(uint, build);
    QFETCH(QString, text);
    QCOMPARE(FirmwareIdentity::versionText(major, minor, build), text);

    FirmwareId id;
    id.set_major_version(major);
    id.set_minor_version(minor);
    id.set_build_version(build);
    QCOMPARE(FirmwareIdentity::versionText(id), text);
}

void TestCommandHelpers::findAccepted_data()
{
    QTest::addColumn<uint>("major");
    QTest::addColumn<uint>("minor");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("name");

    QTest::newRow("listed pair") << 256u << 3329u << true << "1.0.13-1";
    QTest::newRow("not listed") << 256u << 2560u << false << QString();
    QTest::newRow("low byte of minor differs") << 257u << 770u << false << QString();
    // Both numbers occur in the table, but in different entries; they must match within one entry.
    QTest::newRow("major differs") << 256u << 768u << false << QString();
    // versionText() ignores the bits above 15, but the lookup compares whole numbers. This pair
    // would be shown as 1.1.30 and is still refused.
    QTest::newRow("bits above the version bytes count") << 0x10101u << 768u << false << QString();
    QTest::newRow("first name in key order") << 257u << 1024u << true << "1.1.4";
}

void TestCommandHelpers::findAccepted()
{
    QFETCH(uint, major);
    QFETCH(uint, minor);
    QFETCH(bool, accepted);
    QFETCH(QString, name);

    QMap<QString, VersionPair> table;
    // Inserted out of key order on purpose: the key order decides among equal pairs.
    table.insert(QStringLiteral("1.1.4-z"), {257, 1024});
    table.insert(QStringLiteral("1.1.4"), {257, 1024});
    table.insert(QStringLiteral("1.0.13"), {256, 3328});
    table.insert(QStringLiteral("1.0.13-1"), {256, 3329});
    table.insert(QStringLiteral("1.1.3"), {257, 768});
    table.insert(QStringLiteral("1.1.3a"), {257, 769});

    // The marker text shows that a refusal leaves the caller's string as it was, so a caller must
    // look at the return value before using the name.
    QString found = QStringLiteral("untouched");
    QCOMPARE(FirmwareIdentity::findAccepted(major, minor, table, &found), accepted);
    QCOMPARE(found, accepted ? name : QStringLiteral("untouched"));
}

// From the bytes of a firmware id answer to the verdict and the shown text:
// the build number takes no part in the verdict.
void TestCommandHelpers::firmwareAnswerRoad()
{
    Response response;
    // The 9 payload bytes are three varint fields: 81 02 is 1 + 2 * 128 = 257, 80 06 is 768 and 85
    // 06 is 5 + 6 * 128 = 773, or 0x0305.
    QVERIFY(response.ParseFromString(bytes(QByteArray::fromHex("08019A0309088102108006188506"))));
    QCOMPARE(response.resp_case(), Response::kFirmwareId);
    // This reference points into the response, which must stay alive and unchanged while it is
    // used.
    const FirmwareId &id = response.firmwareid();
    QCOMPARE(id.build_version(), 0x0305u);

    QMap<QString, VersionPair> table;
    table.insert(QStringLiteral("1.1.3"), {257, 768});
    QString name;
    QVERIFY(FirmwareIdentity::findAccepted(id.major_version(), id.minor_version(), table, &name));
    QCOMPARE(name, QStringLiteral("1.1.3"));
    // 773 fits in the low 12 bits with both marker bits clear, so it appears only as the suffix.
    QCOMPARE(FirmwareIdentity::versionText(id), QStringLiteral("1.1.30-773"));
}

// The guiless main creates no GUI application, so the test needs no display. The moc include below
// is needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCommandHelpers)
#include "tst_command_helpers.moc"
