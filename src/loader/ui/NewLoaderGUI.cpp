#include "loader/ui/NewLoaderGUI.h"

#include "base/ShownText.h"
#include "comm/CommService.h"
#include "comm/Events.h"
#include "comm/ui/GcuChooser.h"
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
    gcuLabel = new QLabel(this);
    gcuLabel->setTextFormat(Qt::PlainText);
    // One line as wide as the window, whatever the GCU's name: a long one is
    // shortened in the middle (showChoice), whole in its tooltip.
    gcuLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    gcuLabel->installEventFilter(this);
    gcuLabel->hide();
    layout->addWidget(gcuLabel);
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
        // Followed through its restarts: where the GCU chosen is now.
        if (open)
            m_choice.moveTo(m_link->comPort().getOpenedPort());
    });
    // Whether the chosen GCU left its port is seen as it happens: its path
    // alone does not tell it afterwards.
    connect(m_link, &LoaderLink::portsChanged, this, [this] { m_choice.look(m_link->ports()); });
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

    // The GCU's port must be free for this window's own transport. The GCU
    // the main window was connected to is the one this window works on.
    if (commService) {
        const PortEntry mainGcu = commService->linkState() != 0 ? commService->connectedPort() : PortEntry();
        QEvent disconnect(CustomEvent::type(CustomEvent::Disconnect));
        QCoreApplication::sendEvent(commService, &disconnect);
        if (!mainGcu.path.isEmpty()) {
            // Its port, as this window lists it beside the others: what
            // tells it apart is seen among all of them, in either mode.
            QList<PortEntry> listed{mainGcu};
            for (const ListedGcu &g : m_link->ports())
                if (g.path != mainGcu.path)
                    listed << g;
            m_choice.choose(listedGcus(listed).first());
            showChoice();
            emit addLog(QStringLiteral("The main window's link to the GCU %1 is closed: this window uses the GCU's "
                                       "port. Connect the main window again once this window is closed.")
                            .arg(m_choice.name()));
        }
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
    // A session that waits for its GCU to come back opens the port itself
    // (the link says so); nothing is chosen meanwhile.
    const PortEntry port = m_link->sessionAwaitsGcu() ? PortEntry() : portToOpen();
    if (port.path.isEmpty() && !m_link->sessionAwaitsGcu())
        return;
    if (!m_link->openPort(port, m_choice.gcu()))
        return;
    resultLabel->hide();
    m_notices.clear();
    progressBar->reset();
    m_link->startSession(relayHost(), relayPort());
}

PortEntry NewLoaderGUI::portToOpen()
{
    m_choice.renew();
    ListedGcu port;
    GcuChoice::Step step = m_choice.step(m_link->ports(), &port);
    if (step == GcuChoice::Ask) {
        const QList<ListedGcu> gcus = m_link->ports();
        const int chosen = chooseGcu(this, gcus);
        if (chosen < 0 || chosen >= gcus.size()) {
            emit addLog(QStringLiteral("No GCU was chosen: nothing was opened."));
            return PortEntry();
        }
        m_choice.choose(gcus.at(chosen));
        // The list may have changed while the question was open.
        step = m_choice.step(m_link->ports(), &port);
    } else if (step == GcuChoice::Open && !m_choice.isChosen()) {
        m_choice.take(port);
    }
    showChoice();
    if (step == GcuChoice::NoneListed) {
        emit addLog(m_choice.absence());
    } else if (step == GcuChoice::NotListed) {
        emit addLog(m_choice.absence(m_link->ports())
                    + QStringLiteral(" This window works on no other GCU; for another, close it and open the "
                                     "Firmware loader again."));
    } else if (step == GcuChoice::NotToldApart) {
        QString doubt;
        m_choice.portIn(m_link->ports(), &doubt);
        emit addLog(doubt);
    }
    return step == GcuChoice::Open ? PortEntry(port) : PortEntry();
}

void NewLoaderGUI::showChoice()
{
    gcuLabel->setVisible(m_choice.isChosen());
    if (!m_choice.isChosen())
        return;
    const QString text = QStringLiteral("GCU: %1").arg(m_choice.name());
    // Shortened apart: another GCU's name never reads the same.
    const QString shown = shortenedApart(text, gcuLabel->fontMetrics(), gcuLabel->contentsRect().width());
    gcuLabel->setText(gcuLabel->width() > 0 && shown != text ? shown : text);
    gcuLabel->setToolTip(gcuLabel->text() == text ? QString() : text);
}

bool NewLoaderGUI::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == gcuLabel && event->type() == QEvent::Resize)
        showChoice();
    return QWidget::eventFilter(watched, event);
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
    // The version as the server named it, not as it is shown.
    m_link->uploadVersion(versionCombo->currentData().toString());
}

void NewLoaderGUI::clearVersionItems()
{
    versionCombo->clear();
}

void NewLoaderGUI::insertVersionItem(const QString &item)
{
    versionCombo->addItem(shownText(item), item);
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
