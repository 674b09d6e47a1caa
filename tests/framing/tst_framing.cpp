/*
 * Checks the length-prefixed framing used for byte streams and for files: a four-byte
 * little-endian length followed by that many payload bytes. The same layout is tested through
 * one-shot encoding and decoding, through an incremental reader fed with arbitrary chunks, and
 * through protobuf messages saved to and loaded from disk. A bounded file read is tested as well,
 * for its content and its memory use. The tests share no state: each builds its own buffers or
 * temporary directory, so they can run in any order.
 */
#include "base/BoundedRead.h"
#include "app/ConfigFile.h"
#include "comm/Frame.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <google/protobuf/wrappers.pb.h>

// Qt Test runs each private slot as a test; a slot whose name ends in _data supplies the rows for
// its namesake, which then runs once per row.
class TestFraming : public QObject {
    Q_OBJECT

private slots:
    void encodeHeader_data();
    void encodeHeader();
    void decode_data();
    void decode();
    void readerSplitAndCoalesced();
    void readerOversized();
    void fileRoundTrip();
    void fileErrors_data();
    void fileErrors();
    void failedWriteKeepsPreviousFile();
    void boundedReadTakesWhatTheFileHolds_data();
    void boundedReadTakesWhatTheFileHolds();
};

void TestFraming::encodeHeader_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("header");
    QTest::newRow("empty") << 0 << QByteArray::fromHex("00000000");
    QTest::newRow("one") << 1 << QByteArray::fromHex("01000000");
    QTest::newRow("little endian") << 0x0102 << QByteArray::fromHex("02010000");
    // 0x010203 is 66051, so the low byte 03 comes first and the top byte stays 00.
    QTest::newRow("three bytes") << 0x010203 << QByteArray::fromHex("03020100");
}

void TestFraming::encodeHeader()
{
    QFETCH(int, size);
    QFETCH(QByteArray, header);
    const QByteArray payload(size, 'x');
    const QByteArray framed = Frame::encode(payload);
    // The header is compared apart from the payload, so a failure tells a wrong length from
    // damaged content.
    QCOMPARE(framed.left(4), header);
    QCOMPARE(framed.mid(4), payload);
}

void TestFraming::decode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QByteArray>("payload");
    // Only the start of the error text is matched, which leaves its remaining wording free to
    // change; rows that succeed leave this empty.
    QTest::addColumn<QString>("errorStart");

    QTest::newRow("exact") << QByteArray::fromHex("03000000aabbcc") << true << QByteArray::fromHex("aabbcc") << QString();
    QTest::newRow("zero length") << QByteArray::fromHex("00000000") << true << QByteArray() << QString();
    QTest::newRow("four trailing bytes ignored") << QByteArray::fromHex("02000000aabb01020304") << true
                                                 << QByteArray::fromHex("aabb") << QString();
    QTest::newRow("empty") << QByteArray() << false << QByteArray() << QString("empty");
    // Three bytes cannot hold the four-byte length, so this must fail before any length is
    // interpreted.
    QTest::newRow("short header") << QByteArray::fromHex("010000") << false << QByteArray() << QString("truncated");
    QTest::newRow("length beyond data") << QByteArray::fromHex("05000000aabb") << false << QByteArray() << QString("truncated");
    // Only one byte follows the header, yet the expected error is about the length and not
    // truncation: the maximum has to be checked before the available data.
    QTest::newRow("length over maximum") << QByteArray::fromHex("ffffffff00") << false << QByteArray() << QString("length");
}

void TestFraming::decode()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, ok);
    QFETCH(QByteArray, payload);
    QFETCH(QString, errorStart);
    QByteArray out;
    QString error;
    QCOMPARE(Frame::decode(data, &out, &error), ok);
    if (ok)
        QCOMPARE(out, payload);
    else
        QVERIFY2(error.startsWith(errorStart), qPrintable(error));
}

void TestFraming::readerSplitAndCoalesced()
{
    const QByteArray a = Frame::encode(QByteArray("first"));
    // An empty payload still makes a four-byte frame, which the reader must deliver as a frame and
    // not mistake for missing data.
    const QByteArray b = Frame::encode(QByteArray());
    const QByteArray c = Frame::encode(QByteArray(1000, 'z'));
    const QByteArray stream = a + b + c;

    // Byte by byte: each frame appears exactly when its last byte arrives.
    Frame::Reader reader;
    QList<QByteArray> got;
    for (char ch : stream) {
        reader.append(QByteArray(1, ch));
        QByteArray payload;
        while (reader.next(&payload) == Frame::Reader::FrameReady)
            got << payload;
    }
    QCOMPARE(got, (QList<QByteArray>{"first", QByteArray(), QByteArray(1000, 'z')}));
    QCOMPARE(reader.buffered(), 0);

    // All at once, plus the start of a fourth frame that stays buffered.
    Frame::Reader whole;
    // Six bytes of the first frame are its whole header plus two of the five payload bytes, so the
    // length is known but the frame is incomplete.
    whole.append(stream + a.left(6));
    got.clear();
    QByteArray payload;
    while (whole.next(&payload) == Frame::Reader::FrameReady)
        got << payload;
    QCOMPARE(got.size(), 3);
    QCOMPARE(whole.buffered(), 6);
    whole.reset();
    QCOMPARE(whole.next(&payload), Frame::Reader::NeedMore);
}

void TestFraming::readerOversized()
{
    Frame::Reader reader;
    // The smallest length that must be refused. Only the header is fed in, so the reader has to
    // report it without waiting for payload.
    const quint32 tooLong = Frame::MaxLength + 1;
    QByteArray header;
    // Writes the length by hand, lowest byte first: shifts of 0, 8, 16 and 24 bits.
    for (int i = 0; i < 4; ++i)
        header.append(char((tooLong >> (8 * i)) & 0xff));
    reader.append(header);
    QByteArray payload;
    QCOMPARE(reader.next(&payload), Frame::Reader::Oversized);
    QCOMPARE(reader.pendingLength(), tooLong);
}

void TestFraming::fileRoundTrip()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.gcu");
    google::protobuf::BytesValue written;
    // The explicit count of 11 (three binary bytes plus eight characters) is needed because the
    // data starts with a NUL, where a plain C string would end.
    written.set_value(std::string("\x00\x01\xff payload", 11));
    QString error;
    QVERIFY2(ConfigFile::write(path, written, &error), qPrintable(error));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The file must hold exactly one frame, with nothing before or after it.
    QCOMPARE(bytes, Frame::encode(written));

    google::protobuf::BytesValue read;
    QVERIFY2(ConfigFile::read(path, &read, &error), qPrintable(error));
    QCOMPARE(read.value(), written.value());
}

void TestFraming::fileErrors_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("errorStart");
    QTest::newRow("empty file") << QByteArray() << QString("empty");
    QTest::newRow("truncated header") << QByteArray::fromHex("0a00") << QString("truncated");
    // The header announces 10 bytes but only two follow.
    QTest::newRow("length beyond data") << QByteArray::fromHex("0a0000000a02") << QString("truncated");
    // Field 1 as length-delimited with a length running past the end.
    QTest::newRow("garbage") << QByteArray::fromHex("030000000a0501") << QString("the data is not");
}

void TestFraming::fileErrors()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, errorStart);
    QTemporaryDir dir;
    const QString path = dir.filePath("bad.gcu");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    // Closing flushes the content before the file is opened again by path.
    f.close();

    google::protobuf::BytesValue msg;
    // Preset so that the last check proves a failed read clears the message instead of leaving old
    // content in it.
    msg.set_value("stale");
    QString error;
    QVERIFY(!ConfigFile::read(path, &msg, &error));
    QVERIFY2(error.startsWith(errorStart), qPrintable(error));
    QVERIFY(msg.value().empty());
}

void TestFraming::failedWriteKeepsPreviousFile()
{
    QTemporaryDir dir;
    google::protobuf::BytesValue msg;
    msg.set_value("kept");
    QString error;
    QVERIFY(!ConfigFile::write(dir.filePath("missing/dir/x.gcu"), msg, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!ConfigFile::read(dir.filePath("nothing-here.gcu"), &msg, &error));

    // A path that is a directory cannot be replaced: the write fails and the
    // directory is untouched.
    QDir(dir.path()).mkdir("taken.gcu");
    // The failed read above was given this same message, so it gets a fresh value before the next
    // write.
    msg.set_value("new");
    QVERIFY(!ConfigFile::write(dir.filePath("taken.gcu"), msg, &error));
    QVERIFY(QFileInfo(dir.filePath("taken.gcu")).isDir());
}

void TestFraming::boundedReadTakesWhatTheFileHolds_data()
{
    QTest::addColumn<int>("fileSize");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<int>("expected");
    // Limits as the ".gcu" and firmware readers use them: megabytes.
    QTest::newRow("small file") << 300 << qint64(64) * 1024 * 1024 << 300;
    QTest::newRow("empty file") << 0 << qint64(4) * 1024 * 1024 << 0;
    QTest::newRow("over several pieces") << 200000 << qint64(4) * 1024 * 1024 << 200000;
    // The one row where the limit is below the file size: the first 70000 of 200000 bytes are
    // expected, without an error.
    QTest::newRow("cut at the limit") << 200000 << qint64(70000) << 70000;
}

void TestFraming::boundedReadTakesWhatTheFileHolds()
{
    QFETCH(int, fileSize);
    QFETCH(qint64, limit);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QByteArray content(fileSize, '\0');
    // The pattern repeats only every 256 bytes, so a piece lost, doubled or shifted by any other
    // distance shows up in the comparison.
    for (int i = 0; i < fileSize; ++i)
        content[i] = char(i * 7);
    QFile file(dir.filePath(QStringLiteral("f.bin")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), qint64(fileSize));
    file.close();
    // Reopening puts the position back at the start of the file.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // For the 300-byte file the capacity check below allows 2 * 300 + 65536 = 66136 bytes, far
    // under its 64 MB limit.
    const QByteArray read = readAtMost(file, limit);
    QCOMPARE(read, content.left(expected));
    // Memory follows the file, not the limit (reading a 300-byte file once
    // held 64 MB).
    QVERIFY2(read.capacity() <= 2 * expected + 64 * 1024, qPrintable(QString::number(read.capacity())));
}

QTEST_GUILESS_MAIN(TestFraming)
#include "tst_framing.moc"
