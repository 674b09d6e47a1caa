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

QString visibly(const QString &text, bool keepLines)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        uint code = text.at(i).unicode();
        if (QChar::isHighSurrogate(code) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        // Unicode's Default_Ignorable_Code_Point, whole.
        static const uint ignorable[][2] = {
            {0x00ad, 0x00ad},   {0x034f, 0x034f},   {0x061c, 0x061c},   {0x115f, 0x1160},
            {0x17b4, 0x17b5},   {0x180b, 0x180f},   {0x200b, 0x200f},   {0x202a, 0x202e},
            {0x2060, 0x206f},   {0x3164, 0x3164},   {0xfe00, 0xfe0f},   {0xfeff, 0xfeff},
            {0xffa0, 0xffa0},   {0xfff0, 0xfff8},   {0x1bca0, 0x1bca3}, {0x1d173, 0x1d17a},
            {0xe0000, 0xe0fff},
        };
        bool hidden = code == 0x2800;
        for (const auto &range : ignorable)
            hidden = hidden || (code >= range[0] && code <= range[1]);
        switch (QChar::category(code)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            hidden = true;
            break;
        case QChar::Separator_Space:
            hidden = code != 0x20;
            break;
        default:
            break;
        }
        const QString hex = QString::number(code, 16).toUpper();
        if (keepLines && code == 0x0a)
            out += QLatin1Char('\n');
        else if (code == 0x5c)
            out += QStringLiteral("\\\\");
        else if (!hidden)
            out += QString::fromUcs4(&code, 1);
        else if (code > 0xffff)
            out += QStringLiteral("\\U") + hex.rightJustified(8, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u") + hex.rightJustified(4, QLatin1Char('0'));
    }
    return out;
}

} // namespace FuzzSupport
