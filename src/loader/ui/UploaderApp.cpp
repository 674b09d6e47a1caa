/*
 * Runs a window that connects to one GCU and updates its firmware, either through a session with
 * the update server or, in offline mode, from a local file. The link reports by signals, which the
 * constructor wires to the widgets and to the upload procedure; the procedure calls back through
 * updateProgress, procedureDone, procedureFailed and procedureNotConfirmed. An upload starts at
 * once or waits behind m_startPending or m_afterBootloader, and success is told only in
 * reportRestart, once the GCU runs its application again. fillPortList keeps the list box on the
 * GCU in use while ports come and go.
 */
#include "loader/ui/UploaderApp.h"

#include "app/ConfigFile.h"
#include "base/ShownText.h"
#include "loader/FirmwareUploadProcedure.h"
#include "loader/GcuChoice.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/LogFollow.h"
#include "loader/ui/ServerMessageBox.h"
#include "loader/ui/SessionProgress.h"
#include "loader/UpdateServer.h"

#include "CommandResult.pb.h"
#include "commands.pb.h"

#include <google/protobuf/descriptor.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>

#include <iostream>

namespace {

QPushButton *button(const char *objectName, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(objectName));
    return b;
}

} // namespace

// The form comes first, because the connections take its widgets. Several link signals reach both
// the upload and the key request; the key handlers react only while m_keyRequested is set, and
// those given a request number only to m_keyRequest.
UploaderApp::UploaderApp(QWidget *parent)
    : QMainWindow(parent)
    , m_settings(QStringLiteral("Rod-Udaviz"), QStringLiteral("Uploader"))
    , m_link(new LoaderLink(nullptr, this))
{
    qRegisterMetaType<std::string>("std::string");
    setupForm();
    pushButton->hide();
    if (!offlineMode()) {
        fileLoader->hide();
        softwareServerConnect->hide();
    }
    connect(this, &UploaderApp::addLog, plainTextEdit_2, &QPlainTextEdit::appendPlainText);
    followLogView(plainTextEdit_2);
    connect(m_link, &LoaderLink::log, this, &UploaderApp::addLog);
    // Lines are picked by their wording: a log text that no longer says "ended unwritten" would be
    // missing from what closeEvent writes to the error stream.
    connect(this, &UploaderApp::addLog, this, [this](const QString &line) {
        if (m_closing && line.contains(QLatin1String("ended unwritten")))
            m_endedWhileClosing << line;
    });
    connect(m_link, &LoaderLink::portsChanged, this, &UploaderApp::fillPortList);
    // activated comes only from the user's own pick, not from setCurrentIndex in fillPortList, so
    // a refill is not taken for a choice. The entry added for an absent GCU has -1 as its data and
    // changes nothing.
    connect(gcuSerialNumber, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        const int listed = gcuSerialNumber->itemData(index).toInt();
        if (listed >= 0 && listed < m_boxGcus.size())
            m_boxChoice.choose(m_boxGcus.at(listed));
    });
    connect(m_link, &LoaderLink::portStateChanged, this, [this](bool open) {
        pushButton_2->setText(open ? QStringLiteral("Disconnect") : QStringLiteral("Connect"));
        fillPortList();
    });
    // The ends of the waits for the GCU to come back.
    connect(&m_link->comPort(), &ComPort::reconnectFinished, this, &UploaderApp::fillPortList);
    connect(m_link, &LoaderLink::restartFinished, this, &UploaderApp::fillPortList);
    connect(m_link, &LoaderLink::firmwareIdReceived, currentFIrmwareVersion, &QLineEdit::setText);
    connect(m_link, &LoaderLink::gcuResult, this, [this](quint64 request, int code) {
        if (m_procedure)
            m_procedure->answer(request, code);
    });
    connect(m_link, &LoaderLink::answerTaken, this, [this] {
        if (m_procedure)
            m_procedure->answerTaken();
    });
    connect(m_link, &LoaderLink::requestUnanswered, this, [this](quint64 request) {
        if (m_procedure)
            m_procedure->unanswered(request);
    });
    connect(m_link, &LoaderLink::answerToNoRequest, this, [this] {
        if (m_procedure)
            m_procedure->answerToNoRequest();
    });
    // The pending start is dropped because a later pollSettled would otherwise start the upload on
    // a port that is in doubt.
    connect(&m_link->comPort(), &ComPort::gcuInDoubt, this, [this](const QString &reason) {
        m_startPending = false;
        if (m_procedure && m_procedure->isRunning())
            m_procedure->portInDoubt(reason);
    });
    // An upload that waited for the poll's answer ends with the link it
    // was asked on: a later link owes it nothing.
    connect(&m_link->comPort().life(), &LinkLife::ended, this, [this](const QString &how) {
        if (!m_startPending || !m_procedure)
            return;
        m_startPending = false;
        m_procedure->linkEndedUnstarted(how);
    });
    // Only an upload that uploadFile parked with m_afterBootloader is concerned; a bootloader
    // reset without one passes unnoticed. The flag is cleared before the call, so one signal
    // starts or ends the upload once.
    connect(m_link, &LoaderLink::bootloaderFinished, this, [this](bool ok, const QString &failure) {
        if (!m_afterBootloader || !m_procedure)
            return;
        m_afterBootloader = false;
        if (ok)
            m_procedure->start(); // on the bootloader's link, once it answers its ping
        else
            m_procedure->linkEndedUnstarted(failure);
    });
    connect(m_link, &LoaderLink::pollSettled, this, [this] {
        if (!m_startPending || !m_procedure)
            return;
        m_startPending = false;
        m_procedure->start();
    });
    // The key asked for comes, or it is said why it will not.
    connect(m_link, &LoaderLink::answerTaken, this, [this](quint64 request, int kind) {
        if (!m_keyRequested || request != m_keyRequest || kind == Response::kPublicKey || kind == Response::kResult)
            return;
        const google::protobuf::FieldDescriptor *f = Response::descriptor()->FindFieldByNumber(kind);
        keyLost(QStringLiteral("the GCU answered the key request with %1, not its key")
                    .arg(f ? QString::fromStdString(f->name()) : QStringLiteral("a frame that is no answer")));
    });
    connect(m_link, &LoaderLink::gcuResult, this, [this](quint64 request, int code) {
        if (!m_keyRequested || request != m_keyRequest)
            return;
        const std::string name = CommandResult_IsValid(code) ? CommandResult_Name(static_cast<CommandResult>(code))
                                                             : std::string("result");
        keyLost(QStringLiteral("the GCU answered the key request with %1 (%2), not its key")
                    .arg(QString::fromStdString(name), QString::number(code)));
    });
    connect(m_link, &LoaderLink::requestUnanswered, this, [this](quint64 request) {
        if (m_keyRequested && request == m_keyRequest)
            keyLost(QStringLiteral("the GCU left the key request unanswered (it answered requests written after it)"));
    });
    connect(&m_link->comPort().life(), &LinkLife::ended, this, [this](const QString &how) {
        if (m_keyRequested)
            keyLost(QStringLiteral("the link to the GCU ended before the GCU sent its key (%1)").arg(how));
    });
    // A key nobody asked for is dropped. Clearing the flag at once keeps the link's end, should it
    // come before the save dialog, from reporting as lost a key that has arrived.
    connect(m_link, &LoaderLink::publicKeyReceived, this, [this](const std::string &key) {
        if (!m_keyRequested)
            return;
        m_keyRequested = false;
        // Asked once the frame has been handled, not inside the reader.
        QTimer::singleShot(0, this, [this, key] { saveKey(key); });
    });
    connect(m_link, &LoaderLink::versionsOffered, this, [this](const QStringList &versions) {
        softwareServerVersions->clear();
        // Shown so that none reads as another; asked for as the server named it.
        for (const QString &v : versions)
            softwareServerVersions->addItem(shownText(v), v);
        softwareServerVersions->setCurrentIndex(0);
    });
    connect(m_link, &LoaderLink::progress, this, &UploaderApp::updateProgress);
    connect(m_link, &LoaderLink::messageRequested, this,
            [this](RelaySession *session, const QByteArray &request) { openSessionMessage(session, request, this); });
    connect(m_link, &LoaderLink::sessionEnded, this, [this](const QString &result) {
        if (m_link->session())
            return; // an earlier session, ended by a newer one; the log has it
        settleProgress(progressBar);
        showResult(result, Shown::Logged);
    });
    connect(m_link, &LoaderLink::restartFinished, this, &UploaderApp::reportRestart);
    connect(m_link, &LoaderLink::gcuNotice, this, [this](const QString &text) {
        // Beside the result it follows.
        m_notices << text;
        // A hidden label may still hold an old result, so its text is replaced; a visible one
        // grows by a line. m_notices keeps the notice as well, because showResult rewrites the
        // whole label from it.
        resultLabel->setText(resultLabel->isVisible() && !resultLabel->text().isEmpty()
                                 ? resultLabel->text() + QLatin1Char('\n') + text
                                 : text);
        resultLabel->show();
    });
    // Started last, so that the first portsChanged already finds its receiver.
    m_link->startPortScan();
}

// m_link is a child, destroyed after this body and after the members its handlers use; signals it
// sends then must not reach the window. The procedure goes first because it was given the link's
// command sender.
UploaderApp::~UploaderApp()
{
    m_link->disconnect(this);
    m_link->comPort().life().disconnect(this);
    m_procedure.reset();
}

bool UploaderApp::offlineMode() const
{
    return m_settings.value(QStringLiteral("ui/offlineLoader"), false).toBool();
}

void UploaderApp::setupForm()
{
    setObjectName(QStringLiteral("UploaderApp"));
    setWindowTitle(QStringLiteral("UploaderApp"));
    resize(543, 431);
    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    auto *vertical = new QVBoxLayout(central);
    vertical->setObjectName(QStringLiteral("verticalLayout"));
    vertical->setSpacing(6);
    vertical->setContentsMargins(11, 11, 11, 11);

    auto *row1 = new QHBoxLayout();
    row1->setObjectName(QStringLiteral("horizontalLayout"));
    row1->setSpacing(6);
    pushButton = button("pushButton", QStringLiteral("Refresh"), central);
    gcuSerialNumber = new QComboBox(central);
    gcuSerialNumber->setObjectName(QStringLiteral("gcuSerialNumber"));
    gcuSerialNumber->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    gcuSerialNumber->setMinimumContentsLength(16);
    pushButton_2 = button("pushButton_2", QStringLiteral("Connect"), central);
    row1->addWidget(pushButton);
    row1->addWidget(gcuSerialNumber, 1);
    row1->addWidget(pushButton_2);
    vertical->addLayout(row1);

    auto *row3 = new QHBoxLayout();
    row3->setObjectName(QStringLiteral("horizontalLayout_3"));
    row3->setSpacing(6);
    softwareServerConnect = button("softwareServerConnect", QStringLiteral("Connect to server"), central);
    currentFIrmwareVersion = new QLineEdit(central);
    currentFIrmwareVersion->setObjectName(QStringLiteral("currentFIrmwareVersion"));
    currentFIrmwareVersion->setReadOnly(true);
    currentFIrmwareVersion->setMaximumWidth(90);
    softwareServerVersions = new QComboBox(central);
    softwareServerVersions->setObjectName(QStringLiteral("softwareServerVersions"));
    softwareServerUpload = button("softwareServerUpload", QStringLiteral("Upload firmware"), central);
    row3->addWidget(softwareServerConnect);
    row3->addWidget(currentFIrmwareVersion);
    row3->addWidget(softwareServerVersions, 1);
    row3->addWidget(softwareServerUpload);
    vertical->addLayout(row3);

    plainTextEdit_2 = new QPlainTextEdit(central);
    plainTextEdit_2->setObjectName(QStringLiteral("plainTextEdit_2"));
    plainTextEdit_2->setReadOnly(true);
    vertical->addWidget(plainTextEdit_2, 1);
    progressBar = new QProgressBar(central);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setValue(0);
    vertical->addWidget(progressBar);
    resultLabel = new QLabel(central);
    resultLabel->setObjectName(QStringLiteral("resultLabel"));
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setWordWrap(true);
    resultLabel->hide();
    vertical->addWidget(resultLabel);

    // The file row is a widget of its own, so that one hide() takes away its four controls outside
    // offline mode.
    fileLoader = new QWidget(central);
    fileLoader->setObjectName(QStringLiteral("fileLoader"));
    auto *row4 = new QHBoxLayout(fileLoader);
    row4->setObjectName(QStringLiteral("horizontalLayout_4"));
    row4->setSpacing(6);
    row4->setContentsMargins(0, 0, 0, 0);
    readPublicKey = button("readPublicKey", QStringLiteral("Read key"), fileLoader);
    pushButton_3 = button("pushButton_3", QStringLiteral("Bootloader"), fileLoader);
    lineEdit = new QLineEdit(fileLoader);
    lineEdit->setObjectName(QStringLiteral("lineEdit"));
    lineEdit->setReadOnly(true);
    pushButton_5 = button("pushButton_5", QStringLiteral("Upload file"), fileLoader);
    row4->addWidget(readPublicKey);
    row4->addWidget(pushButton_3);
    row4->addWidget(lineEdit, 1);
    row4->addWidget(pushButton_5);
    vertical->addWidget(fileLoader);
    setCentralWidget(central);

    auto *menu = new QMenuBar(this);
    menu->setObjectName(QStringLiteral("menuBar"));
    setMenuBar(menu);
    auto *tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("mainToolBar"));
    addToolBar(Qt::TopToolBarArea, tools);
    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("statusBar"));
    setStatusBar(status);
    // Runs last: it finds the children by object name and ties on_pushButton_2_clicked and the
    // like to them, so a widget renamed, or created after it, stays unconnected.
    QMetaObject::connectSlotsByName(this);
}

// True also while the port is closed but the same GCU is expected back, by a reconnect, a restart
// or a session waiting for it. fillPortList then holds the box on that GCU and disables it, so no
// other can be picked halfway.
bool UploaderApp::gcuWorkedOn() const
{
    return m_link->isPortOpen() || m_link->comPort().isReconnecting() || m_link->awaitingRestart()
           || m_link->sessionAwaitsGcu();
}

// A name of 1234 becomes "1234 GCU" in application mode and "1234" otherwise; where the serial
// number does not tell GCUs apart, "on" and the port follow. fillPortList compares these texts to
// see whether the shown item changed.
QString UploaderApp::boxItemText(const ListedGcu &gcu)
{
    const bool application = gcu.productId == GcuUsb::ProductIdApplication;
    if (gcu.serialTellsApart)
        return application ? QStringLiteral("%1 GCU").arg(gcu.name()) : gcu.name();
    // The same serial number twice, or none: the port tells them apart.
    const QString serial = gcuChooserSerial(gcu);
    // Both values go in through one arg call, so a "%2" inside a serial number is not filled with
    // the port.
    return application ? QStringLiteral("%1 GCU on %2").arg(serial, shownName(gcu.path))
                       : QStringLiteral("%1 on %2").arg(serial, shownName(gcu.path));
}

void UploaderApp::fillPortList()
{
    // Kept by what tells it apart (GcuChoice): the GCU's words and port
    // change with its mode, and the list's order is no one's choice. While
    // the window works on a GCU the box shows that one; else the one picked
    // or last connected to; else the one it showed.
    // Whether the GCU picked left its port is seen as it happens: its path
    // alone does not tell it afterwards.
    m_boxChoice.look(m_link->ports());
    const bool working = gcuWorkedOn();
    GcuChoice keep = m_boxChoice;
    // The GCU in use overrides the user's pick; it is followed to the port now open, which may
    // differ from the one it was chosen on.
    if (working) {
        keep = GcuChoice();
        keep.choose(m_link->comPort().gcu());
        keep.moveTo(m_link->comPort().getOpenedPort());
    } else if (!keep.isChosen()) {
        // An empty box yields 0 here, which looks like a valid index, hence the test of
        // currentIndex as well. The value refers to m_boxGcus as last filled, so it is read before
        // the list is replaced below.
        const int shown = gcuSerialNumber->currentData().toInt();
        if (gcuSerialNumber->currentIndex() >= 0 && shown >= 0 && shown < m_boxGcus.size())
            keep.choose(m_boxGcus.at(shown));
    }
    const QString before = gcuSerialNumber->currentText();
    // Filled again without naming, for a moment, a GCU that is not the one kept.
    const QSignalBlocker quiet(gcuSerialNumber);
    gcuSerialNumber->clear();
    // Item data are positions in this list, so list and items have to change together; a list
    // renewed alone could make Connect open another GCU than the one shown.
    m_boxGcus = m_link->ports();
    for (int i = 0; i < m_boxGcus.size(); ++i)
        gcuSerialNumber->addItem(boxItemText(m_boxGcus.at(i)), i);
    const ListedGcu kept = keep.portIn(m_boxGcus);
    int index = -1;
    for (int i = 0; i < m_boxGcus.size() && kept.isListed(); ++i)
        if (m_boxGcus.at(i).samePort(kept))
            index = i;
    // The item added here carries -1, which matches no list position, so Connect looks the GCU up
    // afresh. A GCU merely shown, neither picked nor worked on, gets no such entry.
    if (index < 0 && (working || m_boxChoice.isChosen()) && keep.isChosen()) {
        // Restarting or unplugged: not listed just now, and still the one
        // worked on or picked.
        gcuSerialNumber->addItem(keep.name(), -1);
        index = gcuSerialNumber->count() - 1;
    }
    if (index >= 0)
        gcuSerialNumber->setCurrentIndex(index);
    gcuSerialNumber->setEnabled(!working);
    // Lifted ahead of quiet's own end, as the signals sent below would otherwise be swallowed.
    gcuSerialNumber->blockSignals(false);
    // Clearing and refilling would have sent several changes; listeners hear of one, and only when
    // the text differs. A GCU that moved from place 0 to 1 with the same text causes no signal.
    if (gcuSerialNumber->currentText() != before) {
        emit gcuSerialNumber->currentIndexChanged(gcuSerialNumber->currentIndex());
        emit gcuSerialNumber->currentTextChanged(gcuSerialNumber->currentText());
    }
}

// One button for both directions: the port's state decides, not the button's text. The choice is
// remembered only after the port has opened, so a failed open leaves the earlier choice and
// notices as they were.
void UploaderApp::on_pushButton_2_clicked()
{
    if (m_link->isPortOpen()) {
        m_link->closePort();
        if (!offlineMode())
            m_link->endSession(QStringLiteral("closed by the user")); // its messages close with it
        return;
    }
    // The GCU of the item shown, by its place in the list: two items may
    // name GCUs of one serial number, or of none.
    const int listed = gcuSerialNumber->currentData().toInt();
    ListedGcu port;
    QString doubt;
    // Three cases: a listed item gives its own entry; the item with -1 is searched for among the
    // present ports, which may leave a doubt to report; an empty box gives no port.
    if (gcuSerialNumber->currentIndex() >= 0 && listed >= 0 && listed < m_boxGcus.size())
        port = m_boxGcus.at(listed);
    else if (gcuSerialNumber->currentIndex() >= 0)
        port = m_boxChoice.portIn(m_link->ports(), &doubt); // the one kept while not listed
    if (!port.isListed()) {
        emit addLog(!doubt.isEmpty()                      ? doubt
                    : gcuSerialNumber->currentIndex() >= 0 ? m_boxChoice.absence(m_link->ports())
                                                           : GcuChoice().absence());
        return;
    }
    if (!m_link->openPort(port, port))
        return;
    m_boxChoice.choose(port);
    m_notices.clear();
    m_link->startPing(1000);
    if (!offlineMode())
        startServerSession();
}

void UploaderApp::on_softwareServerConnect_clicked()
{
    startServerSession();
}

void UploaderApp::startServerSession()
{
    if (gcuSerialNumber->currentText().isEmpty())
        return;
    const QString updateHost = QUrl(updateServerBaseUrl()).host();
    const QString host = m_settings.value(QStringLiteral("network/host"), updateHost).toString();
    bool ok = false;
    const uint port = m_settings.value(QStringLiteral("network/port"), 7214).toUInt(&ok);
    // toUInt reports failure for text that is no number, and the range test guards the cast to 16
    // bits, where 70000 would become 4464. Both cases, and 0, fall back to 7214.
    m_link->startSession(host, ok && port > 0 && port <= 0xFFFF ? quint16(port) : quint16(7214));
}

void UploaderApp::on_softwareServerUpload_clicked()
{
    if (!m_link->session() || m_link->session()->isEnded()) {
        emit addLog(QStringLiteral("Upload firmware needs a session with the update server: connect first; the "
                                   "server then offers its firmware versions."));
        return;
    }
    if (softwareServerVersions->currentText().isEmpty()) {
        emit addLog(QStringLiteral("The update server has offered no firmware version yet: wait for its list."));
        return;
    }
    m_link->uploadVersion(softwareServerVersions->currentData().toString());
}

// The request is sent once the link is open, possibly later than the click. Its number is read
// straight after sending, before another request can change lastRequestId. A second press moves
// the match to the newer request.
void UploaderApp::on_readPublicKey_clicked()
{
    m_link->whenLinkOpen(QStringLiteral("Read key"), this, [this] {
        m_link->commandsSender().sendModuleKeyPublicKeyRequest();
        m_keyRequest = m_link->commandsSender().lastRequestId();
        m_keyRequested = true;
    });
}

// Ends the wait for a key. Several signals may report on the same request, and with the flag
// cleared only the first of them writes to the log.
void UploaderApp::keyLost(const QString &why)
{
    m_keyRequested = false;
    m_keyRequest = 0;
    emit addLog(QStringLiteral("Read key: %1. No key was saved; press Read key to ask again.").arg(why));
}

void UploaderApp::saveKey(const std::string &serializedKey)
{
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Save device keychain"), QString(),
                                                      QStringLiteral("Enc Files (*.vevad)"));
    if (path.isEmpty())
        return;
    QString error;
    // The length is given because serialized data may contain zero bytes, where a plain C string
    // would end.
    if (!ConfigFile::writeBytes(path, QByteArray(serializedKey.data(), int(serializedKey.size())), &error)) {
        showResult(QStringLiteral("The key file %1 cannot be written: %2").arg(path, error), Shown::Failure,
                   QStringLiteral("Save device keychain"));
        return;
    }
    emit addLog(QStringLiteral("Key saved to %1").arg(path));
}

void UploaderApp::on_pushButton_3_clicked()
{
    m_link->resetToBootloader();
    fillPortList();
}

void UploaderApp::on_pushButton_5_clicked()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Open firmware file"), QString(),
                                                      QStringLiteral("Enc Files (*.enc)"));
    if (path.isEmpty())
        return;
    uploadFile(path);
}

// Clears what an earlier upload left, checks the new file, then waits for the bootloader, waits
// for the poll's answer, or starts now. At most one of the two waiting flags is set afterwards, so
// a single signal starts the procedure.
void UploaderApp::uploadFile(const QString &path)
{
    lineEdit->setText(path);
    // A restart still awaited from an earlier upload would otherwise end in a verdict that
    // reportRestart counts for the new file.
    m_link->cancelRestartWait();
    m_procedure.reset();
    m_startPending = false;
    m_afterBootloader = false;
    // Lifts a hold the earlier upload may have left, so that a file rejected below does not leave
    // the poll held.
    m_link->holdPoll(false);
    progressBar->reset();
    resultLabel->hide();
    m_notices.clear();
    auto procedure = std::make_unique<FirmwareUploadProcedure>(path.toStdString(), m_link->commandsSender(),
                                                               *this);
    if (!procedure->isValid()) {
        showResult(procedure->error() + QStringLiteral(" Nothing was written."), Shown::Failure);
        return;
    }
    m_procedure = std::move(procedure);
    emit addLog(QStringLiteral("Uploading %1 (%2 firmware commands)")
                    .arg(path, QString::number(m_procedure->commandCount())));
    // Keeps the link's poll from mixing with the upload's requests. The hold is lifted in
    // procedureDone, procedureFailed, procedureNotConfirmed and closeEvent, and by the next
    // uploadFile.
    m_link->holdPoll(true);
    if (m_link->bootloaderUnderway()) {
        // Asked after Bootloader: judged on the bootloader's link it leads
        // to, not on the link that is reset meanwhile.
        m_afterBootloader = true;
        emit addLog(QStringLiteral("Upload file waits for the GCU to come back in its bootloader (Bootloader was "
                                   "pressed): nothing is written before"));
        return;
    }
    // While the link opens the upload waits on the link itself (and ends
    // with it); on an open link, for the poll's own request.
    if (m_link->pollAnswerDue() && m_link->comPort().linkIsOpen()) {
        m_startPending = true; // started once the GCU has answered it
        return;
    }
    m_procedure->start();
}

void UploaderApp::updateProgress(int stepsDone, int stepsTotal)
{
    showProgress(progressBar, stepsDone, stepsTotal);
}

// m_procedure is kept after its last command, because reportRestart needs its count and its state
// once awaitRestart ends with restartFinished.
void UploaderApp::procedureDone()
{
    // Written is not updated: that takes the GCU back in its application.
    emit addLog(QStringLiteral("All %1 firmware commands were written and the GCU was told to restart")
                    .arg(m_procedure ? m_procedure->commandCount() : 0));
    m_link->holdPoll(false);
    m_link->awaitRestart();
}

// Turns the outcome of the restart wait into the verdict. Only "application" without a doubt from
// restartWhy counts as updated; a state other than the two named is told as a GCU that has not
// come back.
void UploaderApp::reportRestart(const QString &state)
{
    if (m_procedure && m_procedure->outOfStep())
        return; // said when it came: nothing of that upload is confirmed
    // The verdict given here stays, whatever the GCU sends afterwards.
    if (m_procedure)
        m_procedure->conclude();
    const int commands = m_procedure ? m_procedure->commandCount() : 0;
    const QString serial = m_link->comPort().gcuName();
    // Milliseconds become seconds for the messages: 15000 gives "15", 2500 gives "2.5".
    const QString waited = QString::number(m_link->reconnectTimeLimit() / 1000.0);
    // A port of its name came that cannot be told to be it, or two did.
    const QString why = m_link->restartWhy();
    // Checked ahead of the state: a port that cannot be matched to the GCU proves nothing, even if
    // an application runs there.
    if (!why.isEmpty()) {
        showResult(QStringLiteral("Update not confirmed: the GCU %1 accepted all %2 firmware commands, but after its "
                                  "reset %3. Detach the other GCUs of its name, then connect again to check or "
                                  "repeat the update.")
                       .arg(serial, QString::number(commands), why),
                   Shown::Failure, QStringLiteral("Firmware upload"), false);
    } else if (state == QLatin1String("application")) {
        showResult(QStringLiteral("Firmware updated: %1 firmware commands written; the GCU %2 runs its application "
                                  "again.")
                       .arg(QString::number(commands), serial),
                   Shown::Success);
    } else if (state == QLatin1String("bootloader")) {
        showResult(QStringLiteral("Update not confirmed: the GCU %1 accepted all %2 firmware commands but is still "
                                  "in its bootloader %3 s after its reset. Upload the file again.")
                       .arg(serial, QString::number(commands), waited),
                   Shown::Failure, QStringLiteral("Firmware upload"), false);
    } else {
        showResult(QStringLiteral("Update not confirmed: the GCU %1 accepted all %2 firmware commands but has not "
                                  "come back %3 s after its reset. Check its cable; if it comes back in its "
                                  "bootloader, upload the file again.")
                       .arg(serial, QString::number(commands), waited),
                   Shown::Failure, QStringLiteral("Firmware upload"), false);
    }
}

void UploaderApp::procedureFailed(const QString &reason)
{
    m_link->holdPoll(false);
    // The link stays open after a failure: its box leaves Disconnect in reach.
    showResult(QStringLiteral("Firmware update failed: %1").arg(reason), Shown::Failure,
               QStringLiteral("Firmware upload"), false);
}

// Unlike procedureFailed it also drops a pending start and the restart wait: either could later
// start the upload or add a second verdict after this one.
void UploaderApp::procedureNotConfirmed(const QString &reason)
{
    m_startPending = false;
    m_link->holdPoll(false);
    m_link->cancelRestartWait();
    showResult(QStringLiteral("Update not confirmed: %1").arg(reason), Shown::Failure,
               QStringLiteral("Firmware upload"), false);
}

// Logged results go only to the label, since the log has them already; Success adds a log line,
// and Failure also a message box. The box shows the bare text, without the notices.
void UploaderApp::showResult(const QString &text, Shown how, const QString &title, bool blockWindow)
{
    if (how != Shown::Logged)
        emit addLog(text);
    // What the GCU reported during the upload or session stays in sight beside it.
    resultLabel->setText(m_notices.isEmpty() ? text : text + QLatin1Char('\n') + m_notices.join(QLatin1Char('\n')));
    resultLabel->show();
    if (how != Shown::Failure || m_closing)
        return;
    if (m_message)
        return; // one open message at a time; the log and the status bar keep the rest
    auto *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    m_message = box;
    if (blockWindow) {
        box->open();
    } else {
        box->setWindowModality(Qt::NonModal);
        box->show();
    }
}

// The order matters: an upload waiting for the bootloader is ended first, a running one is stopped
// next, and only then is the port closed, so that neither first learns of the closing as a lost
// link.
void UploaderApp::closeEvent(QCloseEvent *event)
{
    // What waits for the link's pong ends with the link, said in the log
    // (no box pops up over a window being closed); a running upload stops.
    m_closing = true;
    m_endedWhileClosing.clear();
    // The guard runs after QMainWindow::closeEvent below, so the lines logged by the steps in
    // between are collected before they are printed.
    const auto closed = qScopeGuard([this] {
        m_closing = false;
        // The window's log closes with it: what ended unwritten is said
        // where the program's other last words go.
        for (const QString &line : qAsConst(m_endedWhileClosing))
            std::cerr << line.toLocal8Bit().constData() << std::endl;
        m_endedWhileClosing.clear();
    });
    // The flag is cleared first, so that a bootloaderFinished caused by the steps below does not
    // act on this upload again.
    if (m_afterBootloader && m_procedure) {
        m_afterBootloader = false;
        m_procedure->linkEndedUnstarted(QStringLiteral("its window was closed"));
    }
    // A procedure still waiting for the link is left alone here: it ends with the link itself when
    // the port closes.
    if (m_procedure && !m_procedure->awaitsLink())
        m_procedure->stop();
    if (m_link->isPortOpen())
        m_link->closePort(QStringLiteral("its window was closed"));
    m_startPending = false;
    m_link->holdPoll(false);
    m_link->endSession(QStringLiteral("the window was closed"));
    m_link->cancelRestartWait();
    m_link->stopPortScan();
    QMainWindow::closeEvent(event);
}
