#include "FuzzSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include "dictionaries/GearboxDescriptor.h"

#include "commands.pb.h"

#include <cstdio>
#include <cstdlib>

namespace FuzzSupport {

QString scratchFolder()
{
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("suite-fuzz-XXXXXX")));
    return dir.path();
}

QString scratchHome()
{
    return QDir(scratchFolder()).filePath(QStringLiteral("home"));
}

QString scratchFile(const QString &name, const QByteArray &bytes)
{
    const QString path = QDir(scratchFolder()).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
    return path;
}

QList<QByteArray> splitParts(const QByteArray &input)
{
    QList<QByteArray> parts;
    int at = 0;
    while (at < input.size()) {
        const int length = uchar(input.at(at++));
        if (length == 0 || at + length > input.size()) {
            parts << input.mid(at);
            break;
        }
        parts << input.mid(at, length);
        at += length;
    }
    return parts;
}

QByteArray joinParts(const QList<QByteArray> &parts)
{
    // Parts longer than a length byte can say arrive as several pieces: the
    // readers behind the entries take streams, where that is the same input.
    QByteArray out;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        for (int at = 0; at < part.size(); at += 255) {
            const QByteArray piece = part.mid(at, 255);
            out.append(char(piece.size())).append(piece);
        }
    }
    if (!parts.isEmpty())
        out.append(char(0)).append(parts.last());
    return out;
}

void drainEvents()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        // No event loop runs here, so deleteLater() would never be carried
        // out: objects closed by one input would pile up for the whole run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

void waitForEvents(int ms)
{
    // Ends the wait when nothing else does.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

const QVector<GearboxDescriptor *> &catalogue()
{
    static const auto *gearboxes = new QVector<GearboxDescriptor *>(buildGearboxCatalogue());
    return *gearboxes;
}

void fault(const char *what)
{
    std::fprintf(stderr, "FAULT: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

QString sourceFolder()
{
    return QStringLiteral(SUITE_SOURCE_DIR);
}

QTcpServer &listener()
{
    static QTcpServer *server = nullptr;
    if (!server) {
        server = new QTcpServer;
        server->listen(QHostAddress::LocalHost, 0);
    }
    return *server;
}

void dropAcceptedClients()
{
    while (QTcpSocket *client = listener().nextPendingConnection()) {
        client->abort();
        delete client;
    }
}

bool relayedToGcu(int kind)
{
    switch (kind) {
    case Command::kPing:
    case Command::kGetFirmwareId:
    case Command::kGetDeviceId:
    case Command::kGetModuleKey:
    case Command::kResetToBootloader:
    case Command::kReset:
    case Command::kFirmwarePublicKey:
    case Command::kEncryptionPublicKey:
    case Command::kAesKey:
    case Command::kKeyExchange:
    case Command::kCommand:
        return true;
    default:
        return false;
    }
}

namespace {

// A code point written as the rule's escape, its hex digits spelled here.
void writeEscape(QString &out, uint code)
{
    static const char digits[] = "0123456789ABCDEF";
    const bool past = code > 0xffff;
    out += QLatin1Char('\\');
    out += QLatin1Char(past ? 'U' : 'u');
    for (int shift = past ? 28 : 12; shift >= 0; shift -= 4)
        out += QLatin1Char(digits[(code >> shift) & 0xf]);
}

// `text` code point by code point (a surrogate pair as one, a half alone as
// itself), each kept or, where `hidden` holds, written as its escape.
template <typename Hidden>
QString writtenOut(const QString &text, bool keepLines, Hidden hidden)
{
    QString out;
    out.reserve(text.size() * 2);
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = text.at(i).unicode();
        uint code = unit;
        int units = 1;
        if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.size()) {
            const ushort next = text.at(i + 1).unicode();
            if (next >= 0xdc00 && next <= 0xdfff) {
                code = 0x10000 + ((uint(unit) - 0xd800) << 10) + (uint(next) - 0xdc00);
                units = 2;
            }
        }
        if (keepLines && code == 0x0a)
            out += QLatin1Char('\n');
        else if (code == 0x5c)
            out += QLatin1String("\\\\");
        else if (hidden(code))
            writeEscape(out, code);
        else
            out.append(text.constData() + i, units);
        i += units - 1;
    }
    return out;
}

} // namespace

QString visibly(const QString &text, bool keepLines)
{
    return writtenOut(text, keepLines, [](uint code) { return hiddenClass(code) != nullptr; });
}

QString visiblyAsName(const QString &text)
{
    return writtenOut(text, false, [](uint code) { return code < 0x20 || code > 0x7e; });
}

} // namespace FuzzSupport
