/*
 * Runs the GUI's update check against a small local HTTP server and judges it by three traces: the
 * paths the server was asked for, the message boxes the modal script saw and the URLs the
 * recording shell was told to open. The server address reaches the code through the
 * SUITE_UPDATE_URL environment variable, which must be set before the check starts and which stays
 * set for the whole process. A data-driven test goes through a range of server answers; two more
 * cover a refused connection and the forming of the base address.
 */
#include "GuiTestSupport.h"
#include "ModalHelper.h"

#include "comm/VersionDictionary.h"
#include "gui/ui/GUI.h"
#include "loader/UpdateServer.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using ModalHelper::ModalScript;
using ModalHelper::finish;

namespace {

// A one-file HTTP server on 127.0.0.1: answers every GET with the status and
// body it was given and records the paths asked for.
class VersionServer : public QObject
{
public:
    VersionServer(int status, QByteArray body) : status(status), body(std::move(body))
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal can stand for several waiting sockets, so the queue is
            // emptied here.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may arrive in pieces, so nothing is answered until the blank line
                    // that ends the headers is in the buffer. The sockets share this buffer, which
                    // suits requests that come one after another.
                    request += socket->readAll();
                    if (!request.contains("\r\n\r\n"))
                        return;
                    // The second word of "GET /version.txt HTTP/1.1" is the path, /version.txt.
                    paths << QString::fromLatin1(request.split(' ').value(1));
                    request.clear();
                    const QByteArray reason = this->status == 200 ? "OK" : "Not Found";
                    socket->write("HTTP/1.1 " + QByteArray::number(this->status) + " " + reason + "\r\n"
                                  "Content-Type: text/plain\r\nContent-Length: "
                                  + QByteArray::number(this->body.size()) + "\r\nConnection: close\r\n\r\n"
                                  + this->body);
                    // Closes only after the pending bytes are written, so the answer goes out
                    // whole.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    // No port is given, so the system picks a free one; baseUrl() is meaningful only after this
    // call.
    bool listen() { return server.listen(QHostAddress::LocalHost); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }

    QTcpServer server;
    int status;
    QByteArray body;
    QByteArray request;
    QStringList paths;
};

// Binds a port just to learn a free number, then releases it, so that a connection to the address
// finds no listener.
QString closedPortUrl()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 port = probe.serverPort();
    probe.close();
    return QStringLiteral("http://127.0.0.1:%1").arg(port);
}

} // namespace

class tst_UpdateCheck : public QObject
{
    Q_OBJECT

private slots:
    void offersInstallerWhenVersionDiffers_data();
    void offersInstallerWhenVersionDiffers();
    void serverDownIsSilent();
    void baseAddress();
};

void tst_UpdateCheck::offersInstallerWhenVersionDiffers_data()
{
    const QByteArray own = VersionDictionary::getLastVersion().toUtf8();
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("offered");
    QTest::addColumn<QString>("button");

    // Any difference counts, not only a higher number: 1.1.3 and an empty body both lead to an
    // offer. Trailing line feeds are dropped before the comparison, a carriage return is not.
    QTest::newRow("same version") << 200 << own << false << "";
    QTest::newRow("same version, line feeds") << 200 << QByteArray(own + "\n\n") << false << "";
    QTest::newRow("carriage return stays") << 200 << QByteArray(own + "\r\n") << true << "Later";
    QTest::newRow("older version") << 200 << QByteArray("1.1.3") << true << "Later";
    QTest::newRow("newer version, download") << 200 << QByteArray("9.9.9\n") << true << "Download";
    QTest::newRow("empty body") << 200 << QByteArray() << true << "Later";
    QTest::newRow("not found") << 404 << QByteArray("9.9.9") << false << "";
}

void tst_UpdateCheck::offersInstallerWhenVersionDiffers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, offered);
    QFETCH(QString, button);

    VersionServer server(status, body);
    QVERIFY(server.listen());
    qputenv("SUITE_UPDATE_URL", (server.baseUrl() + "/").toUtf8());
    RecordingShell shell;
    ModalScript script;
    if (offered)
        script.press(button);

    GUI gui(nullptr);
    gui.startUpdateCheck(); // now rather than a second after start-up
    QSignalSpy finished(gui.networkManager, &QNetworkAccessManager::finished);
    // wait() reports only signals that arrive while it runs; the count also accepts a reply
    // already recorded.
    QVERIFY(finished.wait(WaitBound::ms(5000)) || finished.count() == 1);
    QVERIFY(finish(script));
    // Leaves time for a second dialog or a late URL to appear before the counts are checked.
    QTest::qWait(50);

    QCOMPARE(server.paths, QStringList({"/version.txt"}));
    QVERIFY2(script.failures.isEmpty(), qPrintable(script.failures.join(", ")));
    QCOMPARE(script.seen.size(), offered ? 1 : 0);
    if (offered) {
        QCOMPARE(script.seen.at(0).text,
                 QStringLiteral("There is a new DAZ Suite avilivable. You can download it from our web page"));
        QVERIFY(script.seen.at(0).buttons.contains("Download"));
        QVERIFY(script.seen.at(0).buttons.contains("Later"));
    }
    if (button == QLatin1String("Download"))
        QCOMPARE(shell.urls, QList<QUrl>({QUrl(server.baseUrl() + "/DAZ-suite-latest.exe")}));
    else
        QVERIFY(shell.urls.isEmpty());
}

void tst_UpdateCheck::serverDownIsSilent()
{
    qputenv("SUITE_UPDATE_URL", closedPortUrl().toUtf8());
    RecordingShell shell;
    ModalScript script;
    GUI gui(nullptr);
    gui.startUpdateCheck(); // now rather than a second after start-up
    QSignalSpy finished(gui.networkManager, &QNetworkAccessManager::finished);
    // The manager emits finished for failed replies too, so this wait ends without a server.
    QVERIFY(finished.wait(WaitBound::ms(5000)));
    QTest::qWait(50);
    QCOMPARE(script.handledCount(), 0);
    QVERIFY(shell.urls.isEmpty());
}

void tst_UpdateCheck::baseAddress()
{
    qunsetenv("SUITE_UPDATE_URL");
    QVERIFY(updateServerBaseUrl().startsWith(QStringLiteral("https://")));
    // Both trailing slashes must go, since callers append paths that begin with one.
    qputenv("SUITE_UPDATE_URL", "http://127.0.0.1:8080//");
    QCOMPARE(updateServerBaseUrl(), QStringLiteral("http://127.0.0.1:8080"));
}

QTEST_MAIN(tst_UpdateCheck)
#include "tst_updatecheck.moc"
