// Every schema of the project is present in the running program. No schema is
// named in this file: each must reach the generated pool through the core
// library's link alone, as in the program, where fields and messages are
// looked up by name at run time. Two schemas defining one top-level name
// would already have stopped the process while it registered them.

#include <QtTest>

#include <google/protobuf/descriptor.h>

#include <QDir>
#include <QRegularExpression>

namespace gp = google::protobuf;

namespace {

struct TopLevel {
    QStringList messages;
    QStringList enums;
};

// Top-level message and enum names of a schema's text.
TopLevel topLevelNames(QString text)
{
    text.remove(QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("//[^\\n]*")));
    text.remove(QRegularExpression(QStringLiteral("\"(?:[^\"\\\\]|\\\\.)*\"")));

    TopLevel names;
    int depth = 0;
    const QRegularExpression token(QStringLiteral("\\b(message|enum)\\s+(\\w+)|[{}]"));
    auto it = token.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        if (m.captured(0) == QLatin1String("{")) {
            ++depth;
        } else if (m.captured(0) == QLatin1String("}")) {
            --depth;
        } else if (depth == 0) {
            (m.captured(1) == QLatin1String("message") ? names.messages : names.enums) << m.captured(2);
        }
    }
    return names;
}

} // namespace

class TestSchemasLinked : public QObject
{
    Q_OBJECT

private slots:
    void schemaFiles_data();
    void schemaFiles();
};

void TestSchemasLinked::schemaFiles_data()
{
    QTest::addColumn<QString>("path");
    const QDir dir(QStringLiteral(SUITE_PROTO_DIR));
    const QStringList files = dir.entryList({ QStringLiteral("*.proto") }, QDir::Files, QDir::Name);
    QVERIFY2(!files.isEmpty(), SUITE_PROTO_DIR);
    for (const QString &file : files)
        QTest::newRow(qPrintable(file)) << dir.filePath(file);
}

void TestSchemasLinked::schemaFiles()
{
    QFETCH(QString, path);

    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const TopLevel names = topLevelNames(QString::fromUtf8(file.readAll()));

    const std::string bareName = QFileInfo(path).fileName().toStdString();
    const gp::DescriptorPool *pool = gp::DescriptorPool::generated_pool();
    const gp::FileDescriptor *fd = pool->FindFileByName(bareName);
    QVERIFY2(fd, bareName.c_str());

    for (const QString &name : names.messages) {
        const gp::Descriptor *d = pool->FindMessageTypeByName(name.toStdString());
        QVERIFY2(d, qPrintable(name));
        QCOMPARE(d->file(), fd);
    }
    for (const QString &name : names.enums) {
        const gp::EnumDescriptor *e = pool->FindEnumTypeByName(name.toStdString());
        QVERIFY2(e, qPrintable(name));
        QCOMPARE(e->file(), fd);
    }
    // The text and the registered file agree on what the file declares.
    QCOMPARE(fd->message_type_count(), names.messages.size());
    QCOMPARE(fd->enum_type_count(), names.enums.size());
}

QTEST_GUILESS_MAIN(TestSchemasLinked)
#include "tst_schemas_linked.moc"
