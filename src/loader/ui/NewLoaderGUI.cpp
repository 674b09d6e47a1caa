#include "loader/ui/NewLoaderGUI.h"

#include "comm/CommService.h"
#include "comm/Events.h"
#include "loader/LoaderLink.h"
#include "loader/RelaySession.h"
#include "loader/ui/LogFollow.h"
#include "loader/ui/ServerMessageBox.h"
#include "loader/ui/SessionProgress.h"
#include "loader/UpdateServer.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QUrl>
#include <QVBoxLayout>

NewLoaderGUI::NewLoaderGUI(CommService *commService, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_link(new LoaderLink(nullptr, this))
{
    qRegisterMetaType<std::string>("std::string");
    setWindowTitle(QStringLiteral("Firmware loader"));
    setMinimumSize(500, 600);

    auto *layout = new QVBoxLayout(this);
    connectButton = new QPushButton(QStringLiteral("Connect to server"), this);
    connectButton->setMinimumWidth(200);
    connectButton->setMaximumWidth(300);
    layout->addWidget(connectButton, 0, Qt::AlignHCenter);
    currentFirmwareLabel = new QLabel(QStringLiteral("Current Firmware"), this);
    currentFirmwareLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(currentFirmwareLabel);
    auto *row = new QHBoxLayout();
    officialFirmwareLabel = new QLabel(QStringLiteral("Official Firmware"), this);
    versionCombo = new QComboBox(this);
    versionCombo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->addWidget(officialFirmwareLabel);
    row->addWidget(versionCombo, 1);
    layout->addLayout(row);
    uploadButton = new QPushButton(QStringLiteral("Upload Firmware"), this);
    uploadButton->setMinimumWidth(200);
    uploadButton->setMaximumWidth(300);
    layout->addWidget(uploadButton, 0, Qt::AlignHCenter);
    logView = new QPlainTextEdit(this);
    logView->setReadOnly(true);
    layout->addWidget(logView, 1);
    progressBar = new QProgressBar(this);
    progressBar->setValue(0);
    layout->addWidget(progressBar);
    resultLabel = new QLabel(this);
    resultLabel->setTextFormat(Qt::PlainText);
    resultLabel->setWordWrap(true);
    resultLabel->hide();
    layout->addWidget(resultLabel);

    connect(connectButton, &QPushButton::clicked, this, &NewLoaderGUI::initializeButtonClicked);
    connect(uploadButton, &QPushButton::clicked, this, &NewLoaderGUI::uploadFirmwareButtonClicked);
    connect(this, &NewLoaderGUI::addLog, logView, &QPlainTextEdit::appendPlainText);
    followLogView(logView);
    connect(m_link, &LoaderLink::log, this, &NewLoaderGUI::addLog);
    connect(m_link, &LoaderLink::firmwareIdReceived, currentFirmwareLabel, &QLabel::setText);
    connect(m_link, &LoaderLink::portStateChanged, this, [this](bool open) {
        connectButton->setText(open ? QStringLiteral("Disconnect") : QStringLiteral("Connect to server"));
    });
    connect(m_link, &LoaderLink::sessionTcpConnected, this, [this] { m_link->startPing(3000); });
    connect(m_link, &LoaderLink::versionsOffered, this, [this](const QStringList &versions) {
        clearVersionItems();
        for (const QString &v : versions)
            insertVersionItem(v);
    });
    connect(m_link, &LoaderLink::progress, this, &NewLoaderGUI::updateProgress);
    connect(m_link, &LoaderLink::messageRequested, this,
            [this](RelaySession *session, const QByteArray &request) { openSessionMessage(session, request, this); });
    connect(m_link, &LoaderLink::sessionEnded, this, [this](const QString &result) {
        // An earlier session that ends after Connect has started a new one:
        // its end is in the log; the new session's port stays open.
        if (m_link->session())
            return;
        // What the GCU reported during the session stays in sight beside it.
        resultLabel->setText(m_notices.isEmpty() ? result
                                                 : result + QLatin1Char('\n') + m_notices.join(QLatin1Char('\n')));
        resultLabel->show();
        settleProgress(progressBar);
        if (m_link->isPortOpen())
            m_link->closePort();
    });

    connect(m_link, &LoaderLink::gcuNotice, this, [this](const QString &text) {
        // Beside the session's result, which it follows.
        m_notices << text;
        resultLabel->setText(resultLabel->isVisible() && !resultLabel->text().isEmpty()
                                 ? resultLabel->text() + QLatin1Char('\n') + text
                                 : text);
        resultLabel->show();
    });

    m_link->startPortScan();

    // The GCU's port must be free for this window's own transport.
    if (commService) {
        QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(commService, &disconnect);
    }
}

NewLoaderGUI::~NewLoaderGUI()
{
    // The link (a child) ends the session and closes the port; nothing of it
    // may reach this half-destroyed window meanwhile.
    m_link->disconnect(this);
}

QString NewLoaderGUI::relayHost()
{
    const QString updateHost = QUrl(updateServerBaseUrl()).host();
    return QSettings().value(QStringLiteral("firmwareRelay/host"), updateHost).toString();
}

quint16 NewLoaderGUI::relayPort()
{
    bool ok = false;
    const uint port = QSettings().value(QStringLiteral("firmwareRelay/port"), DefaultRelayPort).toUInt(&ok);
    return ok && port > 0 && port <= 0xFFFF ? quint16(port) : DefaultRelayPort;
}

void NewLoaderGUI::initializeButtonClicked()
{
    if (m_link->isPortOpen()) {
        endRelay(QStringLiteral("closed by the user"));
        return;
    }
    const PortEntry port = m_link->selectedPort();
    if (port.path.isEmpty() && !m_link->sessionAwaitsGcu()) {
        emit addLog(QStringLiteral("No GCU found: attach the GCU and wait for it to be listed."));
        return;
    }
    if (!m_link->openPort(port))
        return;
    resultLabel->hide();
    m_notices.clear();
    progressBar->reset();
    m_link->startSession(relayHost(), relayPort());
}

void NewLoaderGUI::endRelay(const QString &reason)
{
    if (m_link->isPortOpen())
        m_link->closePort();
    // Its messages close with it.
    m_link->endSession(reason);
}

void NewLoaderGUI::uploadFirmwareButtonClicked()
{
    if (!m_link->session() || m_link->session()->isEnded()) {
        emit addLog(QStringLiteral("Upload Firmware needs a session with the update server: press \"Connect to "
                                   "server\" first; the server then offers its firmware versions."));
        return;
    }
    if (versionCombo->currentText().isEmpty()) {
        emit addLog(QStringLiteral("The update server has offered no firmware version yet: wait for its list."));
        return;
    }
    m_link->uploadVersion(versionCombo->currentText());
}

void NewLoaderGUI::clearVersionItems()
{
    versionCombo->clear();
}

void NewLoaderGUI::insertVersionItem(const QString &item)
{
    versionCombo->addItem(item);
    versionCombo->setCurrentIndex(0);
}

void NewLoaderGUI::updateProgress(int stepsDone, int stepsTotal)
{
    showProgress(progressBar, stepsDone, stepsTotal);
}

void NewLoaderGUI::procedureDone()
{
    emit addLog(QStringLiteral("Update done"));
}

void NewLoaderGUI::procedureFailed(const QString &reason)
{
    emit addLog(reason);
}

void NewLoaderGUI::closeEvent(QCloseEvent *event)
{
    endRelay(QStringLiteral("the window was closed"));
    m_link->stopPortScan();
    QWidget::closeEvent(event);
}

void NewLoaderGUI::showEvent(QShowEvent *event)
{
    m_link->startPortScan();
    QWidget::showEvent(event);
}
